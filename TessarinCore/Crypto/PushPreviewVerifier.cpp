/*
 * Turns a push envelope into a VerifiedPushPreview, or throws. Size checks come before the header
 * is parsed, and the group, certificate and signature checks come before the private prekey is
 * used, so decryption runs only for an envelope whose signature verified. The ids inside the
 * decrypted JSON are then matched against the header. The result is built last, so a failure
 * yields an exception and never a partly filled preview.
 */
#include "TessarinCore/Crypto/PushPreviewVerifier.h"

#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Protocol/MessageHeader.h"
#include "TessarinCore/Protocol/Proto.h"
#include "TessarinCore/PushPreview/PushJson.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace tessarin::PushPreviewVerifier {

namespace {

using Kind = VerificationError::Kind;

constexpr qsizetype maxHeaderSize = 4096;
constexpr qsizetype minPreviewSize = 16;
constexpr qsizetype maxPreviewSize = 512;
// Counted in grapheme clusters, so a letter with its combining marks uses up one of the 120.
constexpr int maxBodyCharacters = 120;

// The condition is evaluated before the call, so a test for an empty optional must sit in the same
// && chain as the access it protects.
void require(bool condition, Kind kind)
{
    if (!condition)
        throw VerificationError(kind);
}

qsizetype graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // Each call moves to the end of the next cluster and returns -1 past the last one, so an "e"
    // with a combining accent followed by "x" counts 2.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

std::optional<QByteArray> idBytes(const QString& text)
{
    if (text.size() != 32)
        return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    // fromHex skips characters that are not hex digits, and 31 digits still give 16 bytes.
    // Encoding the bytes again and comparing catches that case; lowering the text first lets
    // upper-case ids pass.
    if (bytes.size() != 16 || bytes.toHex() != text.toLower().toLatin1())
        return std::nullopt;
    return bytes;
}

void checkGroup(const MessageHeader& header, const UserID& userID, const std::optional<PushCacheGroup>& group)
{
    // The group is tested first because a caller may pass none; the rest of the chain then reads
    // it.
    require(group && group->conversationID == header.conversationID.hex(), Kind::untrustedGroup);
    require(group->members.contains(header.senderUserID.hex()) && group->members.contains(userID.hex()),
            Kind::untrustedGroup);
    auto count = [&](Proto::TLVType type) {
        return std::count_if(header.ext.begin(), header.ext.end(),
                             [&](const TLV& item) { return item.type == Proto::rawValue(type); });
    };
    // Exactly one entry of each type is required, so a duplicate is refused and the hash lookup on
    // the next line has an entry to read.
    require(count(Proto::TLVType::groupEpoch) == 1 && count(Proto::TLVType::groupRosterHash) == 1, Kind::untrustedGroup);
    require(header.tlvValue(Proto::TLVType::groupRosterHash)->size() == 32, Kind::untrustedGroup);
    const auto epoch = header.groupEpoch();
    // The epoch must equal the cached one exactly; an older or a newer epoch is refused alike.
    require(epoch && *epoch == group->epoch, Kind::untrustedGroup);
}

} // namespace

const char* VerificationError::what() const noexcept
{
    switch (m_kind) {
    case Kind::invalidEnvelope: return "invalidEnvelope";
    case Kind::untrustedSender: return "untrustedSender";
    case Kind::untrustedGroup: return "untrustedGroup";
    case Kind::invalidSignature: return "invalidSignature";
    case Kind::missingPreview: return "missingPreview";
    case Kind::invalidPreview: break;
    }
    // Reached by invalidPreview, and it also gives the function a return value after the switch.
    return "invalidPreview";
}

VerifiedPushPreview verify(const PushEnvelope& envelope, const crypto::Ed25519PublicKey& senderSigningKey,
                           const crypto::X25519PublicKey& senderAgreementKey, const DeviceCert& senderCertificate,
                           const UserID& userID, const DeviceID& deviceID, std::uint32_t prekeyID,
                           const crypto::X25519PrivateKey& prekey, const std::optional<PushCacheGroup>& group)
{
    // Both limits and exact sizes are tested before parsing. The fixed 32 bytes of the hash also
    // matter for the signature input below, where the hash follows a header of variable length
    // without a separator.
    require(envelope.version == 1 && envelope.header.size() <= maxHeaderSize
                && envelope.wrappedKey.size() == Proto::wrappedKeySize
                && envelope.signature.size() == Proto::signatureSize && envelope.ciphertextHash.size() == 32,
            Kind::invalidEnvelope);
    const MessageHeader header = MessageHeader::parse(envelope.header);
    require(header.messageClass == Proto::MessageClass::persistent && header.flags.contains(Proto::Flags::pushPart),
            Kind::invalidEnvelope);

    // The header decides between group and direct, not the presence of a cached group, which is
    // ignored for a direct message.
    const bool isGroup = header.flags.contains(Proto::Flags::group);
    if (isGroup)
        checkGroup(header, userID, group);
    else
        require(Conversation::directID(header.senderUserID, userID) == header.conversationID, Kind::invalidPreview);

    // The certificate must name the same user and device as the header, and it is verified with
    // the same signing key that checks the envelope signature below.
    require(senderCertificate.userID == header.senderUserID && senderCertificate.deviceID == header.senderDeviceID
                && senderCertificate.verify(senderSigningKey),
            Kind::untrustedSender);

    // The sender signed the header and the SHA-256 of the ciphertext, which stands in for it here.
    QByteArray signedInput = MessageCrypto::label(Proto::DS::envelope).toByteArray() + envelope.header
        + envelope.ciphertextHash;
    require(senderSigningKey.verify(envelope.signature, signedInput), Kind::invalidSignature);

    // An envelope without a preview gets its own kind, so callers can tell it from one whose
    // preview is bad.
    require(envelope.encryptedPreview.has_value(), Kind::missingPreview);
    const QByteArray& sealed = *envelope.encryptedPreview;
    require(sealed.size() >= minPreviewSize && sealed.size() <= maxPreviewSize, Kind::invalidPreview);

    const auto ephemeral = crypto::X25519PublicKey::fromRaw(header.senderEphemeralPub);
    // The whole header, the device id and the prekey id go into the unwrap along with the keys, so
    // they must be the values this envelope was addressed with.
    const auto messageKey = MessageCrypto::unwrap(envelope.wrappedKey, prekey, ephemeral, senderAgreementKey,
                                                  envelope.header, deviceID, prekeyID);
    const QByteArray plaintext = MessageCrypto::openPush(messageKey, envelope.header, sealed);

    const QJsonObject preview = pushjson::parseObject(plaintext);
    const QString senderName = pushjson::requiredString(preview, QStringLiteral("s"));
    const std::optional<QString> groupName = pushjson::optionalString(preview, QStringLiteral("g"));
    const std::optional<QString> body = pushjson::optionalString(preview, QStringLiteral("b"));
    const QString conversation = pushjson::requiredString(preview, QStringLiteral("c"));
    const QString message = pushjson::requiredString(preview, QStringLiteral("m"));
    // The full qint64 range is let through here so that a kind outside 1 to 7 is reported as
    // invalidPreview by the check below.
    const qint64 kind = pushjson::requiredInteger(preview, QStringLiteral("k"), std::numeric_limits<qint64>::min(),
                                                  std::numeric_limits<qint64>::max());

    const auto conversationBytes = idBytes(conversation);
    const auto messageBytes = idBytes(message);
    // Ties the decrypted preview to this header's conversation and message. A missing body passes,
    // one of 120 clusters passes, and one of 121 fails.
    require(conversationBytes && *conversationBytes == header.conversationID.toByteArray() && messageBytes
                && *messageBytes == header.messageID.toByteArray() && kind >= 1 && kind <= 7
                && (!body || graphemeCount(*body) <= maxBodyCharacters),
            Kind::invalidPreview);

    VerifiedPushPreview result;
    result.isGroup = isGroup;
    result.senderName = senderName;
    // A group name sent with a direct message is dropped.
    result.groupName = isGroup ? groupName : std::nullopt;
    result.body = body;
    // The cast loses nothing, since kind is between 1 and 7 by now.
    result.kind = int(kind);
    result.conversationID = header.conversationID;
    result.messageID = header.messageID;
    result.senderUserID = header.senderUserID;
    result.senderDeviceID = header.senderDeviceID;
    return result;
}

} // namespace tessarin::PushPreviewVerifier
