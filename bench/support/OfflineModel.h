#pragma once

// What the benchmarks of the application model share: the folder they work in, the model they
// start over the account generated there, and their clock.

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/NetworkPathMonitor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

namespace tessarin::bench {

inline double elapsedMs(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The folder named on the command line, else a new one under the current directory, removed
// afterwards. The default instance's data folder is used, whatever TESSARIN_INSTANCE says.
class BenchFolder {
public:
    BenchFolder(const QString& pattern, const char* named)
        : m_scratch(QDir::current().filePath(pattern))
        , m_path(named ? QString::fromLocal8Bit(named) : m_scratch.path())
    {
        qunsetenv("TESSARIN_INSTANCE");
    }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_scratch;
    QString m_path;
};

// The model over the account in `root`, not yet started. Its server URL points nowhere, so the
// login loop only waits in the background.
inline std::unique_ptr<AppModel> offlineModel(const QString& root, std::shared_ptr<MemoryKeychainBackend> keychain)
{
    AppModelEnvironment environment;
    environment.dataRoot = root;
    environment.keychain = std::move(keychain);
    environment.networkMonitor = new ManualNetworkPathMonitor;
    return std::make_unique<AppModel>(QUrl(QStringLiteral("http://127.0.0.1:9")), environment);
}

} // namespace tessarin::bench
