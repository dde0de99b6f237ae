/*
 * Checks how a file is shown in the desktop's file manager, and what happens when none answers.
 * The first fixture starts a private message bus and can put a fake file manager on it; reveal()
 * then runs one request to its end and returns the outcome. Opening the folder is replaced by a
 * function that records the folder and answers as the test wishes, so no real window appears. The
 * last test goes one level up and checks the warning the model shows.
 */
#include "Tessarin/Attachments/AttachmentReveal.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Platform/FileManager/FileManagerReveal.h"
#include "tests/model/ModelFixture.h"
#include "tests/settings/PrivateBus.h"

#include <gtest/gtest.h>

#include <QEventLoop>

using namespace tessarin;
using namespace tessarin::test;

namespace {

// A file manager on a private bus that records what it is asked to show.
class FakeFileManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;

public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

class FileManagerRevealTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PrivateBus::daemonInstalled())
            GTEST_SKIP() << "dbus-daemon is not installed";
        // The address has to be known before client() is called, as both connections are made to
        // this bus and not to the user's session.
        busAddress = bus.start();
        ASSERT_FALSE(busAddress.isEmpty()) << "the bus did not start";
        ASSERT_TRUE(client().isConnected());
    }

    void TearDown() override
    {
        // Qt keeps connections by name for the whole process. Without this the next test would get
        // the old connection back, tied to a bus that belonged to this one.
        QDBusConnection::disconnectFromBus(QStringLiteral("reveal-test-server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("reveal-test-client"));
    }

    // Connects on the first call; later calls with the same name get the same connection.
    QDBusConnection client() { return QDBusConnection::connectToBus(busAddress, QStringLiteral("reveal-test-client")); }

    void startFileManager()
    {
        // The file manager has a connection of its own, so requests cross the bus as they would
        // between two programs.
        QDBusConnection server = QDBusConnection::connectToBus(busAddress, QStringLiteral("reveal-test-server"));
        ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        // Only slots are exported, so ShowItems has to stay one to be reachable.
        ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                          QDBusConnection::ExportAllSlots));
    }

    // Whether the reveal showed the file, once it says so.
    bool reveal(const QUrl& file, QDBusConnection over, bool folderOpens)
    {
        FileManagerRevealEnvironment environment;
        environment.bus = std::move(over);
        environment.openFolder = [this, folderOpens](const QUrl& folder) {
            openedFolders.append(folder);
            return folderOpens;
        };
        std::optional<bool> shown;
        QEventLoop loop;
        revealInFileManager(file, [&](bool result) {
            shown = result;
            loop.quit();
        }, environment);
        // The answer may come before the call returns. quit() on a loop that is not running has no
        // effect, so starting it then would wait forever.
        if (!shown)
            loop.exec();
        return shown.value_or(false);
    }

    PrivateBus bus;
    QString busAddress;
    FakeFileManager fileManager;
    QList<QUrl> openedFolders;
};

} // namespace

TEST_F(FileManagerRevealTest, AnsweringFileManagerShowsTheFileSelected)
{
    startFileManager();
    // The blank and the Chinese characters matter: the file manager has to receive them
    // percent-encoded, as a URI.
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/vault/a/季度 报告.pdf"));
    EXPECT_TRUE(reveal(file, client(), false));
    ASSERT_EQ(fileManager.shown.size(), 1);
    EXPECT_EQ(fileManager.shown[0], QStringList{file.toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(openedFolders.isEmpty());
}

// Without a file manager on the bus, or without a bus at all, the folder is opened instead; the
// reveal fails only when that fails too (it used to report nothing either way).
TEST_F(FileManagerRevealTest, WithoutAFileManagerTheFolderOpensOrTheRevealFails)
{
    struct Case {
        bool connected;
        bool folderOpens;
    };
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/vault/a/report.pdf"));
    for (const Case& c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << "connected " << c.connected << ", folder opens " << c.folderOpens);
        openedFolders.clear();
        // A name that was not connected before gives a connection that is not connected, which
        // plays a desktop without a bus.
        const QDBusConnection over = c.connected ? client() : QDBusConnection(QStringLiteral("reveal-test-nowhere"));
        // With no file manager in either case, the outcome depends on the folder alone.
        EXPECT_EQ(reveal(file, over, c.folderOpens), c.folderOpens);
        EXPECT_EQ(openedFolders, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/vault/a"))});
    }
    // A web address has no folder on this machine, so the reveal fails even though opening one
    // would have succeeded.
    EXPECT_FALSE(reveal(QUrl(QStringLiteral("https://example.org/report.pdf")), client(), true));
    EXPECT_TRUE(fileManager.shown.isEmpty());
}

class AttachmentRevealTest : public ModelFixture {
protected:
    void SetUp() override { makeModel(); }
};

// Where nothing could show the file the user is told so; otherwise nothing is said.
TEST_F(AttachmentRevealTest, ARevealNothingCouldShowLeavesAWarning)
{
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/vault/a/report.pdf"));
    for (const bool folderOpens : {true, false}) {
        SCOPED_TRACE(folderOpens);
        // Cleared in each round, so a banner found below belongs to this round.
        model->setBanner(std::nullopt);
        FileManagerRevealEnvironment environment;
        environment.bus = QDBusConnection(QStringLiteral("reveal-test-nowhere"));
        environment.openFolder = [folderOpens](const QUrl&) { return folderOpens; };
        // The banner is checked straight after this call, so without a bus the outcome has to be
        // known before it returns.
        revealAttachmentFile(file, model.get(), environment);
        if (folderOpens) {
            EXPECT_FALSE(model->banner());
        } else {
            ASSERT_TRUE(model->banner());
            EXPECT_EQ(model->banner()->text, QString::fromUtf8("在文件管理器中显示失败：没有可用的文件管理器"));
            EXPECT_EQ(model->banner()->kind, AppModel::Banner::Kind::warning);
        }
    }
}

#include "FileManagerRevealTest.moc"
