/*
 * Builds sealed push envelopes and checks which ones the verifier turns into a preview and how it
 * rejects the rest. Push plays both the sender and the receiving device: its fields are set first,
 * seal() encrypts and signs from them, and verify() checks the envelope against the fields as they
 * are at that moment. A change before seal() is therefore properly sealed and signed, a change to
 * the envelope acts as tampering, and a change to the fields in between acts as different local
 * state. Failed checks arrive as VerificationError with a kind, failed decryption as ProtoError
 * and unusable preview content as DecodingError.
 */
#include "Platform/Crypto/Sha256.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Crypto/GroupChain.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Crypto/PushPreviewVerifier.h"
#include "TessarinCore/Protocol/MessageHeader.h"
#include "TessarinCore/PushPreview/PushJson.h"
#include "tests/core/Crypto/CryptoTestSupport.h"

#include <QJsonDocument>

using namespace tessarin;
using test::thrown;
using Kind = PushPreviewVerifier::VerificationError::Kind;

namespace {

// One sender device sending one message with a preview to the own device.
struct Push {
    crypto::Ed25519PrivateKey senderSigning = crypto::Ed25519PrivateKey::generate();
    crypto::X25519PrivateKey senderAgreement = crypto::X25519PrivateKey::generate();
    UserID sender = UserID::random();
    DeviceID senderDevice = DeviceID::random();
    UserID me = UserID::random();
    DeviceID myDevice = DeviceID::random();
    crypto::X25519PrivateKey prekey = crypto::X25519PrivateKey::generate();
    std::uint32_t prekeyID = 3;
    DeviceCert certificate;
    MessageHeader header;
    QJsonObject preview;
    // Stays empty for direct messages; makeGroup fills it with what the device has cached about
    // the group.
    std::optional<PushCacheGroup> group;

    Push()
    {
        certificate.userID = sender;
        certificate.deviceID = senderDevice;
        // The device keys in the certificate are fresh and not used again. senderSigning signs
        // both the certificate and the message, and verify receives its public half separately.
        certificate.dkSigPub = crypto::Ed25519PrivateKey::generate().publicKey().raw();
        certificate.dkDhPub = crypto::X25519PrivateKey::generate().publicKey().raw();
        certificate.issuedAt = 1700000000000;
        // Signed after all fields are set; a test that changes the certificate has to sign it
        // again.
        certificate.sign(senderSigning);
        header.flags = Proto::Flags::pushPart;
        // The id must follow from exactly these two users. One derived with another user is
        // refused as an invalid preview.
        header.conversationID = Conversation::directID(sender, me);
        header.messageID = MessageID::timeOrdered(QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
        header.senderUserID = sender;
        header.senderDeviceID = senderDevice;
        header.sentAtMillis = 1700000000000;
        // The preview repeats the conversation and message id of the header as "c" and "m", which
        // lets the verifier detect a preview that belongs to another message. "s" and "b" come out
        // as sender name and body.
        preview = QJsonObject{{"s", "小王"}, {"b", "晚上见"}, {"c", header.conversationID.hex()},
                              {"m", header.messageID.hex()}, {"k", 1}};
    }

    // Turns the direct message into a group message and must run before seal(), since it changes
    // the header. Header, preview and cached group are updated together so that they agree on id
    // and epoch.
    void makeGroup(std::uint32_t epoch)
    {
        // This replaces the flags, so the push flag has to be named again; without it the envelope
        // is refused.
        header.flags = Proto::Flags{Proto::Flags::pushPart, Proto::Flags::group};
        header.conversationID = ConversationID::random();
        header.setTLV(Proto::TLVType::groupEpoch, GroupChain::epochBytes(epoch));
        // The filler is not computed from the members, and a group push still verifies with it.
        // What the tests require of it is the length of 32 bytes.
        header.setTLV(Proto::TLVType::groupRosterHash, QByteArray(32, 7));
        preview["c"] = header.conversationID.hex();
        preview["g"] = "周末爬山";
        // Both sender and receiver are listed. Removing the receiver makes the group untrusted.
        group = PushCacheGroup::make(header.conversationID, epoch, {sender, me});
    }

    PushEnvelope seal(const QByteArray& previewBytes = {})
    {
        const auto ephemeral = crypto::X25519PrivateKey::generate();
        // The ephemeral key must be in the header before it is encoded, because everything below
        // is sealed or signed under those bytes. This is also why seal() is not const. Each call
        // draws a new ephemeral and message key, so two envelopes of one Push differ.
        header.senderEphemeralPub = ephemeral.publicKey().raw();
        const QByteArray headerBytes = header.encode();
        const auto messageKey = crypto::SymmetricKey::random();
        const QByteArray body = MessageCrypto::sealBody(messageKey, headerBytes, "payload");
        // The choice depends on null, not on empty: the default argument is null and selects the
        // preview object, while an empty but non-null array is sealed as it is.
        const QByteArray plain = previewBytes.isNull() ? QJsonDocument(preview).toJson(QJsonDocument::Compact) : previewBytes;
        // The body itself does not travel with the push. The envelope has only its hash, from
        // which the receiver checks the signature made over header and body.
        return PushEnvelope{1,
                            headerBytes,
                            MessageCrypto::wrap(messageKey, ephemeral, senderAgreement, prekey.publicKey(), headerBytes,
                                                myDevice, prekeyID),
                            MessageCrypto::sealPush(messageKey, headerBytes, plain),
                            MessageCrypto::sign(headerBytes, body, senderSigning),
                            crypto::Sha256::hash(body)};
    }

    VerifiedPushPreview verify(const PushEnvelope& envelope) const
    {
        // Prekey, ids, certificate and group are read from the current fields, not from the time
        // of sealing.
        return PushPreviewVerifier::verify(envelope, senderSigning.publicKey(), senderAgreement.publicKey(), certificate,
                                           me, myDevice, prekeyID, prekey, group);
    }

    // An empty result means that verify accepted the envelope, which lets the case table list
    // successes beside failures.
    std::optional<Kind> failure(const PushEnvelope& envelope) const
    {
        auto error = thrown<PushPreviewVerifier::VerificationError>([&] { verify(envelope); });
        return error ? std::optional<Kind>(error->kind()) : std::nullopt;
    }
};

} // namespace

TEST(PushPreviewVerifierTest, DirectAndGroupPreviewsVerify)
{
    Push direct;
    // A direct message may contain a group name, but it is dropped instead of rejected.
    direct.preview["g"] = "ignored";
    const auto verified = direct.verify(direct.seal());
    EXPECT_FALSE(verified.isGroup);
    EXPECT_EQ(verified.senderName, QStringLiteral("小王"));
    EXPECT_EQ(verified.body, QStringLiteral("晚上见"));
    EXPECT_FALSE(verified.groupName);
    EXPECT_EQ(verified.conversationID, direct.header.conversationID);
    EXPECT_EQ(verified.messageID, direct.header.messageID);
    EXPECT_EQ(verified.senderDeviceID, direct.senderDevice);

    Push group;
    group.makeGroup(4);
    const auto inGroup = group.verify(group.seal());
    EXPECT_TRUE(inGroup.isGroup);
    EXPECT_EQ(inGroup.groupName, QStringLiteral("周末爬山"));
    // The group name is optional: without it the push still verifies and groupName is empty.
    group.preview.remove("g");
    // This is the longest body allowed, as 121 characters are rejected in the next test.
    // Three-byte characters show that the limit counts characters, not bytes.
    group.preview["b"] = QString(120, QChar(0x4E2D));  // 120 characters, 360 bytes
    EXPECT_FALSE(group.verify(group.seal()).groupName);
}

TEST(PushPreviewVerifierTest, EachBrokenCheckIsReportedAsItsError)
{
    struct Case {
        const char* name;
        bool group;
        std::function<void(Push&)> before;         // changes what is sealed
        std::function<void(PushEnvelope&)> after;  // changes the sealed envelope
        std::optional<Kind> expected;
    };
    // These two do nothing and fill the column a case does not need.
    auto none = [](Push&) {};
    auto keep = [](PushEnvelope&) {};
    // Cases with a change before sealing have a matching signature, so the named check is what
    // must fail. "two epochs" appends a second epoch with the same value 4, so the duplicate alone
    // is the error. "cached epoch behind" has 3 in the cache against 4 in the header. A missing
    // preview and an empty one are different errors, although neither has any bytes, and at 15
    // bytes the preview is shorter than its tag.
    const Case cases[] = {
        {"version 2", false, none, [](PushEnvelope& e) { e.version = 2; }, Kind::invalidEnvelope},
        {"47-byte wrapped key", false, none, [](PushEnvelope& e) { e.wrappedKey.chop(1); }, Kind::invalidEnvelope},
        {"63-byte signature", false, none, [](PushEnvelope& e) { e.signature.chop(1); }, Kind::invalidEnvelope},
        {"31-byte hash", false, none, [](PushEnvelope& e) { e.ciphertextHash.chop(1); }, Kind::invalidEnvelope},
        {"ephemeral class", false, [](Push& p) { p.header.messageClass = Proto::MessageClass::ephemeral; }, keep,
         Kind::invalidEnvelope},
        {"no push flag", false, [](Push& p) { p.header.flags = Proto::Flags(); }, keep, Kind::invalidEnvelope},
        {"group unknown", true, [](Push& p) { p.group.reset(); }, keep, Kind::untrustedGroup},
        {"group id in upper case", true, [](Push& p) { p.group->conversationID = p.group->conversationID.toUpper(); },
         keep, Kind::untrustedGroup},
        {"not a member", true, [](Push& p) { p.group->members.remove(p.me.hex()); }, keep, Kind::untrustedGroup},
        {"two epochs", true,
         [](Push& p) { p.header.ext.append(TLV{Proto::rawValue(Proto::TLVType::groupEpoch), GroupChain::epochBytes(4)}); },
         keep, Kind::untrustedGroup},
        {"short roster hash", true, [](Push& p) { p.header.setTLV(Proto::TLVType::groupRosterHash, QByteArray(31, 1)); },
         keep, Kind::untrustedGroup},
        {"cached epoch behind", true, [](Push& p) { p.group->epoch = 3; }, keep, Kind::untrustedGroup},
        {"another user's direct conversation", false,
         [](Push& p) { p.header.conversationID = Conversation::directID(p.sender, UserID::random()); }, keep,
         Kind::invalidPreview},
        {"certificate of another device", false, [](Push& p) { p.header.senderDeviceID = DeviceID::random(); }, keep,
         Kind::untrustedSender},
        {"certificate not signed by the sender", false,
         [](Push& p) { p.certificate.sign(crypto::Ed25519PrivateKey::generate()); }, keep, Kind::untrustedSender},
        {"flipped ciphertext hash", false, none, [](PushEnvelope& e) { e.ciphertextHash[0] = char(e.ciphertextHash[0] ^ 1); },
         Kind::invalidSignature},
        {"no preview", false, none, [](PushEnvelope& e) { e.encryptedPreview.reset(); }, Kind::missingPreview},
        {"empty preview", false, none, [](PushEnvelope& e) { e.encryptedPreview = QByteArray(); }, Kind::invalidPreview},
        {"15-byte preview", false, none, [](PushEnvelope& e) { e.encryptedPreview = QByteArray(15, 1); }, Kind::invalidPreview},
        {"513-byte preview", false, none, [](PushEnvelope& e) { e.encryptedPreview = QByteArray(513, 1); }, Kind::invalidPreview},
        {"kind 0", false, [](Push& p) { p.preview["k"] = 0; }, keep, Kind::invalidPreview},
        {"kind 8", false, [](Push& p) { p.preview["k"] = 8; }, keep, Kind::invalidPreview},
        {"other conversation in the preview", false, [](Push& p) { p.preview["c"] = ConversationID::random().hex(); }, keep,
         Kind::invalidPreview},
        {"other message in the preview", false, [](Push& p) { p.preview["m"] = MessageID::random().hex(); }, keep,
         Kind::invalidPreview},
        {"121-character body", false, [](Push& p) { p.preview["b"] = QString(121, QLatin1Char('x')); }, keep,
         Kind::invalidPreview},
        {"upper-case ids in the preview", false,
         [](Push& p) {
             // Ids inside the preview may use either letter case, so no error is expected. The
             // cached group id is stricter: in upper case it makes the group untrusted.
             p.preview["c"] = p.header.conversationID.hex().toUpper();
             p.preview["m"] = p.header.messageID.hex().toUpper();
         },
         keep, std::nullopt},
    };
    for (const auto& c : cases) {
        // A new Push per case keeps changes from leaking into the next one. The order matters as
        // well: makeGroup overwrites header fields, so it comes before the change, and the change
        // comes before seal() so that it is part of what is signed.
        Push push;
        if (c.group)
            push.makeGroup(4);
        c.before(push);
        PushEnvelope envelope = push.seal();
        c.after(envelope);
        EXPECT_EQ(push.failure(envelope), c.expected) << c.name;
    }
}

TEST(PushPreviewVerifierTest, WrongPrekeyOrTamperedPartsFailToDecrypt)
{
    Push push;
    const PushEnvelope envelope = push.seal();
    Push retained = push;
    // Sender, certificate and signature still match, so the envelope gets as far as unwrapping and
    // fails there.
    retained.prekey = crypto::X25519PrivateKey::generate();
    EXPECT_EQ(thrown<ProtoError>([&] { retained.verify(envelope); }), ProtoError::decryptionFailed());
    retained = push;
    // The copy above restored the right prekey, leaving only the id wrong: 2 here against 3 when
    // sealed. The id is bound into the wrap, so the right key alone is not enough.
    retained.prekeyID = 2;
    EXPECT_EQ(thrown<ProtoError>([&] { retained.verify(envelope); }), ProtoError::decryptionFailed());

    PushEnvelope tampered = envelope;
    (*tampered.encryptedPreview)[0] = char((*tampered.encryptedPreview)[0] ^ 1);
    // The signature covers header and body but not the preview, so it still verifies here. The
    // change is caught by the preview's own tag.
    EXPECT_EQ(thrown<ProtoError>([&] { push.verify(tampered); }), ProtoError::decryptionFailed());

    // A preview without a sender name is a decoding error, passed on unchanged.
    Push nameless;
    // Removed before sealing, so this preview decrypts correctly and the fault shows only when its
    // JSON is read.
    nameless.preview.remove("s");
    EXPECT_TRUE(thrown<pushjson::DecodingError>([&] { nameless.verify(nameless.seal()); }));
}
