// Runs every test inside a Qt application object, so code under test has an event loop.
#include "Platform/Crypto/CryptoLibraryLifetime.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#ifdef TESSARIN_TEST_WEB
#include "tests/support/LinkedWebEngine.h"
#include "tests/support/WebEngineAsRoot.h"

#endif

#ifdef TESSARIN_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {
// A test's last line often leaves queued work behind: a coroutine resumption posted to the
// event loop, a deleteLater(). Without further turns of the loop it never runs, and the leak
// checker of the sanitizer build counts its memory as lost. Give it those turns after each test.
class SettleQueuedWork : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        constexpr int maximumTurns = 100;
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        for (int turn = 0; turn < maximumTurns; ++turn) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!dispatcher->processEvents(QEventLoop::AllEvents))
                break;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};
} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application keeps its scratch copies (previews, pasted files, recordings…) in the
    // runtime folder and sweeps them at start-up. Shared by the tests running side by side (and
    // by anyone else's test run on the machine), one test's start swept another's open preview
    // copy away: each test process gets a runtime folder of its own.
    QTemporaryDir runtimeFolder;
    if (runtimeFolder.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));
    ::testing::InitGoogleTest(&argc, argv);
#ifdef TESSARIN_TEST_WEB
    tessarin::test::allowWebEngineAsRoot();
    tessarin::test::prepareLinkedWebEngine();
#endif
    TestApplication app(argc, argv);
    // ctest runs the tests of one suite as parallel processes of one name, which would share one
    // settings file (and the developer's own): each process gets settings of its own.
    QTemporaryDir settingsFolder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder.path());
    ::testing::UnitTest::GetInstance()->listeners().Append(new SettleQueuedWork);
    return RUN_ALL_TESTS();
}
