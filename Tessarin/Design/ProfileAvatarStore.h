#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <optional>

namespace tessarin {

// Profile pictures by user: "<user hex>-avatar.png" in a folder the account code sets, with
// a small cache of recently used decoded pictures. The application makes one and hands it to the
// screens; it must end before the application object. Main thread.
class ProfileAvatarStore : public QObject {
    Q_OBJECT
public:
    explicit ProfileAvatarStore(QObject* parent = nullptr);
    // Waits for the reads in flight; their callers then get nothing.
    ~ProfileAvatarStore() override;

    // Naming the same folder again keeps the cache; another folder empties it.
    void setDirectory(const QString& directory);
    QString directory() const { return m_directory; }

    // The user's picture, or nothing when there is none or it cannot be read.
    QCoro::Task<std::optional<QImage>> image(UserID user);

    // Forgets the cached picture and tells avatar views of that user to reload.
    void pictureChanged(UserID user);

    // Where the files are read. A request resumes on the main thread's loop after its read.
    QThreadPool& readers() { return m_readers; }

signals:
    // "TessarinProfileAvatarDidChange", with the user's id as hex text.
    void avatarDidChange(const QString& userHex);

private:
    static QImage readPicture(QString file);
    // Position of the user's picture in m_recent, or -1.
    qsizetype cachedIndex(const QString& hex) const;
    // Counts the changes of the folder and of the user's picture.
    quint64 changesOf(const QString& hex) const { return m_folderChanges + m_pictureChanges.value(hex); }
    static constexpr int cacheLimit = 8;
    struct Entry {
        QString hex;
        QImage image;
    };
    QString m_directory;
    QList<Entry> m_recent; // most recently used first
    quint64 m_folderChanges = 0;
    QHash<QString, quint64> m_pictureChanges;
    QThreadPool m_readers;
};

} // namespace tessarin
