#include "Tessarin/Model/AttachmentFileOpening.h"

#include "Tessarin/Model/UserMessages.h"
#include "TessarinKit/Session/OffMainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tessarin {

namespace {

[[noreturn]] void failCopy()
{
    throw FileOpener::OpenError(AppModelText::tr("无法为这个文件建立只读副本。"));
}

// The copies' folder: made private to the user, or, when it already exists, accepted only as
// a real folder of this user, since the temporary directory may be shared with other users.
void ensurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        failCopy();
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        failCopy();
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        failCopy();
}

} // namespace

AttachmentFileOpening::AttachmentFileOpening() : AttachmentFileOpening(Environment{}) {}

AttachmentFileOpening::AttachmentFileOpening(Environment environment) : m_environment(std::move(environment))
{
    m_clock.start();
}

qint64 AttachmentFileOpening::now() const
{
    return m_environment.now ? m_environment.now() : m_clock.elapsed();
}

QCoro::Task<void> AttachmentFileOpening::open(QString path)
{
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (m_inFlight.contains(key))
        co_return;
    if (const auto last = m_lastOpened.constFind(key);
        last != m_lastOpened.cend() && now() - *last <= m_environment.doubleClickIntervalMs)
        co_return;
    m_inFlight.insert(key);
    const bool readOnly = m_environment.openFilesReadOnly ? m_environment.openFilesReadOnly() : true;
    std::optional<QString> target;
    std::exception_ptr failure;
    try {
        const QString opened = co_await openTemporaryCopy(path, readOnly, m_environment.temporaryRoot);
        target = opened;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        m_inFlight.remove(key);
        std::rethrow_exception(failure);
    }
    if (!m_environment.launch || !m_environment.launch(QUrl::fromLocalFile(*target))) {
        m_inFlight.remove(key);
        throw OpenError(AppModelText::tr("无法打开这个文件。"));
    }
    const qint64 openedAt = now();
    m_lastOpened.removeIf([openedAt](const QHash<QString, qint64>::iterator entry) {
        return openedAt - entry.value() >= keptOpensMs;
    });
    m_lastOpened.insert(key, openedAt);
    m_inFlight.remove(key);
}

QCoro::Task<QString> AttachmentFileOpening::openTemporaryCopy(QString source, bool readOnly, QString temporaryRoot)
{
    // Even the source itself comes back from the pool, so the caller always waits once.
    auto work = [source, readOnly, temporaryRoot] {
        return readOnly ? makeReadOnlyCopy(source, temporaryRoot) : source;
    };
    auto copying = offMainThread(std::move(work));
    const QString target = co_await copying;
    co_return target;
}

QString AttachmentFileOpening::makeReadOnlyCopy(const QString& source, const QString& temporaryRoot)
{
    const QString parent = QDir(temporaryRoot.isEmpty() ? QDir::tempPath() : temporaryRoot).filePath(folderName);
    ensurePrivateFolder(parent);
    const QString folder = QDir(parent).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        failCopy();
    const QString copy = QDir(folder).filePath(QFileInfo(source).fileName());
    const bool copied = QFile::copy(source, copy)
        && QFile::setPermissions(copy, QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther);
    if (!copied) {
        QDir(folder).removeRecursively();
        failCopy();
    }
    return copy;
}

} // namespace tessarin
