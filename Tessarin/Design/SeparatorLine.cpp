#include "Tessarin/Design/SeparatorLine.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TokenColor.h"

#include <QFrame>

namespace tessarin {

QFrame* separatorLine(Qt::Orientation orientation)
{
    auto* line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    setTokenColor(line, QPalette::WindowText, DesignTokens::separator());
    // A line frame keeps a margin on each side of its one-point line, through which the window
    // behind the panes would show as a wider, two-coloured seam.
    if (orientation == Qt::Vertical)
        line->setFixedWidth(1);
    return line;
}

} // namespace tessarin
