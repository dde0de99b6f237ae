// Start-up time of the application: from process start to the first painted ready window, on an
// account of 10,000 conversations (1,000,000 messages), offscreen.
//
//     startup_bench [runs] [folder]   (default 6 runs; a new folder under the current directory)
//
// The account is generated once (keys in a file keychain of the folder, since every run is a
// process of its own). Each run starts this program again as a child that builds the whole
// application exactly as the real entry point does, pointed at that folder, with a server URL
// that leads nowhere. The child reports the moment the conversation list of the ready window
// has painted its rows; the parent takes the moment just before starting the child, both on
// the system's monotonic clock, so process creation, loading and library set-up count. The
// first run follows the generation (files in the page cache already, but the program's own
// first start); the rest are warm starts. Goal: under 300 ms warm.

#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Keychain/FileKeychainBackend.h"
#include "Tessarin/App/TessarinApp.h"
#include "Tessarin/Chat/List/ConversationListRows.h"
#include "Tessarin/Chat/List/ConversationListView.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/NetworkPathMonitor.h"
#include "bench/support/SeededAccount.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace tessarin;

namespace {

constexpr int kConversations = 10'000;

qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

QString keychainPath(const QString& root) { return QDir(root).filePath(QStringLiteral("keychain.json")); }

// Waits for the first paint of the conversation list with its rows, then reports the moment
// the paint has finished (the next turn of the loop, after the backing store was flushed).
class FirstReadyPaint : public QObject {
public:
    explicit FirstReadyPaint(TessarinApp& app) : m_app(app) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_seen || !m_app.model()
            || m_app.model()->phase() != AppPhase::ready())
            return false;
        ConversationListView* list = nullptr;
        for (QObject* ancestor = watched; ancestor && !list; ancestor = ancestor->parent())
            list = qobject_cast<ConversationListView*>(ancestor);
        if (!list || watched != list->listView()->viewport() || list->rows()->rowCount() == 0)
            return false;
        m_seen = true;
        QTimer::singleShot(0, this, [this, rows = list->rows()->rowCount()] {
            std::printf("%lld %d\n", monotonicNanoseconds(), rows);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        return false;
    }

private:
    TessarinApp& m_app;
    bool m_seen = false;
};

// One start of the application, as the real entry point makes it, over the generated folder.
int runChild(int argc, char** argv, const QString& root)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarin"));
    QApplication::setOrganizationDomain(QStringLiteral("vemlo.com"));
    QApplication::setQuitOnLastWindowClosed(false);
    // The user's own defaults stay untouched: the run's settings live in the folder.
    QSettings settings(QDir(root).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    TessarinApp::Options options{&settings, {}, false};
    options.modelEnvironment.dataRoot = root;
    options.modelEnvironment.keychain = std::make_shared<FileKeychainBackend>(keychainPath(root));
    options.modelEnvironment.networkMonitor = new ManualNetworkPathMonitor;
    TessarinApp tessarin(std::move(options));
    FirstReadyPaint watcher(tessarin);
    app.installEventFilter(&watcher);
    QTimer::singleShot(60'000, &app, [] {
        std::fprintf(stderr, "no ready window within 60 s\n");
        QCoreApplication::exit(1);
    });
    tessarin.start();
    const int status = QApplication::exec();
    app.removeEventFilter(&watcher);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    qunsetenv("TESSARIN_INSTANCE");
    const int runs = argc > 1 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt()) : 6;
    QTemporaryDir scratch(QDir::current().filePath(QStringLiteral("startup-bench-XXXXXX")));
    const QString root = argc > 2 ? QString::fromLocal8Bit(argv[2]) : scratch.path();
    QDir().mkpath(root);
    QFile::remove(keychainPath(root));
    bench::AccountSeed seed;
    seed.conversations = kConversations;
    bench::seedAccount(root, std::make_shared<FileKeychainBackend>(keychainPath(root)), seed);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TESSARIN_SERVER"), QStringLiteral("http://127.0.0.1:9"));
    environment.remove(QStringLiteral("TESSARIN_INSTANCE"));

    std::vector<double> warm;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const qint64 started = monotonicNanoseconds();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), root});
        if (!child.waitForFinished(120'000) || child.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed\n", run + 1);
            return 1;
        }
        const QList<QByteArray> reply = child.readAllStandardOutput().trimmed().split(' ');
        if (reply.size() != 2) {
            std::fprintf(stderr, "run %d: no report\n", run + 1);
            return 1;
        }
        const double ms = double(reply[0].toLongLong() - started) / 1e6;
        std::printf("run %d: first painted ready window after %.1f ms (the list holding %d rows)\n", run + 1, ms,
                    reply[1].toInt());
        if (run > 0)
            warm.push_back(ms);
    }
    std::sort(warm.begin(), warm.end());
    std::printf("warm start, %d conversations: median %.1f ms, best %.1f ms, worst %.1f ms (goal < 300 ms)\n",
                kConversations, warm[warm.size() / 2], warm.front(), warm.back());
    return 0;
}
