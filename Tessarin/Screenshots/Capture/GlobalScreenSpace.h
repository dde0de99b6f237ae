#pragma once

#include <QRectF>

namespace tessarin {

// The screenshot tool's global screen space: points with the origin at the bottom-left corner of
// the main display and y growing upward. The toolkit places screens and windows in logical pixels
// from the top left, y downward; this is the one place where the two meet.
class GlobalScreenSpace {
public:
    // `mainScreen`: the main display's rectangle in the toolkit's space.
    explicit GlobalScreenSpace(const QRectF& mainScreen) : m_left(mainScreen.left()), m_bottom(mainScreen.bottom()) {}

    QRectF fromToolkit(const QRectF& rect) const
    {
        return {rect.x() - m_left, m_bottom - rect.bottom(), rect.width(), rect.height()};
    }
    QRectF toToolkit(const QRectF& rect) const
    {
        return {rect.x() + m_left, m_bottom - rect.bottom(), rect.width(), rect.height()};
    }

private:
    double m_left;
    double m_bottom;
};

} // namespace tessarin
