/*
 * Turns a message payload into one JSON object and back, and answers questions about its kind. The
 * kind travels as a string under "t", looked up in one table for both directions; the other fields
 * are optional keys beside it and are handled the same way for every kind. Attachments, thumbnails
 * and candidates go through paired helpers, which must agree on their key names. decode turns the
 * JSON layer's MalformedError into a DecodeError. The later methods derive the preview, the stored
 * text, the control flag and the push number from the kind.
 */
#include "TessarinKit/Payload/MessagePayload.h"

#include "TessarinKit/Payload/PayloadJson.h"
#include "TessarinKit/Vault/AttachmentVault.h"

#include <QJsonArray>
#include <QJsonObject>

#include <array>
#include <limits>

namespace tessarin {

namespace pj = payloadjson;

namespace {

using Kind = MessagePayload::Kind;

// These strings are the transmitted form: changing one makes payloads written with the old name
// undecodable. A kind missing here would be encoded with an empty "t" and its name refused on
// decoding. The array length must grow with each new entry.
constexpr std::array<std::pair<Kind, const char*>, 21> kindNames{{
    {Kind::text, "text"},
    {Kind::image, "image"},
    {Kind::file, "file"},
    {Kind::voice, "voice"},
    {Kind::recall, "recall"},
    {Kind::receipt, "receipt"},
    {Kind::typing, "typing"},
    {Kind::groupMeta, "groupMeta"},
    {Kind::momentsKey, "momentsKey"},
    {Kind::momentsKeyRequest, "momentsKeyRequest"},
    {Kind::momentsKeyShare, "momentsKeyShare"},
    {Kind::profile, "profile"},
    {Kind::syncBump, "syncBump"},
    {Kind::deviceAdded, "deviceAdded"},
    {Kind::callInvite, "callInvite"},
    {Kind::callAnswer, "callAnswer"},
    {Kind::callHangup, "callHangup"},
    {Kind::callRinging, "callRinging"},
    {Kind::callCandidates, "callCandidates"},
    {Kind::callNegotiate, "callNegotiate"},
    {Kind::callLog, "callLog"},
}};

// The blob fields shared by attachments and thumbnails.
template <typename Blob>
void putBlobFields(QJsonObject& object, const Blob& blob)
{
    // A template because attachments and thumbnails are separate types with equally named members.
    // readBlobFields must use the same keys.
    object.insert(QStringLiteral("blobId"), blob.blobId);
    object.insert(QStringLiteral("key"), blob.key);
    object.insert(QStringLiteral("noncePrefix"), blob.noncePrefix);
    object.insert(QStringLiteral("sha256"), blob.sha256);
    object.insert(QStringLiteral("size"), blob.size);
    object.insert(QStringLiteral("chunkSize"), blob.chunkSize);
    object.insert(QStringLiteral("chunks"), blob.chunks);
    pj::putOptional(object, QStringLiteral("w"), blob.w);
    pj::putOptional(object, QStringLiteral("h"), blob.h);
}

// Counterpart of putBlobFields: the first seven fields must be present, while the dimensions may
// be missing and then stay unset.
template <typename Blob>
void readBlobFields(const QJsonObject& object, Blob& blob)
{
    blob.blobId = pj::requiredString(object, QStringLiteral("blobId"));
    blob.key = pj::requiredString(object, QStringLiteral("key"));
    blob.noncePrefix = pj::requiredString(object, QStringLiteral("noncePrefix"));
    blob.sha256 = pj::requiredString(object, QStringLiteral("sha256"));
    blob.size = pj::requiredInteger(object, QStringLiteral("size"));
    blob.chunkSize = pj::requiredInteger(object, QStringLiteral("chunkSize"));
    blob.chunks = pj::requiredInteger(object, QStringLiteral("chunks"));
    blob.w = pj::optionalInteger(object, QStringLiteral("w"));
    blob.h = pj::optionalInteger(object, QStringLiteral("h"));
}

QJsonObject thumbToJson(const MessagePayload::Thumb& thumb)
{
    QJsonObject object;
    putBlobFields(object, thumb);
    return object;
}

// A thumbnail has the blob fields only, so it cannot carry a name, a type or a thumbnail of its
// own.
MessagePayload::Thumb thumbFromJson(const QJsonObject& object)
{
    MessagePayload::Thumb thumb;
    readBlobFields(object, thumb);
    return thumb;
}

QJsonObject attachmentToJson(const MessagePayload::Attachment& attachment)
{
    QJsonObject object;
    putBlobFields(object, attachment);
    pj::putOptional(object, QStringLiteral("mime"), attachment.mime);
    pj::putOptional(object, QStringLiteral("name"), attachment.name);
    pj::putOptional(object, QStringLiteral("durMs"), attachment.durMs);
    pj::putOptional(object, QStringLiteral("waveform"), attachment.waveform);
    // The thumbnail is a nested object, so its "blobId" and "key" do not collide with those of the
    // attachment.
    if (attachment.thumb)
        object.insert(QStringLiteral("thumb"), thumbToJson(*attachment.thumb));
    return object;
}

MessagePayload::Attachment attachmentFromJson(const QJsonObject& object)
{
    MessagePayload::Attachment attachment;
    readBlobFields(object, attachment);
    attachment.mime = pj::optionalString(object, QStringLiteral("mime"));
    attachment.name = pj::optionalString(object, QStringLiteral("name"));
    attachment.durMs = pj::optionalInteger(object, QStringLiteral("durMs"));
    attachment.waveform = pj::optionalString(object, QStringLiteral("waveform"));
    // A missing thumbnail is fine, but one that is present must be complete: a missing blob field
    // in it fails the whole attachment.
    if (auto thumb = pj::optionalObject(object, QStringLiteral("thumb")))
        attachment.thumb = thumbFromJson(*thumb);
    return attachment;
}

// Reads an optional array of objects, passing each through `convert`. An absent key gives nullopt
// and an empty array an empty list, a difference that encode keeps. An exception from any element
// abandons the whole list.
template <typename T, typename Convert>
std::optional<QList<T>> readObjectList(const QJsonObject& object, const QString& key, Convert convert)
{
    const auto array = pj::optionalArray(object, key);
    if (!array)
        return std::nullopt;
    QList<T> list;
    list.reserve(array->size());
    for (const QJsonValue& element : *array)
        list.append(convert(pj::objectElement(element, key)));
    return list;
}

} // namespace

// Public entry to the helper that encode uses, so an attachment has the same form alone and inside
// a message.
QJsonObject MessagePayload::Attachment::toJson() const
{
    return attachmentToJson(*this);
}

// Called directly, this lets payloadjson::MalformedError through; only MessagePayload::decode
// converts it to a DecodeError.
MessagePayload::Attachment MessagePayload::Attachment::fromJson(const QJsonObject& object)
{
    return attachmentFromJson(object);
}

QString MessagePayload::rawValue(Kind kind)
{
    for (const auto& [candidate, raw] : kindNames) {
        if (candidate == kind)
            return QString::fromLatin1(raw);
    }
    // Reached only for a kind without a table entry.
    return {};
}

std::optional<MessagePayload::Kind> MessagePayload::kindFromRawValue(const QString& raw)
{
    for (const auto& [kind, name] : kindNames) {
        // The match is exact and case-sensitive: "Text" is not "text".
        if (raw == QLatin1String(name))
            return kind;
    }
    // An unknown name is an ordinary result here; decode is what makes it an error, keeping the
    // name for the caller.
    return std::nullopt;
}

// m_utf8 is made from the member because the parameter has been moved from. m_description must
// therefore be declared before m_utf8 in the class.
MessagePayload::DecodeError::DecodeError(Kind kind, QString rawKind, QString description)
    : m_kind(kind)
    , m_rawKind(std::move(rawKind))
    , m_description(std::move(description))
    , m_utf8(m_description.toUtf8())
{
}

MessagePayload::DecodeError MessagePayload::DecodeError::unknownKind(const QString& rawKind)
{
    // Inside DecodeError, Kind means the error's own enumeration, not the message kind.
    return DecodeError(Kind::unknownKind, rawKind, QStringLiteral("未知载荷类型: %1").arg(rawKind));
}

MessagePayload::DecodeError MessagePayload::DecodeError::malformed(const QString& description)
{
    return DecodeError(Kind::malformed, QString(), description);
}

QByteArray MessagePayload::encode() const
{
    QJsonObject object;
    // Written whatever the other fields hold, since decode refuses an object without it.
    object.insert(QStringLiteral("t"), rawValue(t));
    pj::putOptional(object, QStringLiteral("b"), b);
    // The quote is nested, so its "mid" stays apart from the top-level keys.
    if (quote) {
        QJsonObject q;
        q.insert(QStringLiteral("mid"), quote->mid);
        q.insert(QStringLiteral("senderUid"), quote->senderUid);
        q.insert(QStringLiteral("preview"), quote->preview);
        object.insert(QStringLiteral("quote"), q);
    }
    pj::putOptional(object, QStringLiteral("mentions"), mentions);
    // A list that is set but empty is written as [], so it is still set after decoding; an unset
    // one leaves no key.
    if (att) {
        QJsonArray array;
        for (const Attachment& attachment : *att)
            array.append(attachmentToJson(attachment));
        object.insert(QStringLiteral("att"), array);
    }
    pj::putOptional(object, QStringLiteral("target"), target);
    pj::putOptional(object, QStringLiteral("upTo"), upTo);
    pj::putOptional(object, QStringLiteral("name"), name);
    // Widened because QJsonValue has no constructor for unsigned integers; qint64 holds every
    // 32-bit epoch exactly.
    if (epochId)
        object.insert(QStringLiteral("epochId"), static_cast<qint64>(*epochId));
    pj::putOptional(object, QStringLiteral("mek"), mek);
    pj::putOptional(object, QStringLiteral("active"), active);
    pj::putOptional(object, QStringLiteral("seq"), seq);
    pj::putOptional(object, QStringLiteral("viewedBlobs"), viewedBlobs);
    pj::putOptional(object, QStringLiteral("requestViewed"), requestViewed);
    pj::putOptional(object, QStringLiteral("callId"), callId);
    pj::putOptional(object, QStringLiteral("sdp"), sdp);
    // Candidates are written as they are, without the limits that CallCandidate::sanitized
    // applies.
    if (cands) {
        QJsonArray array;
        for (const CallCandidate& candidate : *cands)
            array.append(candidate.toJson());
        object.insert(QStringLiteral("cands"), array);
    }
    pj::putOptional(object, QStringLiteral("sdpType"), sdpType);
    pj::putOptional(object, QStringLiteral("expiresAt"), expiresAt);
    pj::putOptional(object, QStringLiteral("reason"), reason);
    pj::putOptional(object, QStringLiteral("toDevice"), toDevice);
    pj::putOptional(object, QStringLiteral("outcome"), outcome);
    pj::putOptional(object, QStringLiteral("durationSec"), durationSec);
    return pj::write(object);
}

// Checks the form of the fields, not whether they suit the kind: a "text" payload without "b"
// decodes, with b unset. Code that uses the result must test the optionals its kind needs.
MessagePayload MessagePayload::decode(const QByteArray& bytes)
{
    try {
        const QJsonObject object = pj::parseObject(bytes);
        const QString rawKind = pj::requiredString(object, QStringLiteral("t"));
        // The kind is settled before other fields are read, so a payload of an unknown kind is
        // reported as unknownKind even if its remaining fields would not parse.
        const auto kind = kindFromRawValue(rawKind);
        if (!kind)
            throw DecodeError::unknownKind(rawKind);

        MessagePayload payload;
        payload.t = *kind;
        payload.b = pj::optionalString(object, QStringLiteral("b"));
        // The quote as a whole may be missing, but once present it needs all three strings;
        // otherwise the entire payload is malformed.
        if (auto q = pj::optionalObject(object, QStringLiteral("quote"))) {
            payload.quote = Quote{pj::requiredString(*q, QStringLiteral("mid")),
                                  pj::requiredString(*q, QStringLiteral("senderUid")),
                                  pj::requiredString(*q, QStringLiteral("preview"))};
        }
        payload.mentions = pj::optionalStringList(object, QStringLiteral("mentions"));
        payload.att = readObjectList<Attachment>(object, QStringLiteral("att"), attachmentFromJson);
        payload.target = pj::optionalString(object, QStringLiteral("target"));
        payload.upTo = pj::optionalString(object, QStringLiteral("upTo"));
        payload.name = pj::optionalString(object, QStringLiteral("name"));
        // The range given here, 0 to 4294967295, is what makes the narrowing cast below lossless.
        if (auto epoch = pj::optionalInteger(object, QStringLiteral("epochId"), 0,
                                             std::numeric_limits<quint32>::max()))
            payload.epochId = static_cast<quint32>(*epoch);
        payload.mek = pj::optionalString(object, QStringLiteral("mek"));
        payload.active = pj::optionalBool(object, QStringLiteral("active"));
        payload.seq = pj::optionalInteger(object, QStringLiteral("seq"));
        payload.viewedBlobs = pj::optionalStringList(object, QStringLiteral("viewedBlobs"));
        payload.requestViewed = pj::optionalBool(object, QStringLiteral("requestViewed"));
        payload.callId = pj::optionalString(object, QStringLiteral("callId"));
        payload.sdp = pj::optionalString(object, QStringLiteral("sdp"));
        // The list is taken as received. The count and content limits apply only when the user of
        // the payload calls CallCandidate::sanitized.
        payload.cands = readObjectList<CallCandidate>(object, QStringLiteral("cands"), CallCandidate::fromJson);
        payload.sdpType = pj::optionalString(object, QStringLiteral("sdpType"));
        payload.expiresAt = pj::optionalInteger(object, QStringLiteral("expiresAt"));
        payload.reason = pj::optionalString(object, QStringLiteral("reason"));
        payload.toDevice = pj::optionalString(object, QStringLiteral("toDevice"));
        payload.outcome = pj::optionalString(object, QStringLiteral("outcome"));
        payload.durationSec = pj::optionalInteger(object, QStringLiteral("durationSec"));
        return payload;
    } catch (const pj::MalformedError& error) {
        // Only the description is carried over, so callers of decode need not know the JSON
        // layer's exception type.
        throw DecodeError::malformed(error.description());
    }
}

MessagePayload MessagePayload::text(const QString& body, const std::optional<Quote>& quote,
                                    const std::optional<QStringList>& mentions)
{
    MessagePayload payload;
    payload.t = Kind::text;
    payload.b = body;
    // An unset quote or mentions stays unset, so the encoded message does not gain an empty value
    // for it.
    payload.quote = quote;
    payload.mentions = mentions;
    return payload;
}

MessagePayload MessagePayload::recall(const MessageID& target)
{
    MessagePayload payload;
    payload.t = Kind::recall;
    // The recalled message is named by its hex id, the text form in which `target` travels.
    payload.target = target.hex();
    return payload;
}

// The one-line text for a conversation list. nullopt means the kind has nothing to show, which
// holds for receipts, typing and call signalling, among others.
std::optional<QString> MessagePayload::previewText() const
{
    switch (t) {
    case Kind::text:
        // Still nullopt if the message came without a body, as decode allows that.
        return b;
    case Kind::image:
        return QStringLiteral("[图片]");
    case Kind::file: {
        QString fileName;
        // Shown in the conversation list as the file card shows the name.
        if (att && !att->isEmpty() && att->first().name)
            fileName = AttachmentVault::withoutDirectionControls(*att->first().name);
        // Without an attachment or a name, only the label and its trailing space remain. Further
        // attachments are not mentioned.
        return QStringLiteral("[文件] ") + fileName;
    }
    case Kind::voice:
        return QStringLiteral("[语音]");
    case Kind::recall:
        return QStringLiteral("撤回了一条消息");
    case Kind::groupMeta:
        return QStringLiteral("群资料已更新");
    case Kind::deviceAdded:
        return QStringLiteral("添加了新设备");
    case Kind::callLog:
        return QStringLiteral("[语音通话]");
    default:
        return std::nullopt;
    }
}

// The text kept with the message: the body, or the first attachment's name for a file. Unlike in
// previewText, the name is returned as sent, with direction controls still in it, so it has to be
// filtered before display.
std::optional<QString> MessagePayload::storedBody() const
{
    if (t == Kind::text)
        return b;
    if (t == Kind::file && att && !att->isEmpty())
        return att->first().name;
    return std::nullopt;
}

bool MessagePayload::isControl() const
{
    // Lists the kinds that are not control messages, so a newly added kind counts as control until
    // it is named here. recall and groupMeta have a preview text and are control messages all the
    // same.
    switch (t) {
    case Kind::text:
    case Kind::image:
    case Kind::file:
    case Kind::voice:
    case Kind::deviceAdded:
    case Kind::callLog:
        return false;
    default:
        return true;
    }
}

bool MessagePayload::isViewedStateReceipt() const
{
    // Presence decides, not the value: a receipt with requestViewed set to false still qualifies,
    // while one with neither field is an ordinary receipt.
    return t == Kind::receipt && (viewedBlobs.has_value() || requestViewed.has_value());
}

// Maps the kind to the number used for a push. Text has no case of its own and shares 1 with all
// remaining kinds, so 1 cannot be turned back into a kind.
int MessagePayload::pushKind() const
{
    switch (t) {
    case Kind::image: return 2;
    case Kind::file: return 3;
    case Kind::voice: return 4;
    case Kind::callLog: return 6;
    case Kind::callInvite: return 7;
    default: return 1;
    }
}

} // namespace tessarin
