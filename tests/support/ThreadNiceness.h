#pragma once

#include <QDir>
#include <QFile>
#include <QList>

#include <sys/resource.h>

namespace tessarin::test {

// The nice values of this process's threads of that name (Linux; none elsewhere).
inline QList<int> nicenessOfThreadsNamed(const QByteArray& name)
{
    QList<int> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            found.append(getpriority(PRIO_PROCESS, id_t(tid.toInt())));
    }
    return found;
}

} // namespace tessarin::test
