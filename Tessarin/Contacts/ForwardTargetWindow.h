#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStandardItemModel;

namespace tessarin {

class AppModel;
class ConversationAvatarSource;
class ProfileAvatarStore;

// The frame of a forward window: a searchable list of the model's conversations to tick, a
// failure line under it, "取消" and the send button. The subclass sends to the ticked chats not
// yet served, marks each chat it served, and ends the run; a fully served run closes the
// window, otherwise the failure stays on screen. The window cannot be closed while a run lasts;
// signing out closes it, once a run has ended.
class ForwardTargetWindow : public QWidget {
    Q_OBJECT
public:
    ~ForwardTargetWindow() override;

    // Shows the window on its own, in front; it deletes itself when closed.
    void showAsWindow();

    // The model's conversations whose title holds the search text (not trimmed), letter case
    // ignored, in the model's order.
    QList<ConversationID> filteredConversations() const;
    // Ticks or unticks a chat; nothing while sending or once the chat was served.
    void toggle(const ConversationID& conversationID);
    void send();

    const QSet<ConversationID>& selected() const { return m_selected; }
    // The chats that received everything from this window; they stay ticked and locked.
    const QSet<ConversationID>& sent() const { return m_sent; }
    QSet<ConversationID> pending() const { return m_selected - m_sent; }
    bool sending() const { return m_sending; }
    std::optional<QString> error() const { return m_error; }
    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void sendingChanged(bool sending);

protected:
    // `avatarStore` holds the chats' pictures; none: the defaults show.
    ForwardTargetWindow(AppModel* model, ProfileAvatarStore* avatarStore, QWidget* parent);

    // Sends to the chats not yet served and ends with `finishRun`.
    virtual void runSend(QSet<ConversationID> pending) = 0;
    void markSent(const ConversationID& conversationID);
    // None: everything went and the window closes; otherwise the line to show.
    void finishRun(std::optional<QString> failure);
    AppModel* model() const;

    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void applyColours();
    void setSending(bool sending);

    QPointer<AppModel> m_model;
    ConversationAvatarSource* m_avatars;
    QHash<ConversationID, ConversationRecord> m_listed;
    QSet<ConversationID> m_selected;
    QSet<ConversationID> m_sent;
    bool m_sending = false;
    bool m_signedOut = false;
    std::optional<QString> m_error;
    QLineEdit* m_search;
    QListView* m_list;
    QStandardItemModel* m_rows;
    QLabel* m_errorLabel;
    QPushButton* m_cancel;
    QPushButton* m_send;
};

} // namespace tessarin
