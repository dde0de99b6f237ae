#include "Tessarin/Design/SeparatorLine.h"

#include "Tessarin/Design/DesignTokens.h"

#include <QFrame>

namespace tessarin {

QFrame* separatorLine(Qt::Orientation orientation)
{
    auto* line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette p = line->palette();
    p.setColor(QPalette::WindowText, DesignTokens::separator().in(line));
    line->setPalette(p);
    return line;
}

} // namespace tessarin
