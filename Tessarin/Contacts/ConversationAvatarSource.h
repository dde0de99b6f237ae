#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class QPainter;

namespace tessarin {

class AppModel;
class ProfileAvatarStore;

// What conversation pictures need beyond the model's fields: the current members of groups,
// read from the store once per group epoch, and the profile pictures of users. Painted rows
// and avatar views ask it while drawing; `changed` tells them to draw again once a read ends.
class ConversationAvatarSource : public QObject {
    Q_OBJECT
public:
    // `avatarStore` reads the users' pictures; none: every user gets the default of the name.
    ConversationAvatarSource(AppModel* model, ProfileAvatarStore* avatarStore, QObject* parent = nullptr);

    // Draws the picture of a conversation: the assistant's icon for the conversation with
    // oneself, the peer's avatar for a direct one, the members' mosaic (or the default group
    // avatar until its members are known) for a group.
    void paint(QPainter& painter, const QRectF& box, const ConversationRecord& conversation, const QString& title,
               bool isSelfConversation, std::optional<double> corner);
    // Draws the mosaic of these members (at most nine are drawn) on the mosaic background.
    void paintMosaic(QPainter& painter, const QRectF& box, const QList<UserID>& members, double corner);
    // Draws one user's avatar: the profile picture once loaded, else the default of the name.
    void paintUser(QPainter& painter, const QRectF& box, const QString& name, const UserID& user, double corner);

    // The members a group's mosaic shows; empty until the read ended or when it failed.
    QList<UserID> groupMembers(const ConversationRecord& group);
    // The loaded profile picture of a user, starting its load on first use.
    const QImage* picture(const UserID& user);

signals:
    void changed();

private:
    struct Members {
        qint64 epoch = 0;
        bool loaded = false;
        QList<UserID> users;
    };
    QCoro::Task<void> loadMembers(ConversationID conversation, qint64 epoch);
    QCoro::Task<void> loadPicture(UserID user);

    QPointer<AppModel> m_model;
    ProfileAvatarStore* m_avatarStore;
    QHash<ConversationID, Members> m_members;
    QHash<UserID, std::optional<QImage>> m_pictures; // present once asked; a value once loaded
};

} // namespace tessarin
