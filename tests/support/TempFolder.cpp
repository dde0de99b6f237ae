#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

namespace tessarin::test {

namespace {
QString scratchRoot()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = runtime.isEmpty() ? QDir::currentPath() : runtime;
    return base + QStringLiteral("/tessarin-tests-XXXXXX");
}
} // namespace

TempFolder::TempFolder() : m_dir(scratchRoot())
{
    if (m_dir.isValid())
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace tessarin::test
