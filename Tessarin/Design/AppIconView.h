#pragma once

#include "Tessarin/Design/AppIcon.h"
#include "Tessarin/Design/DesignTokens.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QPainter;

namespace tessarin {

// Draws one built-in icon in a square of `size` points, in the colour of the text around it
// unless a colour or a colour token is set.
class AppIconView : public QWidget {
    Q_OBJECT
public:
    AppIconView(AppIcon icon, AppIconVariant variant, double size, QWidget* parent = nullptr);

    void setIcon(AppIcon icon, AppIconVariant variant);
    void setColor(std::optional<QColor> color);
    // Drawn in the token's value for the appearance the view is drawn in, so it follows a switch.
    void setColor(const ColorToken& token);
    AppIcon icon() const { return m_icon; }
    AppIconVariant variant() const { return m_variant; }

    QSize sizeHint() const override;

    // Draws the glyph optically centred in `rect`, scaled by its smaller side.
    static void paint(QPainter& painter, const QRectF& rect, AppIcon icon, AppIconVariant variant, const QColor& color);
    // The same for a glyph drawn in the icon set's style that is not one of the built-in cases.
    static void paint(QPainter& painter, const QRectF& rect, const IconGlyph& glyph, const QColor& color);
    // The stroke width in points at that size and glyph scale.
    static double strokeWidth(double size, double glyphScale) { return 1.4 * glyphScale * size / 24.0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppIcon m_icon;
    AppIconVariant m_variant;
    double m_size;
    std::optional<QColor> m_color;
    const ColorToken* m_token = nullptr;
};

} // namespace tessarin
