#pragma once

#include <QAbstractButton>

class QPainter;

namespace tessarin {

struct ColorToken;
struct IconGlyph;

// A borderless button of the screenshot toolbar, 29 by 30 points, showing a glyph (or, for the
// emoji button, a short plain text). A checked button stands on a soft accent plate; the check
// follows the document, never the clicks, and is what assistive technology reads as selected.
class ScreenshotToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int buttonWidth = 29;
    static constexpr int buttonHeight = 30;

    // `glyph` and `tint` must live as long as the button; no tint draws in the label colour.
    ScreenshotToolbarButton(const IconGlyph* glyph, double glyphSize, const ColorToken* tint, QWidget* parent = nullptr);
    // A button showing `text` instead of a glyph, as wide as the text needs.
    explicit ScreenshotToolbarButton(const QString& text, QWidget* parent = nullptr);

    const IconGlyph* glyph() const { return m_glyph; }
    void setLabelText(const QString& text);
    QSize sizeHint() const override;

    // The accent plate at 16 % behind a chosen tool or width.
    static void paintSelectionPlate(QPainter& painter, const QRectF& rect, double radius, const QWidget* widget);

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent* event) override;

private:
    const IconGlyph* m_glyph = nullptr;
    double m_glyphSize = 0;
    const ColorToken* m_tint = nullptr;
};

} // namespace tessarin
