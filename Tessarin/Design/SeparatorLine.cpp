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
    // The line is drawn in the foreground role, which follows the parent's background role: under
    // a Base-coloured parent it would be the text colour, a black line across a light sheet.
    line->setForegroundRole(QPalette::WindowText);
    // A line frame keeps a margin on each side of its one-point line, through which the window
    // behind the panes would show as a wider, two-coloured seam.
    if (orientation == Qt::Vertical)
        line->setFixedWidth(1);
    return line;
}

} // namespace tessarin
