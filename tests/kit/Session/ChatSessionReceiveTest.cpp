// The receive pipeline keeps the main thread free: a burst's cryptography and its commit run
// on worker threads, and the event loop turns while the burst is received.

#include "TessarinKit/Session/ChatSession.h"

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/RunTask.h"
#include "tests/support/SealedText.h"
#include "tests/support/TempFolder.h"

#include <QDateTime>
#include <QTimer>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

// Counts the turns of the event loop while it runs.
struct LoopTurns {
    LoopTurns()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++count; });
        timer.start();
    }
    QTimer timer;
    int count = 0;
};

TEST(ChatSessionReceiveTest, TheEventLoopTurnsWhileABurstIsReceivedAndEveryMessageIsStoredInOrder)
{
    test::TempFolder folder;
    const LocalIdentity sender = LocalIdentity::generate(QStringLiteral("ann"));
    const LocalIdentity recipient = LocalIdentity::generate(QStringLiteral("bob"));
    KeyStore keys(std::make_shared<MemoryKeychainBackend>(), QStringLiteral("test.keys"));
    test::runTask(recipient.save(keys));
    test::runTask(keys.savePrekeyIndex(QList<std::uint32_t>{recipient.spkID}, recipient.deviceID));
    ChatStore store(folder.filePath(QStringLiteral("chat.db")));
    store.open(LocalDatabaseKey::sqlcipherKeyHex(recipient.adk.bytes()));
    store.saveAccount(AccountRecord::make(recipient.userID, recipient.username, recipient.deviceID,
                                          QStringLiteral("http://127.0.0.1:9"), 0));
    store.pinContactIdentity(sender.userID, sender.username, sender.ikSig.publicKey().raw(), sender.ikDh.publicKey().raw(),
                             1, QByteArray("head"), QDateTime::currentDateTimeUtc());
    PeerDeviceRecord device;
    device.deviceID = sender.deviceID;
    device.userID = sender.userID;
    store.replacePeerDevices(sender.userID, {device});
    store.close();

    APIClient api(APIClient::Configuration{QUrl(QStringLiteral("http://127.0.0.1:9")), 5});
    ChatSession session(api, store, keys, AttachmentVault(folder.filePath(QStringLiteral("Attachments"))),
                        Proto::Platform::macOS);
    ASSERT_TRUE(test::runTask(session.restore()));

    QList<Frame::Deliver> burst;
    for (int i = 0; i < 64; ++i)
        burst.append(Frame::Deliver{i + 1, test::sealedText(sender, recipient, QString::number(i))});
    auto events = session.events();
    LoopTurns turns;
    test::runTask(session.receiveBatch(burst));
    EXPECT_GT(turns.count, 0);

    for (int i = 0; i < 64; ++i) {
        const auto event = events->takeNext();
        ASSERT_TRUE(event.has_value());
        EXPECT_EQ(std::get<SessionEvents::MessageReceived>(*event).record.body, QString::number(i));
    }
    EXPECT_EQ(store.counts().messages, 64);
    test::runTask(session.shutdown());
}

} // namespace
} // namespace tessarin
