#pragma once

#include "Tessarin/Design/AppIcon.h"

#include <QAbstractButton>

namespace tessarin {

// The square icon button of the conversation header: filled icon while selected, a soft
// plate while hovered or selected, the title as tool tip and accessible name.
class ChatHeaderButton : public QAbstractButton {
    Q_OBJECT
public:
    ChatHeaderButton(const QString& title, AppIcon icon, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isHovering() const { return m_hovering; }
    AppIcon icon() const { return m_icon; }
    QSize sizeHint() const override { return {36, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    AppIcon m_icon;
    bool m_selected = false;
    bool m_hovering = false;
};

} // namespace tessarin
