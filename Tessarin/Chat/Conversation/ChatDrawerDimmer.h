#pragma once

#include <QWidget>

#include <functional>

namespace tessarin {

// The dimmed layer under the conversation's drawer panel; a click on it closes the panel.
class ChatDrawerDimmer : public QWidget {
    Q_OBJECT
public:
    ChatDrawerDimmer(std::function<void()> onTap, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
};

} // namespace tessarin
