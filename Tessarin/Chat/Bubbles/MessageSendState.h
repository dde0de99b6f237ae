#pragma once

#include "Tessarin/Chat/Bubbles/DelayScheduler.h"
#include "TessarinStorage/ChatStore/Records/MessageState.h"

#include <QObject>

#include <optional>

namespace tessarin {

// The timing behind an outgoing bubble's footer: quiet while a message goes out normally, the
// pending notice after 1.5 seconds of pending, the failure notice at once, and "已发送" for 2
// seconds after a message this bubble saw failed goes out.
class MessageSendState : public QObject {
    Q_OBJECT
public:
    enum class Footer { none, pending, failed, sent };
    static constexpr int pendingDelay = 1500;
    static constexpr int confirmationDuration = 2000;

    MessageSendState(std::shared_ptr<DelayScheduler> scheduler, QObject* parent = nullptr);

    // A run of the send-state task for a state; a changed state cancels the pending wait.
    void follow(MessageState state);
    // Back to no state followed, its waits cancelled: for another message.
    void forget();
    Footer footer() const;

    bool pendingTooLong() const { return m_pendingTooLong; }
    bool wasFailed() const { return m_wasFailed; }
    bool showsSentConfirmation() const { return m_showsSentConfirmation; }

signals:
    void changed();

private:
    void set(bool& field, bool value);

    std::shared_ptr<DelayScheduler> m_scheduler;
    std::optional<MessageState> m_state;
    bool m_pendingTooLong = false;
    bool m_wasFailed = false;
    bool m_showsSentConfirmation = false;
    DelayScheduler::Handle m_pendingWait;
    DelayScheduler::Handle m_confirmationEnd;
};

} // namespace tessarin
