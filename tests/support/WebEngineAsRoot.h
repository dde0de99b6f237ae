#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

namespace tessarin::test {

// Chromium's sandbox cannot start as root, where CI runs the tests, the tour and the benchmarks;
// only they turn it off, and only then. The application never does.
inline void allowWebEngineAsRoot()
{
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace tessarin::test
