#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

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
    // An empty path would send the test to the defaults: the user's own data folders.
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a scratch folder: " + m_dir.errorString().toStdString());
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace tessarin::test
