#pragma once

#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>
#include <vector>

namespace tessarin {

class AppModel;
class MessageReadAloud;
class ProfileAvatarStore;

// What the conversation page needs of the model's feature operations: typing notices, the
// group check, calls, the history window, deleting, favorites, forwarding and the file preview.
// Each feature says whether it is there; the page offers only what is. These defaults go to the
// model where it has the operation; tests fake them.
class ConversationServices : public QObject {
    Q_OBJECT
public:
    // `avatarStore` holds the avatars of the windows the services open (forwarding, history);
    // `readAloud` reads messages aloud; with none the pages offer no reading aloud.
    ConversationServices(AppModel* model, ProfileAvatarStore* avatarStore, MessageReadAloud* readAloud,
                         QObject* parent = nullptr);

    // Typing notices.
    virtual void noteComposerEntered(const ConversationID& conversationID);
    virtual void composerTextChanged(bool typing, const ConversationID& conversationID);
    virtual void updateOutgoingTyping(const ConversationID& conversationID);
    // Clears `entered` and `editing` of the conversation's typing-activation entry.
    virtual void resetTypingActivation(const ConversationID& conversationID);
    virtual bool isPeerTyping(const ConversationID& conversationID) const;

    // The model's group membership check: none while no group state is loaded.
    virtual std::optional<bool> groupIsHealthy() const;

    // Calls.
    virtual bool hasCalls() const { return true; }
    // Any call, with anyone, in any phase.
    virtual bool isCallInProgress() const;
    // The model starts it only while no call is current.
    virtual void startCall(const UserID& peer);

    // The conversation's history window.
    virtual bool hasHistoryWindow() const { return true; }
    virtual void showHistoryWindow(const ConversationID& conversationID);

    // Deletes messages on this device only; a failure is the banner "删除失败：" and its text.
    virtual QCoro::Task<void> deleteMessages(QList<MessageID> ids);

    virtual bool hasFavorites() const { return true; }
    // Saves the message as a favorite; the model reports the outcome as its banner.
    virtual QCoro::Task<void> favoriteMessage(MessageRecord message);
    virtual bool hasForwarding() const { return true; }
    // Opens the forward window for the messages.
    virtual void forwardMessages(const std::vector<MessageRecord>& messages);

    // The application's one reader of messages aloud.
    virtual MessageReadAloud* readAloud();

    // A non-video attachment's preview window.
    virtual bool hasFilePreview() const { return true; }
    virtual void openFilePreview(const BlobID& blob, const QString& fileName, const MessageRecord& message);

    static bool isVideoFileName(const QString& name);

signals:
    // Typing, call or group state changed: the header reads them again.
    void changed();

protected:
    QPointer<AppModel> m_model;
    ProfileAvatarStore* m_avatarStore;
    QPointer<MessageReadAloud> m_readAloud;
};

} // namespace tessarin
