#pragma once

#include <QPushButton>

class QPainter;

namespace tessarin {

// The wide, flat look of the moments dialogs' buttons: green with white text when primary,
// light grey otherwise, 32 points high, faded while disabled or pressed.
struct MomentDialogButtonStyle {
    static constexpr int height = 32;
    static constexpr double cornerRadius = 5;

    bool primary = false;

    QColor fill() const;
    QColor labelColor() const;
    // Disabled wins over pressed.
    static double opacity(bool isEnabled, bool pressed);
    void paint(QPainter& painter, const QRectF& rect, const QString& label, bool isEnabled, bool pressed) const;
};

// A push button drawn in that style; the whole rectangle takes clicks.
class MomentDialogButton : public QPushButton {
    Q_OBJECT
public:
    MomentDialogButton(const QString& text, bool primary, QWidget* parent = nullptr);

    bool isPrimary() const { return m_style.primary; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MomentDialogButtonStyle m_style;
};

} // namespace tessarin
