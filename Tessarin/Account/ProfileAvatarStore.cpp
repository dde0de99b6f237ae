#include "Tessarin/Account/ProfileAvatarStore.h"

#include "TessarinKit/Profile/ProfileImageCodec.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

namespace tessarin {

ProfileAvatarStore& ProfileAvatarStore::shared()
{
    static ProfileAvatarStore store;
    return store;
}

void ProfileAvatarStore::setDirectory(const QString& directory)
{
    if (directory == m_directory)
        return;
    m_directory = directory;
    m_recent.clear();
}

QCoro::Task<std::optional<QImage>> ProfileAvatarStore::image(UserID user)
{
    const QString hex = user.hex();
    for (qsizetype i = 0; i < m_recent.size(); ++i) {
        if (m_recent[i].hex == hex) {
            m_recent.move(i, 0);
            const QImage cached = m_recent.first().image;
            co_return cached;
        }
    }
    if (m_directory.isEmpty())
        co_return std::nullopt;
    const QString file = QDir(m_directory).filePath(hex + QStringLiteral("-avatar.png"));
    QFuture<QImage> reading = QtConcurrent::run(&ProfileAvatarStore::readPicture, file);
    const QImage decoded = co_await reading;
    if (decoded.isNull())
        co_return std::nullopt;
    // Another request for the same user may have stored its picture meanwhile: keep that one.
    for (const Entry& entry : std::as_const(m_recent)) {
        if (entry.hex == hex)
            co_return entry.image;
    }
    m_recent.prepend(Entry{hex, decoded});
    if (m_recent.size() > cacheLimit)
        m_recent.removeLast();
    co_return decoded;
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
    emit avatarDidChange(hex);
}

} // namespace tessarin
