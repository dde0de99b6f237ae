#include "Tessarin/Design/ProfileAvatarStore.h"

#include "TessarinKit/Profile/ProfileImageCodec.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace tessarin {

ProfileAvatarStore::ProfileAvatarStore(QObject* parent) : QObject(parent) {}

ProfileAvatarStore::~ProfileAvatarStore()
{
    m_readers.waitForDone();
}

void ProfileAvatarStore::setDirectory(const QString& directory)
{
    if (directory == m_directory)
        return;
    m_directory = directory;
    m_recent.clear();
    ++m_folderChanges;
}

QCoro::Task<std::optional<QImage>> ProfileAvatarStore::image(UserID user)
{
    const QString hex = user.hex();
    if (const qsizetype cached = cachedIndex(hex); cached >= 0) {
        m_recent.move(cached, 0);
        // A copy: co_return of a non-const lvalue of another type moves from it, which would
        // leave an empty picture in the cache for the next view that asks.
        const QImage picture = m_recent.first().image;
        co_return picture;
    }
    if (m_directory.isEmpty())
        co_return std::nullopt;
    const QString file = QDir(m_directory).filePath(hex + QStringLiteral("-avatar.png"));
    const quint64 changes = changesOf(hex);
    QPointer<ProfileAvatarStore> self(this);
    QFuture<QImage> reading = QtConcurrent::run(&m_readers, &ProfileAvatarStore::readPicture, file);
    const QImage decoded = co_await reading;
    // A store that ended meanwhile is not touched.
    if (!self)
        co_return std::nullopt;
    // The picture changed while the file was read: what was read may be the old one, and once
    // cached it would be what the views that reload on the change get.
    if (self->changesOf(hex) != changes) {
        std::optional<QImage> current = co_await self->image(user);
        co_return current;
    }
    if (decoded.isNull())
        co_return std::nullopt;
    // Another request for the same user may have stored its picture meanwhile: keep that one.
    if (const qsizetype stored = self->cachedIndex(hex); stored >= 0) {
        const QImage kept = self->m_recent[stored].image;
        co_return kept;
    }
    self->m_recent.prepend(Entry{hex, decoded});
    if (self->m_recent.size() > cacheLimit)
        self->m_recent.removeLast();
    co_return decoded;
}

qsizetype ProfileAvatarStore::cachedIndex(const QString& hex) const
{
    for (qsizetype i = 0; i < m_recent.size(); ++i) {
        if (m_recent[i].hex == hex)
            return i;
    }
    return -1;
}

QImage ProfileAvatarStore::readPicture(QString file)
{
    // The folder holds pictures the session fetched from peers: the size is checked before a
    // byte is read, and only a picture that passes the avatar rules is decoded.
    QFile picture(file);
    const qint64 size = picture.size();
    if (size < 1 || size > ProfileImageCodec::maxByteCount || !picture.open(QIODevice::ReadOnly))
        return {};
    try {
        return ProfileImageCodec::decodeAvatar(picture.readAll(), ProfileImageCodec::Type::png);
    } catch (const ProfileImageCodec::Failure&) {
        return {};
    }
}

void ProfileAvatarStore::pictureChanged(UserID user)
{
    const QString hex = user.hex();
    m_recent.removeIf([&hex](const Entry& e) { return e.hex == hex; });
    ++m_pictureChanges[hex];
    emit avatarDidChange(hex);
}

} // namespace tessarin
