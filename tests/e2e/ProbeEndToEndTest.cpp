// The probe as people script against it: exit codes, what it prints and what it refuses.

#include "tests/e2e/CrashConsistencyProcess.h"

#include "Platform/Keychain/FileKeychainBackend.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/AccountRecords.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tools/testserver/TestServer.h"

#include <QEventLoop>
#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QTimer>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using namespace std::chrono_literals;
using test::CrashConsistencyProcess;

// Each test runs the probe as a process of its own against a server that lives in the test
// process. A probe's callback calls waiter, and waitUntil hands that same member to
// waitForActivity, so a line or an exit of any probe the test started makes the current wait check
// its condition again.
class ProbeEndToEndTest : public ::testing::Test {
protected:
    // The tests build the probe's arguments from baseUrl, so the server has to listen before a
    // probe starts. GoogleTest's ASSERT macros return from the function and can't be used in a
    // constructor, hence EXPECT.
    ProbeEndToEndTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }

    // The callback captures the fixture, so a process must not outlive it; the tests keep theirs
    // in local variables. The check on waiter matters because calling an empty std::function
    // throws. The name picks the log file, so runs with different names keep separate logs even
    // when they share an instance.
    std::unique_ptr<CrashConsistencyProcess> probe(const QString& name)
    {
        return std::make_unique<CrashConsistencyProcess>(QStringLiteral(TESSARIN_PROBE_PATH), logPath(name), [this] {
            if (waiter)
                waiter();
        });
    }

    QString logPath(const QString& name) const { return root.filePath(name + QStringLiteral(".log")); }
    // A log that can't be opened reads as an empty string, so a test looking for a text in it
    // fails at its own check.
    QString log(const QString& name) const
    {
        QFile file(logPath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Gives the options that come before the command; callers append the command and its operands
    // with <<. The data folder is named after the instance, so two runs with the same instance
    // work on the same account. An empty serverURL stands for the fixture's own server.
    QStringList arguments(const QString& instance, const QString& serverURL = {}) const
    {
        return {QStringLiteral("--data"), root.filePath(instance), QStringLiteral("--instance"), instance,
                QStringLiteral("--server"), serverURL.isEmpty() ? server.baseUrl() : serverURL,
                QStringLiteral("--keychain"), QStringLiteral("file")};
    }

    // Runs the event loop (the server lives on it) until `done` holds after a line or an exit.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s)
    {
        return test::waitForActivity(done, waiter, timeout);
    }

    // Since it returns a value it can't use ASSERT, so after a time-out it still goes on to read
    // the exit code. An empty optional equals no int, so a caller's EXPECT_EQ fails as well when
    // there is no code.
    std::optional<int> runToEnd(CrashConsistencyProcess& process, const QStringList& args)
    {
        process.start(args);
        EXPECT_TRUE(waitUntil([&] { return process.hasEnded(); }));
        return process.exitCode();
    }

    // Returns the first "registered" event, from which callers read userId and deviceId. Without
    // such an event the result is an empty object, because front() on an empty list would be
    // undefined.
    QJsonObject registerProbe(const QString& instance)
    {
        auto process = probe(instance + QStringLiteral("-register"));
        EXPECT_EQ(runToEnd(*process, arguments(instance) << QStringLiteral("register") << instance), 0);
        const auto registered = process->events(QStringLiteral("registered"));
        return registered.empty() ? QJsonObject() : registered.front();
    }

    test::TempFolder root;
    testserver::TestServer server;
    std::function<void()> waiter;
};

TEST_F(ProbeEndToEndTest, AServerURLWithoutSchemeIsExplained)
{
    auto process = probe(QStringLiteral("no-scheme"));
    const QString bare = server.baseUrl().mid(server.baseUrl().indexOf(QStringLiteral("://")) + 3);
    EXPECT_EQ(runToEnd(*process, arguments(QStringLiteral("ann"), bare) << QStringLiteral("register") << QStringLiteral("ann")),
              2);
    EXPECT_TRUE(log(QStringLiteral("no-scheme")).contains(QStringLiteral("http://"))) << log(QStringLiteral("no-scheme")).toStdString();
}

TEST_F(ProbeEndToEndTest, RegisterOnAFolderThatHoldsAnAccountIsRefused)
{
    // The second run uses the same instance, and so the same folder, but another user name. A name
    // already taken on the server therefore can't be the reason for the refusal.
    const QJsonObject first = registerProbe(QStringLiteral("ann"));
    ASSERT_FALSE(first.isEmpty());
    auto again = probe(QStringLiteral("again"));
    EXPECT_EQ(runToEnd(*again, arguments(QStringLiteral("ann")) << QStringLiteral("register") << QStringLiteral("other")), 1);
    EXPECT_TRUE(again->events(QStringLiteral("registered")).empty());
    EXPECT_TRUE(log(QStringLiteral("again")).contains(QStringLiteral("alreadyRegistered")));
}

TEST_F(ProbeEndToEndTest, SendExitsNonZeroWhenATextFailedAndDoesNotEchoTexts)
{
    registerProbe(QStringLiteral("ann"));
    auto send = probe(QStringLiteral("send"));
    // A random id belongs to no account here, so the one text has nobody to go to and the run must
    // end with 1. The event's number counts from 1.
    const QString nobody = UserID::random().hex();
    EXPECT_EQ(runToEnd(*send, arguments(QStringLiteral("ann")) << QStringLiteral("send") << nobody
                                                             << QStringLiteral("a private text")),
              1);
    const auto failed = send->events(QStringLiteral("sendFailed"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed.front().value(QStringLiteral("number")).toInt(), 1);
    for (const QJsonObject& line : send->runLines())
        EXPECT_FALSE(QJsonDocument(line).toJson().contains("a private text"));
}

TEST_F(ProbeEndToEndTest, ARevokedListenSaysSoAndExitsNonZero)
{
    const QJsonObject registered = registerProbe(QStringLiteral("ann"));
    const DeviceID device = DeviceID::fromHex(registered.value(QStringLiteral("deviceId")).toString());
    auto listen = probe(QStringLiteral("listen"));
    listen->start(arguments(QStringLiteral("ann")) << QStringLiteral("listen"));
    // An exit also ends the wait, so a listener that stops early is noticed at once and not after
    // 60 seconds.
    ASSERT_TRUE(waitUntil([&] { return listen->runHasEvent(QStringLiteral("connected")) || listen->hasEnded(); }));

    // The device revokes itself through its own keys, as another process of the account could.
    KeyStore keys(std::make_shared<FileKeychainBackend>(root.filePath(QStringLiteral("ann/keychain.json"))),
                  QStringLiteral("com.vemlo.tessarin.keys.ann"));
    // The signing key is stored per device, so the id from the "registered" event is needed to
    // find it in the keychain file the probe wrote.
    const crypto::Ed25519PrivateKey signing = test::runTask(keys.loadSigningKey(KeyStore::Account::deviceSig(device)));
    APIClient api(APIClient::Configuration{QUrl(server.baseUrl()), 20});
    // The revocation is made in the device's own name, so the client signs in with the device's
    // key first.
    test::runTask(api.authenticate(device, signing));
    test::runTask(api.revokeDevice(device));

    ASSERT_TRUE(waitUntil([&] { return listen->hasEnded(); }));
    // Code 3 lets a script tell a revoked device from the failures above, which end with 1 or 2.
    EXPECT_EQ(listen->exitCode(), 3);
    EXPECT_FALSE(listen->events(QStringLiteral("revoked")).empty());
}

TEST_F(ProbeEndToEndTest, SentFilesAndPicturesAreSavedAndHashedByTheListener)
{
    const QString bob = registerProbe(QStringLiteral("bob")).value(QStringLiteral("userId")).toString();
    registerProbe(QStringLiteral("ann"));
    auto listen = probe(QStringLiteral("listen"));
    listen->start(arguments(QStringLiteral("bob")) << QStringLiteral("listen"));
    ASSERT_TRUE(waitUntil([&] { return listen->runHasEvent(QStringLiteral("connected")) || listen->hasEnded(); }));

    // The bytes are i * 7 modulo 256: i = 37 gives 259, stored as 3. As 7 is odd, each run of 256
    // bytes holds every byte value once, zero included, so text handling or a cut at a zero byte
    // would show.
    QByteArray content;
    for (int i = 0; i < 300000; ++i)
        content.append(char(i * 7));
    const QString report = root.filePath(QStringLiteral("report.bin"));
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    // Closing writes out what QFile still buffers; the probe, another process, reads the file
    // next.
    file.close();
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString photo = root.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(picture.save(photo));

    // The sends run one after the other, each to its end, which is why the checks below expect the
    // file as saved[0] and the picture as saved[1].
    auto sendFile = probe(QStringLiteral("send-file"));
    EXPECT_EQ(runToEnd(*sendFile, arguments(QStringLiteral("ann")) << QStringLiteral("send-file") << bob << report), 0);
    EXPECT_EQ(sendFile->events(QStringLiteral("attachmentSent")).size(), 1u);
    auto sendImage = probe(QStringLiteral("send-image"));
    EXPECT_EQ(runToEnd(*sendImage, arguments(QStringLiteral("ann")) << QStringLiteral("send-image") << bob << photo), 0);
    ASSERT_TRUE(waitUntil([&] { return listen->events(QStringLiteral("attachmentSaved")).size() >= 2 || listen->hasEnded(); }));

    const auto saved = listen->events(QStringLiteral("attachmentSaved"));
    ASSERT_EQ(saved.size(), 2u);
    const QString savedFile = saved[0].value(QStringLiteral("path")).toString();
    // The reported hash is compared with one computed here from the original content, and the
    // saved copy is then read back too, so both the report and the file on disk are checked.
    EXPECT_EQ(saved[0].value(QStringLiteral("sha256")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
    QFile copy(savedFile);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), content);
    // Only the picture's dimensions are compared, not its bytes.
    EXPECT_EQ(QImage(saved[1].value(QStringLiteral("path")).toString()).size(), QSize(64, 48));
    EXPECT_TRUE(listen->events(QStringLiteral("attachmentFailed")).empty());

    // A folder is not a file: refused before anything is sent.
    auto folder = probe(QStringLiteral("send-folder"));
    EXPECT_NE(runToEnd(*folder, arguments(QStringLiteral("ann")) << QStringLiteral("send-file") << bob << root.path()), 0);
    EXPECT_TRUE(folder->events(QStringLiteral("attachmentSent")).empty());
    // The listener is still running at this point, so the test ends it itself.
    listen->kill();
}

} // namespace
} // namespace tessarin
