/*
 * Appends performance events to a log file in the background. append() queues write() on a pool of
 * one thread, which creates the folder, rotates a large file and adds the line. A failing step
 * goes to fail(), which logs it.
 */
#include "Tessarin/Services/UIPerformanceLogWriter.h"

#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"
#include "Tessarin/Preferences/InstanceLocation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace tessarin {

namespace {
Q_LOGGING_CATEGORY(uiPerformance, "com.vemlo.tessarin.UIPerformance")

void fail(const QString& description)
{
    qCCritical(uiPerformance).noquote() << "Unable to write UI performance sample:" << privateValue(description);
}
} // namespace

UIPerformanceLogWriter::UIPerformanceLogWriter(QString url) : m_url(std::move(url))
{
    // One thread keeps the events in order and lets write() check, rename and append without a
    // lock.
    m_queue.setMaxThreadCount(1);
}

UIPerformanceLogWriter::~UIPerformanceLogWriter()
{
    m_queue.waitForDone();
}

QString UIPerformanceLogWriter::defaultURL()
{
    return QDir(InstanceLocation::folder(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("Diagnostics/ui-performance.jsonl"));
}

QFuture<void> UIPerformanceLogWriter::append(const UIPerformanceEvent& event)
{
    // The task gets its own copies of the event and path, so the caller's event may go at once.
    return QtConcurrent::run(&m_queue, &UIPerformanceLogWriter::write, event, m_url);
}

void UIPerformanceLogWriter::write(const UIPerformanceEvent& event, const QString& url)
{
    const QFileInfo info(url);
    if (!QDir().mkpath(info.absolutePath()))
        return fail(QStringLiteral("cannot create %1").arg(info.absolutePath()));
    // The size is checked before writing, so a file of exactly 5242880 bytes still takes this
    // line.
    if (info.exists() && info.size() > rotationSize) {
        const QString previous = info.dir().filePath(QStringLiteral("ui-performance.previous.jsonl"));
        // QFile::rename() does not overwrite, so the older file has to go first.
        if (QFile::exists(previous) && !QFile::remove(previous))
            return fail(QStringLiteral("cannot remove %1").arg(previous));
        if (!QFile::rename(url, previous))
            return fail(QStringLiteral("cannot move %1").arg(url));
    }
    QFile file(url);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return fail(file.errorString());
    const QByteArray line = event.jsonLine();
    if (file.write(line) != line.size())
        fail(file.errorString());
}

} // namespace tessarin
