#pragma once

#include "Tessarin/Chat/Forward/MessageForwarder.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStandardItemModel;

namespace tessarin {

class AppModel;

// The forward window: a searchable list of the existing conversations to tick, and "发送",
// which sends the messages to every ticked conversation and closes the window; a failure
// stays on screen under the list. The window cannot be closed while a send runs.
class MessageForwardView : public QWidget {
    Q_OBJECT
public:
    MessageForwardView(QList<MessageRecord> messages, AppModel* model,
                       MessageForwarder::PartSender sender = {}, QWidget* parent = nullptr);
    ~MessageForwardView() override;

    QList<ConversationID> filteredConversations() const;
    void toggle(const ConversationID& conversationID);
    void send();

    const QSet<ConversationID>& selected() const { return m_selected; }
    bool sending() const { return m_sending; }
    std::optional<QString> error() const { return m_error; }
    QLineEdit* searchField() const { return m_search; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void sendingChanged(bool sending);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QCoro::Task<void> runSend();
    void refresh();
    void setSending(bool sending);

    QList<MessageRecord> m_messages;
    QPointer<AppModel> m_model;
    MessageForwarder m_forwarder;
    QSet<ConversationID> m_selected;
    bool m_sending = false;
    std::optional<QString> m_error;
    QLineEdit* m_search;
    QListView* m_list;
    QStandardItemModel* m_rows;
    QLabel* m_errorLabel;
    QPushButton* m_cancel;
    QPushButton* m_send;
};

// Opens a new, independent forward window for the messages and returns at once.
namespace MessageForwardController {
MessageForwardView* present(const QList<MessageRecord>& messages, AppModel* model);
}

} // namespace tessarin
