/*
 * Paints conversation pictures from two caches that are filled on demand: group members per epoch
 * and profile pictures per user. A paint that finds nothing cached starts an asynchronous read and
 * draws a default, or the earlier members, meanwhile. When the read delivers, the cache is updated
 * and `changed` asks the views to paint again, which then finds the data.
 */
#include "Tessarin/Contacts/ConversationAvatarSource.h"

#include "Tessarin/Contacts/FileTransferAssistantAvatar.h"
#include "Tessarin/Contacts/GroupMosaic.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/ProfileAvatarStore.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace tessarin {

ConversationAvatarSource::ConversationAvatarSource(AppModel* model, ProfileAvatarStore* avatarStore, QObject* parent)
    : QObject(parent), m_model(model), m_avatarStore(avatarStore)
{
    if (!m_avatarStore)
        return;
    // Dropping the entry is enough to reload: the repaint asks picture() again, which finds no
    // entry and starts a new load. Users never asked for cause no repaint.
    connect(m_avatarStore, &ProfileAvatarStore::avatarDidChange, this, [this](const QString& hex) {
        const UserID user = UserID::fromHex(hex);
        if (m_pictures.remove(user) > 0)
            emit changed();
    });
}

QList<UserID> ConversationAvatarSource::groupMembers(const ConversationRecord& group)
{
    // The entry takes the new epoch before the read starts, so repeated paints don't start it
    // again. A failed read isn't retried until the epoch changes.
    auto found = m_members.find(group.convID);
    // A new epoch means the membership may have changed: read it again.
    if (found == m_members.end() || found->epoch != group.groupEpoch) {
        Members& entry = m_members[group.convID];
        entry.epoch = group.groupEpoch;
        entry.loaded = false;
        // Until the new read ends, the members read before stay on screen. (The read may end
        // before loadMembers returns, so they are taken first.)
        const QList<UserID> shown = entry.users;
        loadMembers(group.convID, group.groupEpoch);
        return shown;
    }
    return found->users;
}

QCoro::Task<void> ConversationAvatarSource::loadMembers(ConversationID conversation, qint64 epoch)
{
    QPointer<ConversationAvatarSource> self(this);
    if (!m_model)
        co_return;
    // The worker's lambda gets the store pointer and a copy of the ID, so it doesn't touch this
    // object, which may be destroyed during the read.
    ChatStore* store = &m_model->store();
    std::vector<GroupMemberRecord> rows;
    try {
        auto reading = offMainThread([store, conversation] { return store->fetchActiveGroupMembers(conversation); });
        rows = co_await std::move(reading);
    } catch (const std::exception&) {
        rows.clear(); // a failed read keeps the default group avatar
    }
    if (!self)
        co_return;
    // Searched again because the table may have changed during the wait. If epoch 5 was asked for
    // while epoch 4 was being read, the entry holds 5 and the result for 4 is dropped.
    auto found = self->m_members.find(conversation);
    if (found == self->m_members.end() || found->epoch != epoch)
        co_return; // superseded by a newer epoch's read
    found->loaded = true;
    found->users = GroupMosaic::shownMembers(std::move(rows));
    const QList<UserID> shown = found->users; // a handler of `changed` may add groups to the table
    emit self->changed();
    // Tiles of members not met yet would show a digit of their ID: ask for their names.
    if (self && self->m_model)
        self->m_model->lookUpMemberNames(shown);
}

const QImage* ConversationAvatarSource::picture(const UserID& user)
{
    if (!m_avatarStore)
        return nullptr;
    auto found = m_pictures.find(user);
    if (found == m_pictures.end()) {
        // The empty entry marks the user as asked, so later paints don't start a second load. It
        // must precede loadPicture, which discards its image when the entry is absent.
        m_pictures.insert(user, std::nullopt);
        loadPicture(user);
        return nullptr;
    }
    // Points into the hash, so use it at once: a later insertion or removal can invalidate it.
    return found->has_value() ? &**found : nullptr;
}

QCoro::Task<void> ConversationAvatarSource::loadPicture(UserID user)
{
    QPointer<ConversationAvatarSource> self(this);
    QCoro::Task<std::optional<QImage>> loading = m_avatarStore->image(user);
    const std::optional<QImage> image = co_await std::move(loading);
    // A load without an image leaves the empty entry in place, so the default stays until the
    // store reports a change for this user.
    if (!self || !image || !self->m_pictures.contains(user))
        co_return;
    self->m_pictures[user] = *image;
    emit self->changed();
}

void ConversationAvatarSource::paintUser(QPainter& painter, const QRectF& box, const QString& name, const UserID& user,
                                         double corner)
{
    Avatar::paint(painter, box, name, false, picture(user), corner);
}

void ConversationAvatarSource::paint(QPainter& painter, const QRectF& box, const ConversationRecord& conversation,
                                     const QString& title, bool isSelfConversation, std::optional<double> corner)
{
    if (isSelfConversation) {
        FileTransferAssistantAvatar::paint(painter, box, corner);
        return;
    }
    if (conversation.kind != ConversationKind::group) {
        const double radius = corner.value_or(5);
        if (conversation.peerUserID)
            paintUser(painter, box, title, *conversation.peerUserID, radius);
        else
            Avatar::paint(painter, box, title, false, nullptr, radius);
        return;
    }
    const QList<UserID> members = groupMembers(conversation);
    const double radius = corner.value_or(GroupMosaic::defaultCorner);
    if (members.isEmpty()) {
        Avatar::paint(painter, box, title, true, nullptr, radius);
        return;
    }
    paintMosaic(painter, box, members, radius);
}

void ConversationAvatarSource::paintMosaic(QPainter& painter, const QRectF& box, const QList<UserID>& members,
                                           double corner)
{
    // The tiles are laid out relative to the box's origin, hence the translation below.
    const GroupMosaic mosaic = GroupMosaic::layout(int(members.size()), box.width());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, corner, corner);
    // Rounds the mosaic's outer corners, as the tiles are drawn with corner 0. Intersecting keeps
    // a clip the caller has set, and restore() brings it back.
    painter.setClipPath(clip, Qt::IntersectClip);
    // Null when the painter draws on something other than a widget, such as an image.
    const auto* widget = dynamic_cast<const QWidget*>(painter.device());
    painter.fillRect(box, DesignTokens::groupTileBackground().in(widget));
    // Runs over the tiles, not the members, so members beyond the last tile are left out. The
    // layout must not give more tiles than members.
    for (int i = 0; i < mosaic.tiles.size(); ++i) {
        const UserID& user = members[i];
        const QRectF tile = mosaic.tiles[i].translated(box.topLeft());
        paintUser(painter, tile, m_model ? m_model->displayName(user) : user.shortHex(), user, 0);
    }
    painter.restore();
}

} // namespace tessarin
