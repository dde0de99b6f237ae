#include "Tessarin/Account/ProfileAvatarStore.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

namespace tessarin {

ProfileAvatarStore& ProfileAvatarStore::shared()
{
    static ProfileAvatarStore store;
    return store;
}

void ProfileAvatarStore::setDirectory(const QString& directory)
{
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
    m_recent.prepend(Entry{hex, decoded});
    if (m_recent.size() > cacheLimit)
        m_recent.removeLast();
    co_return decoded;
}

QImage ProfileAvatarStore::readPicture(QString file)
{
    return QImage(file);
}

void ProfileAvatarStore::pictureChanged(UserID user)
{
    const QString hex = user.hex();
    m_recent.removeIf([&hex](const Entry& e) { return e.hex == hex; });
    emit avatarDidChange(hex);
}

} // namespace tessarin
