// The favorites list and what the favorites screens do with it: filter, name the source, open
// the file, write notes, send into a chat, delete; and sending a recorded voice message.

#include "Tessarin/Model/AppModel.h"

#include "Tessarin/Model/CancellationCheck.h"
#include "Tessarin/Model/FavoriteActionError.h"
#include "Tessarin/Model/FavoriteArchivePath.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinCore/Connection/EventLoopTurn.h"
#include "TessarinCore/Text/VisibleName.h"
#include "TessarinKit/Moments/MomentFavoriteArchive.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/UserCharacters.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace tessarin {

namespace {
// Applies to a title taken from the note's body; a title the user typed is stored at its own
// length.
constexpr qsizetype noteTitleLimit = 40;

bool isTextKind(FavoriteKind kind)
{
    return kind == FavoriteKind::text || kind == FavoriteKind::link;
}
} // namespace

void AppModel::setFavoriteQuery(QString value)
{
    if (value == m_favoriteQuery)
        return;
    m_favoriteQuery = std::move(value);
    Q_EMIT favoriteQueryChanged();
}

void AppModel::setFavorites(FavoriteList value)
{
    // Compared before the move, because value is unspecified afterwards. The new list is stored
    // either way, but an equal one does not signal.
    const bool same = value == m_favorites;
    m_favorites = std::move(value);
    if (!same)
        Q_EMIT favoritesChanged();
}

void AppModel::startFavoritePump()
{
    // The old pump is cancelled while m_favoritePump still holds its handle; otherwise two loops
    // could go on writing the list.
    cancelTask(m_favoritePump);
    TaskHandle task = newTask();
    m_favoritePump = task;
    runFavoritePump(task);
}

QCoro::Task<void> AppModel::runFavoritePump(TaskHandle task)
{
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    std::unique_ptr<ValueObservation<FavoriteList>> observation;
    try {
        observation = store->observeFavorites();
    } catch (const std::exception&) {
        co_return; // the store is not open; the list keeps its last value
    }
    while (true) {
        // An empty result ends the pump. Each delivered list replaces the whole of m_favorites
        // through setFavorites, which stays quiet when nothing changed.
        std::optional<FavoriteList> list = co_await nextValue(*observation, task);
        if (!list)
            co_return;
        if (self)
            self->setFavorites(std::move(*list));
    }
}

// Keeps the favorites whose title or body contains the query, ignoring case, in the order of
// m_favorites. The query is trimmed first, so " Tea " finds a note titled "Green tea", and a query
// of blanks alone returns the whole list.
AppModel::FavoriteList AppModel::filteredFavorites() const
{
    const QString query = m_favoriteQuery.trimmed().toLower();
    if (query.isEmpty())
        return m_favorites;
    FavoriteList kept;
    for (const FavoriteRecord& favorite : m_favorites) {
        if ((favorite.title && favorite.title->toLower().contains(query))
            || (favorite.body && favorite.body->toLower().contains(query)))
            kept.push_back(favorite);
    }
    return kept;
}

QString AppModel::favoriteSourceName(const FavoriteRecord& favorite) const
{
    // Tested before the sender, so a moment gets this label even when it carries a sourceSenderID.
    if (favorite.kind == FavoriteKind::moment)
        return AppModelText::tr("朋友圈收藏");
    if (!favorite.sourceSenderID)
        return AppModelText::tr("我的笔记");
    if (m_identity && *favorite.sourceSenderID == m_identity->userID)
        return visibleName(m_identity->username);
    return displayName(*favorite.sourceSenderID);
}

// Gives a URL when a path is stored, the vault knows the file and resolves its path, and the file
// is on disk at that moment. A failure at any of these steps gives an empty result instead of an
// exception.
std::optional<QUrl> AppModel::favoriteLocalFileURL(const FavoriteRecord& favorite) const
{
    // The vault resolves the stored path inside its root or refuses it.
    if (!favorite.localPath || !m_vault->fileExists(*favorite.localPath))
        return std::nullopt;
    QString path;
    try {
        path = m_vault->url(*favorite.localPath);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

// Takes the record by value: the coroutine reads favorite.pin after its suspension, when a
// reference to the caller's record could already dangle.
QCoro::Task<void> AppModel::downloadFavorite(FavoriteRecord favorite)
{
    QPointer<AppModel> self(this);
    std::exception_ptr failure;
    QString path;
    try {
        QCoro::Task<QString> opening = m_session->openFavorite(favorite.favID);
        path = co_await std::move(opening);
    } catch (...) {
        // Held until after the try block, so that success and failure alike first pass the check
        // that the model still exists.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure) {
        openAttachmentFile(QUrl::fromLocalFile(path)); // reports its own failures
        co_return;
    }
    if (isCancellation(failure))
        co_return;
    // With pin set the user sees the actual reason. Without it, a failure other than a
    // cancellation is reported as an expired file, whatever its cause.
    if (favorite.pin)
        showWarning(QCoreApplication::translate("AppModel", "下载失败：%1").arg(userMessage(failure)));
    else
        showWarning(AppModelText::tr("文件已过期"));
}

// Creates a text note when favorite is empty, otherwise edits a copy of that record, which keeps
// its favID and createdAt. Refusals and engine failures reach the caller as exceptions; no warning
// is shown here.
QCoro::Task<void> AppModel::saveFavoriteNote(std::optional<FavoriteRecord> favorite, QString title, QString body)
{
    // Refusals are thrown after a suspension, never before it (a GCC 12 trap).
    co_await nextEventLoopTurn();
    if (body.trimmed().isEmpty())
        throw FavoriteActionError(FavoriteActionError::Kind::emptyText);
    const qint64 now = m_clock->nowMillis();
    FavoriteRecord record;
    if (favorite) {
        record = *favorite;
    } else {
        record.favID = SyncItemID::random();
        record.kind = FavoriteKind::text;
        record.createdAt = now;
        record.updatedAt = now;
    }
    // Concerns edits alone, since a new record was just given the text kind. Links can be edited
    // too.
    if (!isTextKind(record.kind))
        throw FavoriteActionError(FavoriteActionError::Kind::unsupportedKind);
    const QString trimmedTitle = title.trimmed();
    // A blank title is replaced by the start of the body: with a 100-character body, its first 40
    // characters. The body itself is stored untrimmed.
    record.title = trimmedTitle.isEmpty() ? UserCharacters::left(body, noteTitleLimit) : trimmedTitle;
    record.body = body;
    record.updatedAt = now;
    QCoro::Task<bool> saving = m_session->saveFavorite(std::move(record), std::nullopt);
    co_await std::move(saving);
}

// Sends the body of a text or link favorite as an ordinary text message, without its title. The
// checks run in the order kind, body, conversation, and the first that fails decides the error
// thrown.
QCoro::Task<void> AppModel::sendFavorite(FavoriteRecord favorite, ConversationID to)
{
    co_await nextEventLoopTurn();
    if (!isTextKind(favorite.kind))
        throw FavoriteActionError(FavoriteActionError::Kind::unsupportedKind);
    if (!favorite.body || favorite.body->trimmed().isEmpty())
        throw FavoriteActionError(FavoriteActionError::Kind::emptyText);
    const std::optional<ConversationRecord> conversation = findConversation(to);
    if (!conversation || (conversation->kind == ConversationKind::direct && !conversation->peerUserID))
        throw FavoriteActionError(FavoriteActionError::Kind::missingConversation);
    // Taken before the suspension, so the second step needs the engine and the message ID but no
    // member of the model.
    SessionEngine* session = m_session.get();
    QCoro::Task<MessageID> saving = session->sendText(to, *favorite.body, std::nullopt, std::nullopt);
    const MessageID messageID = co_await std::move(saving);
    // Direct chats take this call as well as groups; there is no separate branch for them.
    QCoro::Task<void> delivering = session->sendTextToGroup(messageID);
    co_await std::move(delivering);
}

QCoro::Task<void> AppModel::deleteFavorite(SyncItemID favID)
{
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    std::optional<FavoriteRecord> record;
    std::exception_ptr failure;
    try {
        // The record is read before the deletion, because its kind and localPath are needed
        // afterwards to find the files of a saved moment.
        auto fetch = [store, favID] { return store->fetchFavorite(favID); };
        auto fetching = offMainThread(std::move(fetch));
        record = co_await fetching;
        QCoro::Task<void> deleting = m_session->deleteFavorite(favID);
        co_await std::move(deleting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // A failed read or deletion stops here, so the archived files stay as long as the favorite may
    // still exist.
    if (failure) {
        showWarning(AppModelText::tr("删除收藏失败：") + userMessage(failure));
        co_return;
    }
    if (!record || record->kind != FavoriteKind::moment || !record->localPath)
        co_return;
    // A path from the store or another device names a saved moment only in the archive's own
    // form; anything else is no folder of ours and nothing is removed.
    const QString manifestPath = *record->localPath;
    if (!FavoriteArchivePath::isManifestPath(manifestPath))
        co_return;
    const MomentFavoriteArchive archive(m_favoritesArchiveRoot);
    bool removed = true;
    try {
        // Works on copies of the archive and the path, off the main thread, so it does not depend
        // on the model staying alive.
        auto remove = [archive, manifestPath] { archive.remove(manifestPath); };
        auto removing = offMainThread(std::move(remove));
        co_await removing;
    } catch (const std::exception&) {
        // The favorite is already gone by now, so a failed cleanup becomes a warning and does not
        // count as a failed deletion.
        removed = false;
    }
    if (!removed && self)
        showWarning(AppModelText::tr("收藏已删除，文件清理失败"));
}

void AppModel::openFavoriteSource(const FavoriteRecord& favorite)
{
    // Without a conversation nothing happens, even if a sourceMsgID is stored.
    if (!favorite.sourceConvID)
        return;
    setSelectedConversation(*favorite.sourceConvID);
    if (favorite.sourceMsgID)
        setHighlightedMessage(*favorite.sourceMsgID);
}

// Owns the recorded file: it is removed when the conversation cannot take the message, after a
// successful send and after a failed one. A failed recording is therefore not kept for another
// try.
QCoro::Task<void> AppModel::sendVoiceMessage(RecordingResult recording, ConversationID to)
{
    const QString file = recording.url.toLocalFile();
    const std::optional<ConversationRecord> conversation = findConversation(to);
    if (!conversation || (conversation->kind == ConversationKind::direct && !conversation->peerUserID)) {
        QFile::remove(file);
        co_return;
    }
    // Exactly one of the two is set. The check above has already ensured that a direct
    // conversation has a peer.
    std::optional<UserID> peer;
    std::optional<ConversationID> group;
    if (conversation->kind == ConversationKind::direct)
        peer = conversation->peerUserID;
    else
        group = to;
    QPointer<AppModel> self(this);
    std::exception_ptr failure;
    try {
        QCoro::Task<void> sending =
            m_session->sendVoice(peer, group, file, recording.durationMs, recording.waveform);
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    // Must follow the await, since sendVoice is given this path. It precedes the check of self, so
    // the file goes even when the model is gone.
    QFile::remove(file);
    if (failure && self)
        showWarning(AppModelText::tr("语音发送失败：") + userMessage(failure));
}

} // namespace tessarin
