/*
 * Converts group notices to and from the JSON kept as a message's payload, and derives the ids of
 * such messages. Reading is strict: a malformed required field rejects the whole notice instead of
 * yielding a partial one. A message is parsed only if its kind marks it as a notice and it has a
 * payload.
 */
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

#include "TessarinCore/Json/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

#include <array>
#include <limits>

namespace tessarin {

namespace {
// Indexed by the numeric value of Operation, so the order must match that enum; operationFromCode
// casts the position back.
constexpr std::array<const char*, 5> operationCodes{"create", "add", "remove", "rename", "admin"};

std::optional<UserID> userFromHex(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    try {
        return UserID::fromHex(value.toString());
    } catch (const ProtoError&) {
        // A malformed id becomes an empty result, so fromJson can reject it like any other bad
        // field.
        return std::nullopt;
    }
}
} // namespace

QString GroupNotice::code(Operation op) { return QString::fromLatin1(operationCodes[size_t(op)]); }

std::optional<GroupNotice::Operation> GroupNotice::operationFromCode(const QString& code)
{
    for (size_t i = 0; i < operationCodes.size(); ++i) {
        if (code == QLatin1String(operationCodes[i]))
            return Operation(i);
    }
    return std::nullopt;
}

QByteArray GroupNotice::toJson() const
{
    QJsonArray targetList;
    for (const UserID& target : targets)
        targetList.append(target.hex());
    QJsonObject object;
    object.insert(QLatin1String("op"), code(op));
    object.insert(QLatin1String("actor"), actor.hex());
    object.insert(QLatin1String("targets"), targetList);
    if (name)
        object.insert(QLatin1String("name"), *name);
    object.insert(QLatin1String("epoch"), qint64(epoch));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<GroupNotice> GroupNotice::fromJson(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const QJsonValue opValue = object.value(QLatin1String("op"));
    const auto op = opValue.isString() ? operationFromCode(opValue.toString()) : std::nullopt;
    const auto actor = userFromHex(object.value(QLatin1String("actor")));
    const QJsonValue targetsValue = object.value(QLatin1String("targets"));
    std::optional<qint64> epoch;
    try {
        // A missing or unreadable epoch throws and leaves the optional empty, which the check
        // below rejects.
        epoch = JsonReader(object).int64(QStringLiteral("epoch"));
    } catch (const JsonDecodeError&) {
    }
    // The range is checked before the cast to 32 bits: 4294967295 passes, while 4294967296 would
    // otherwise wrap to 0.
    if (!op || !actor || !targetsValue.isArray() || !epoch || *epoch < 0
        || *epoch > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;

    GroupNotice notice{*op, *actor, {}, std::nullopt, std::uint32_t(*epoch)};
    // An empty list is accepted, but one bad target discards the notice.
    for (const QJsonValue& value : targetsValue.toArray()) {
        const auto target = userFromHex(value);
        if (!target)
            return std::nullopt;
        notice.targets.append(*target);
    }
    const QJsonValue name = object.value(QLatin1String("name"));
    // An absent or null name leaves the field empty; any other non-string value is an error.
    if (name.isString())
        notice.name = name.toString();
    else if (!name.isUndefined() && !name.isNull())
        return std::nullopt;
    return notice;
}

MessageID GroupNotice::localMessageID(const ConversationID& conversation, std::uint32_t epoch)
{
    // The id depends only on conversation and epoch, so deriving it again gives the same one;
    // changing this text would change every id.
    const QByteArray text =
        (QStringLiteral("Tessarin.local.groupNotice:") + conversation.hex() + u':' + QString::number(epoch)).toUtf8();
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.constData()),
                       static_cast<unsigned long long>(text.size()));
    // Keeps the leading MessageID::size bytes of the digest, so that size must not exceed the 32
    // bytes SHA-256 yields.
    return MessageID::fromBytes(QByteArrayView(digest.data(), MessageID::size));
}

bool isGroupNotice(const MessageRecord& message) { return message.kind == QLatin1String("groupNotice"); }

std::optional<GroupNotice> groupNotice(const MessageRecord& message)
{
    if (!isGroupNotice(message) || !message.payload)
        return std::nullopt;
    return GroupNotice::fromJson(*message.payload);
}

} // namespace tessarin
