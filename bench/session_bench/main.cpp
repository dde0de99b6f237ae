// Receive-pipeline throughput: 10,000 sealed texts from one peer are received by a session
// (signature check, unwrap, open, decode, store), next to the cost of the same crypto alone.

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>

#include <vector>

using namespace tessarin;

namespace {

constexpr int messageCount = 10000;

Envelope seal(const LocalIdentity& sender, const LocalIdentity& recipient, int index)
{
    const crypto::SymmetricKey key = crypto::SymmetricKey::random();
    const crypto::X25519PrivateKey ephemeral = crypto::X25519PrivateKey::generate();
    MessageHeader header;
    header.conversationID = Conversation::directID(sender.userID, recipient.userID);
    header.messageID = MessageID::random();
    header.senderUserID = sender.userID;
    header.senderDeviceID = sender.deviceID;
    header.sentAtMillis = QDateTime::currentMSecsSinceEpoch();
    header.senderEphemeralPub = ephemeral.publicKey().raw();
    const QByteArray hdr = header.encode();
    Envelope envelope;
    envelope.hdr = hdr;
    envelope.ct = MessageCrypto::sealBody(key, hdr, MessagePayload::text(QStringLiteral("message %1").arg(index)).encode());
    envelope.sig = MessageCrypto::sign(hdr, envelope.ct, sender.ikSig);
    envelope.wraps.append(Wrap{recipient.deviceID, MessageCrypto::wrap(key, ephemeral, sender.ikDh, recipient.spk.publicKey(),
                                                                      hdr, recipient.deviceID, recipient.spkID)});
    return Envelope::decode(envelope.encode());
}

template <typename T>
T await(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    [](QCoro::Task<T> t, std::optional<T>& out, QEventLoop& l) -> QCoro::Task<void> {
        out = co_await std::move(t);
        l.quit();
    }(std::move(task), result, loop);
    if (!result)
        loop.exec();
    return *result;
}

void await(QCoro::Task<void> task)
{
    QEventLoop loop;
    bool done = false;
    [](QCoro::Task<void> t, bool& d, QEventLoop& l) -> QCoro::Task<void> {
        co_await std::move(t);
        d = true;
        l.quit();
    }(std::move(task), done, loop);
    if (!done)
        loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const LocalIdentity sender = LocalIdentity::generate(QStringLiteral("ann"));
    const LocalIdentity recipient = LocalIdentity::generate(QStringLiteral("bob"));

    // The recipient's installation, as registration would leave it, with the sender pinned.
    KeyStore keys(std::make_shared<MemoryKeychainBackend>(), QStringLiteral("bench.keys"));
    await(recipient.save(keys));
    await(keys.savePrekeyIndex({recipient.spkID}, recipient.deviceID));
    ChatStore store(folder.filePath(QStringLiteral("chat.db")));
    store.open(LocalDatabaseKey::sqlcipherKeyHex(recipient.adk.bytes()));
    store.saveAccount(AccountRecord::make(recipient.userID, recipient.username, recipient.deviceID,
                                          QStringLiteral("http://127.0.0.1:9"), 0));
    store.pinContactIdentity(sender.userID, sender.username, sender.ikSig.publicKey().raw(),
                             sender.ikDh.publicKey().raw(), 1, QByteArray("head"), QDateTime::currentDateTimeUtc());
    PeerDeviceRecord device;
    device.deviceID = sender.deviceID;
    device.userID = sender.userID;
    device.platform = 2;
    store.replacePeerDevices(sender.userID, {device});
    store.close();

    APIClient api(APIClient::Configuration{QUrl(QStringLiteral("http://127.0.0.1:9")), 5});
    ChatSession session(api, store, keys, AttachmentVault(folder.filePath(QStringLiteral("Attachments"))),
                        Proto::Platform::macOS);
    if (!await(session.restore()))
        return 1;

    std::vector<Envelope> envelopes;
    envelopes.reserve(messageCount);
    for (int i = 0; i < messageCount; ++i)
        envelopes.push_back(seal(sender, recipient, i));

    QElapsedTimer timer;
    timer.start();
    for (const Envelope& envelope : envelopes) {
        const auto senderKey = crypto::Ed25519PublicKey::fromRaw(sender.ikSig.publicKey().raw());
        if (!MessageCrypto::verify(envelope.sig, envelope.hdr, envelope.ct, senderKey))
            return 2;
        const MessageHeader header = MessageHeader::parse(envelope.hdr);
        const crypto::SymmetricKey key = MessageCrypto::unwrap(
            *envelope.wrap(recipient.deviceID), recipient.spk, crypto::X25519PublicKey::fromRaw(header.senderEphemeralPub),
            sender.ikDh.publicKey(), envelope.hdr, recipient.deviceID, recipient.spkID);
        MessageCrypto::openBody(key, envelope.hdr, envelope.ct);
    }
    const double cryptoSeconds = timer.nsecsElapsed() / 1e9;

    timer.restart();
    qint64 sequence = 0;
    for (const Envelope& envelope : envelopes)
        await(session.receive(envelope, ++sequence));
    const double pipelineSeconds = timer.nsecsElapsed() / 1e9;

    const qint64 stored = store.counts().messages;
    QTextStream out(stdout);
    out << "messages:            " << messageCount << " (stored " << stored << ")\n";
    out << "crypto only:         " << qRound(messageCount / cryptoSeconds) << " messages/s\n";
    out << "receive pipeline:    " << qRound(messageCount / pipelineSeconds) << " messages/s\n";
    out << "pipeline / crypto:   " << QString::number(cryptoSeconds / pipelineSeconds, 'f', 2) << "\n";
    await(session.shutdown());
    return stored == messageCount ? 0 : 3;
}
