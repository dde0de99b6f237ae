#pragma once

#include "Tessarin/Chat/Bubbles/MessageSendState.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tessarin {

// Trouble beside an outgoing bubble: "发送中…" or "发送失败" over a "重试发送" button, or the
// short "已发送" after a failed message went out. Empty otherwise.
class MessageSendFooter : public QWidget {
    Q_OBJECT
public:
    MessageSendFooter(std::function<void()> onRetry, QWidget* parent = nullptr);

    // Without `retryAllowed` a failed or pending message shows its notice but no retry button.
    void display(MessageSendState::Footer footer, bool retryAllowed = true);
    MessageSendState::Footer shown() const { return m_footer; }
    QString text() const;
    // Null until trouble was first shown.
    QPushButton* retryButton() const { return m_retry; }

private:
    void build();

    std::function<void()> m_onRetry;
    MessageSendState::Footer m_footer = MessageSendState::Footer::none;
    QLabel* m_label = nullptr;
    QPushButton* m_retry = nullptr;
};

} // namespace tessarin
