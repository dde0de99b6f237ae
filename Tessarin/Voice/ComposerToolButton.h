#pragma once

#include "Tessarin/Design/AppIcon.h"

#include <QAbstractButton>

namespace tessarin {

// An icon button of the composer's tool row (emoji, file, screenshot, dictation, voice): the
// glyph in a 32-point square that shows a faint rounded fill under the pointer. Its title is its
// tooltip and accessible name.
class ComposerToolButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 32;

    ComposerToolButton(const QString& title, AppIcon icon, QWidget* parent = nullptr);

    AppIcon icon() const { return m_icon; }
    bool hovering() const { return m_hovering; }
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AppIcon m_icon;
    bool m_hovering = false;
};

} // namespace tessarin
