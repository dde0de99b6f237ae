/*
 * Supplies the default answers for operations an engine may leave out. The coroutines suspend once
 * and then throw ServiceUnavailableError with the operation's name, while the two file lookups
 * simply answer that there is no file.
 */
#include "Tessarin/Model/SessionEngine.h"

#include "Tessarin/Model/SessionServiceErrors.h"

#include <QCoro/QCoroTimer>

namespace tessarin {

// Engines without voice messages say so after the first suspension, never before.
QCoro::Task<void> SessionEngine::sendVoice(std::optional<UserID>, std::optional<ConversationID>, QString, qint64,
                                           QByteArray)
{
    // Even a zero-length timer needs a pass of the event loop, so the caller holds its task before
    // the error arises.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throw ServiceUnavailableError(QStringLiteral("sendVoice"));
}

namespace {
// Only the pointer is kept across the suspension, so callers must pass text that outlives it, such
// as a literal.
QCoro::Task<void> unavailable(const char* service)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throw ServiceUnavailableError(QString::fromLatin1(service));
}
} // namespace

QCoro::Task<bool> SessionEngine::saveFavorite(FavoriteRecord, std::optional<MessagePayload::Attachment>)
{
    QCoro::Task<void> refusing = unavailable("saveFavorite");
    co_await std::move(refusing);
    // Not reached, since the await above rethrows the error.
    co_return false;
}

QCoro::Task<QString> SessionEngine::openFavorite(SyncItemID)
{
    QCoro::Task<void> refusing = unavailable("openFavorite");
    co_await std::move(refusing);
    co_return QString();
}

QCoro::Task<void> SessionEngine::deleteFavorite(SyncItemID)
{
    QCoro::Task<void> refusing = unavailable("deleteFavorite");
    co_await std::move(refusing);
}

QCoro::Task<void> SessionEngine::momentImage(BlobID)
{
    QCoro::Task<void> refusing = unavailable("momentImage");
    co_await std::move(refusing);
}

std::optional<QString> SessionEngine::profileCoverFile(const UserID&) const
{
    return std::nullopt;
}

std::optional<QString> SessionEngine::cachedMomentImageURL(const MomentAttachmentRecord&) const
{
    return std::nullopt;
}

} // namespace tessarin
