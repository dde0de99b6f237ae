// The first window of the real application: from starting build/Tessarin/tessarin to its first
// painted frame in an X11 window, and its resident size at that moment, on a fresh profile (the
// first-run page) and signed in to an account of 10,000 conversations.
//
//     first_window_bench [runs] [--messages N] [--frames FOLDER] [--binary PATH]
//
// It starts a desktop of its own (Xvfb, openbox, a session bus with an unlocked keyring), writes
// the account's keys to that keyring and its store to a home folder of the account, then starts
// the application alternately with a new empty home folder and with the account's, each time
// against a server address that leads nowhere. The moment counts from just before the program is
// started to the X server's report of the drawing that completed its first painted frame; the
// resident size is read right then. The first start of each kind is a cold one for the program's
// files and is left out of the medians. Run it pinned: everything it starts shares its cores.
// --frames keeps each kind's last first frame as a PNG, to look at.

#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Keychain/QtKeychainBackend.h"
#include "bench/first_window_bench/FirstFrameWatch.h"
#include "bench/first_window_bench/PrivateDesktop.h"
#include "bench/support/SeededAccount.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

using namespace tessarin;

namespace {

constexpr int kConversations = 10'000;

struct Figures {
    std::vector<double> milliseconds;
    std::vector<double> residentMiB;
    QImage lastFrame;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void stop(QProcess& program)
{
    program.terminate();
    if (!program.waitForFinished(10'000)) {
        program.kill();
        program.waitForFinished(5'000);
    }
}

void summarise(const char* kind, const Figures& figures)
{
    std::vector<double> warm(figures.milliseconds.begin() + 1, figures.milliseconds.end());
    std::vector<double> warmResident(figures.residentMiB.begin() + 1, figures.residentMiB.end());
    std::printf("%s: first painted frame median %.1f ms (best %.1f, worst %.1f), resident then median %.1f MiB "
                "(goal <= 150 ms, <= 120 MB)\n",
                kind, median(warm), *std::min_element(warm.begin(), warm.end()),
                *std::max_element(warm.begin(), warm.end()), median(warmResident));
}

int run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 8;
    int messages = 100'000;
    QString framesFolder;
    QString binary = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../Tessarin/tessarin"));
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const bool hasValue = i + 1 < arguments.size();
        if (arguments[i] == QStringLiteral("--frames") && hasValue)
            framesFolder = arguments[++i];
        else if (arguments[i] == QStringLiteral("--binary") && hasValue)
            binary = arguments[++i];
        else if (arguments[i] == QStringLiteral("--messages") && hasValue)
            messages = arguments[++i].toInt();
        else
            runs = std::max(2, arguments[i].toInt());
    }
    if (!QFileInfo(binary).isExecutable())
        throw std::runtime_error("no application at " + binary.toStdString());

    QTemporaryDir scratch(QDir::current().filePath(QStringLiteral("first-window-bench-XXXXXX")));
    bench::PrivateDesktop desk(scratch.path());
    bench::FirstFrameWatch watch(desk.display());

    // The keys go to the desktop's keyring, where the application looks for them.
    qputenv("DBUS_SESSION_BUS_ADDRESS", desk.busAddress().toLocal8Bit());
    const QString accountHome = QDir(scratch.path()).filePath(QStringLiteral("account"));
    bench::AccountSeed seed;
    seed.conversations = kConversations;
    seed.messages = messages;
    seed.largeConversationMessages = std::min(messages, 10'000);
    bench::seedAccount(QDir(accountHome).filePath(QStringLiteral(".local/share")),
                       std::make_shared<QtKeychainBackend>(), seed);

    Figures fresh;
    Figures signedIn;
    for (int round = 0; round < runs; ++round) {
        for (const bool account : {false, true}) {
            const QString home = account ? accountHome
                                         : QDir(scratch.path()).filePath(QStringLiteral("fresh-%1").arg(round));
            QDir().mkpath(home);
            QProcessEnvironment environment = desk.environment(home);
            environment.insert(QStringLiteral("TESSARIN_SERVER"), QStringLiteral("http://127.0.0.1:9"));
            QProcess program;
            program.setProgram(binary);
            program.setProcessEnvironment(environment);
            program.setStandardOutputFile(QDir(scratch.path()).filePath(QStringLiteral("tessarin.log")),
                                          QIODevice::Append);
            program.setStandardErrorFile(QDir(scratch.path()).filePath(QStringLiteral("tessarin.log")),
                                         QIODevice::Append);
            const std::optional<bench::FirstFrame> frame = watch.start(program, 60'000);
            stop(program);
            if (!frame)
                throw std::runtime_error("no painted window within 60 s");
            Figures& figures = account ? signedIn : fresh;
            figures.milliseconds.push_back(frame->milliseconds);
            figures.residentMiB.push_back(double(frame->residentKiB) / 1024);
            figures.lastFrame = frame->frame;
            std::printf("run %d, %s: first painted frame after %.1f ms, resident %.1f MiB\n", round + 1,
                        account ? "signed in" : "fresh profile", frame->milliseconds, figures.residentMiB.back());
            std::fflush(stdout);
        }
    }
    summarise("fresh profile", fresh);
    summarise("signed in, 10,000 conversations", signedIn);
    if (!framesFolder.isEmpty()) {
        QDir().mkpath(framesFolder);
        fresh.lastFrame.save(QDir(framesFolder).filePath(QStringLiteral("first-frame-fresh.png")));
        signedIn.lastFrame.save(QDir(framesFolder).filePath(QStringLiteral("first-frame-signed-in.png")));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "first_window_bench: %s\n", e.what());
        return 1;
    }
}
