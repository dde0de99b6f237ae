/*
 * Opens a file in three steps: a check of its content, an optional read-only copy, and the launch
 * through functions supplied in the environment. The first two run on worker threads while the
 * coroutine waits; the bookkeeping stays with the caller's thread. Two containers keyed by path
 * suppress repeats: one holds the opens under way, the other the times of recent successful ones.
 * Failures reach the caller as exceptions, and the path is released first so that a retry is
 * possible.
 */
#include "Tessarin/Model/AttachmentFileOpening.h"

#include "Tessarin/Model/PrivateScratchFolder.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinKit/Session/OffMainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessarin {

namespace {

[[noreturn]] void failCopy()
{
    throw FileOpener::OpenError(AppModelText::tr("无法为这个文件建立只读副本。"));
}

} // namespace

AttachmentFileOpening::AttachmentFileOpening() : AttachmentFileOpening(Environment{}) {}

AttachmentFileOpening::AttachmentFileOpening(Environment environment) : m_environment(std::move(environment))
{
    m_clock.start();
}

qint64 AttachmentFileOpening::now() const
{
    // Only differences between readings are used, so the clock's starting point does not matter,
    // but one object must keep to one source.
    return m_environment.now ? m_environment.now() : m_clock.elapsed();
}

QString AttachmentFileOpening::root() const
{
    return m_environment.temporaryRoot.isEmpty() ? defaultRoot() : m_environment.temporaryRoot;
}

QString AttachmentFileOpening::defaultRoot()
{
    return PrivateScratchFolder::root(QStringLiteral("opened"));
}

void AttachmentFileOpening::sweep(const QString& root)
{
    PrivateScratchFolder::sweep(root, QString());
}

void AttachmentFileOpening::removeCopies()
{
    sweep(root());
}

QCoro::Task<void> AttachmentFileOpening::open(QString path, QString application)
{
    // The absolute, cleaned path makes "a/../b.pdf" and "b.pdf" the same key; symbolic links are
    // not resolved.
    const QString key = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (m_inFlight.contains(key))
        co_return;
    // With the default of 400 ms, a file opened at 1000 is ignored again up to 1400 and opened at
    // 1401.
    if (const auto last = m_lastOpened.constFind(key);
        last != m_lastOpened.cend() && now() - *last <= m_environment.doubleClickIntervalMs)
        co_return;
    // Entered before the first wait, so a second request arriving meanwhile finds it. Each way out
    // below has to remove it, or the file could not be opened again.
    m_inFlight.insert(key);
    const bool readOnly = m_environment.openFilesReadOnly ? m_environment.openFilesReadOnly() : true;
    std::optional<QString> target;
    std::exception_ptr failure;
    bool program = true;
    try {
        // Decided by what the bytes are, not by the name a peer gave the file.
        auto checking =
            offMainThread([runsCode = m_environment.runsCode, path] { return !runsCode || runsCode(path); });
        // Without a check function the answer is true, so the file is refused rather than
        // launched.
        program = co_await checking;
        if (!program) {
            QCoro::Task<QString> copying = openTemporaryCopy(path, readOnly, root());
            const QString opened = co_await std::move(copying);
            target = opened;
        }
    } catch (...) {
        // The exception is kept so that the key is released in one place before it is thrown on.
        failure = std::current_exception();
    }
    if (failure) {
        m_inFlight.remove(key);
        std::rethrow_exception(failure);
    }
    if (program) {
        m_inFlight.remove(key);
        if (!m_environment.refuseProgram)
            throw OpenError(AppModelText::tr("这个文件可能会运行程序，没有直接打开。"));
        m_environment.refuseProgram(path);
        co_return;
    }
    std::optional<QString> launchFailure;
    const QUrl url = QUrl::fromLocalFile(*target);
    if (application.isEmpty()) {
        if (!m_environment.launch || !m_environment.launch(url))
            launchFailure = AppModelText::tr("无法打开这个文件。");
    } else {
        launchFailure = m_environment.launchWith ? m_environment.launchWith(url, application)
                                                 : AppModelText::tr("无法打开这个文件。");
    }
    if (launchFailure) {
        m_inFlight.remove(key);
        throw OpenError(*launchFailure);
    }
    // Read after the launch, so time spent checking and copying does not use up the double-click
    // interval. Failed opens are not recorded and can be retried at once.
    const qint64 openedAt = now();
    // Old entries are dropped at each successful open: at 5000 ms, one from 3000 goes and one from
    // 3001 stays.
    m_lastOpened.removeIf([openedAt](const QHash<QString, qint64>::iterator entry) {
        return openedAt - entry.value() >= keptOpensMs;
    });
    m_lastOpened.insert(key, openedAt);
    m_inFlight.remove(key);
}

QCoro::Task<QString> AttachmentFileOpening::openTemporaryCopy(QString source, bool readOnly, QString root)
{
    // Even the source itself comes back from the pool, so the caller always waits once.
    auto work = [source, readOnly, root] {
        return readOnly ? makeReadOnlyCopy(source, root) : source;
    };
    auto copying = offMainThread(std::move(work));
    const QString target = co_await copying;
    co_return target;
}

QString AttachmentFileOpening::makeReadOnlyCopy(const QString& source, const QString& root)
{
    // A root someone else made, or a link planted in its place, is refused by makeFolder.
    const std::optional<QString> folder = PrivateScratchFolder::makeFolder(root, QString());
    if (!folder)
        failCopy();
    // The folder is new for each copy, so the file keeps its own name without clashing with
    // another of the same name.
    const QString copy = QDir(*folder).filePath(QFileInfo(source).fileName());
    const bool copied = QFile::copy(source, copy)
        && QFile::setPermissions(copy, QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup | QFile::ReadOther);
    // The whole folder goes, because a copy whose permissions could not be set may already be in
    // it.
    if (!copied) {
        QDir(*folder).removeRecursively();
        failCopy();
    }
    return copy;
}

} // namespace tessarin
