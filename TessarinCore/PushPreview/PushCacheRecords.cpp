/*
 * Builds the push-preview cache records from typed ids and converts them to and from JSON. make()
 * turns ids into hex text, toJson() writes sets as arrays and key material as Base64, and
 * fromJson() reads the same keys back through the pushjson helpers. Optional fields that are unset
 * are left out of the object instead of being written as null. Key names and policy texts are
 * spelled out in both directions, so a change to one side needs the same change on the other.
 */
#include "TessarinCore/PushPreview/PushCacheRecords.h"
#include "TessarinCore/Identifiers/Base64.h"

#include "TessarinCore/PushPreview/PushJson.h"

#include <QJsonArray>

#include <algorithm>
#include <limits>

namespace tessarin {

namespace {
// The upper bound given to requiredInteger, so that the casts to std::uint32_t below lose nothing:
// 4294967295 is accepted, while 4294967296 would otherwise wrap to 0.
constexpr qint64 maxUInt32 = std::numeric_limits<std::uint32_t>::max();

// The counterpart of the comparisons in PushCacheAccount::fromJson; a new policy needs an entry in
// both.
QString policyText(PushCacheAccount::PreviewPolicy policy)
{
    switch (policy) {
    case PushCacheAccount::PreviewPolicy::full:
        return QStringLiteral("full");
    case PushCacheAccount::PreviewPolicy::names:
        return QStringLiteral("names");
    case PushCacheAccount::PreviewPolicy::hidden:
        return QStringLiteral("hidden");
    }
    return {};
}

// A QSet has no defined order, so equal sets may produce arrays in different orders. The records
// read them back into sets, where order does not matter; comparing the JSON text would not be
// reliable.
QJsonArray stringArray(const QSet<QString>& values)
{
    QJsonArray array;
    for (const QString& value : values)
        array.append(value);
    return array;
}
} // namespace

PushCacheAccount PushCacheAccount::make(const UserID& user, const DeviceID& device,
                                        const QList<std::uint32_t>& prekeyIDs, const QString& keychainService,
                                        bool enabled, PreviewPolicy previewPolicy, const std::optional<QString>& sound,
                                        const QSet<QString>& mutedConversations,
                                        const std::optional<QMap<QString, QString>>& conversationNames)
{
    PushCacheAccount account;
    account.userID = user.hex();
    account.deviceID = device.hex();
    // max_element returns the end iterator for an empty list, which must not be dereferenced,
    // hence the test first. The ids 3, 9, 5 give 9, whatever their order.
    account.prekeyID = prekeyIDs.isEmpty() ? 0 : *std::max_element(prekeyIDs.begin(), prekeyIDs.end());
    account.retainedPrekeyIDs = prekeyIDs;
    account.keychainService = keychainService;
    account.enabled = enabled;
    account.previewPolicy = previewPolicy;
    account.sound = sound;
    account.mutedConversations = mutedConversations;
    account.conversationNames = conversationNames;
    return account;
}

QJsonObject PushCacheAccount::toJson() const
{
    QJsonArray retained;
    // QJsonValue has no constructor for unsigned integers and the conversion would be ambiguous;
    // qint64 holds the full range of an id.
    for (std::uint32_t id : retainedPrekeyIDs)
        retained.append(static_cast<qint64>(id));
    QJsonObject object{
        {QStringLiteral("userID"), userID},
        {QStringLiteral("deviceID"), deviceID},
        {QStringLiteral("prekeyID"), static_cast<qint64>(prekeyID)},
        {QStringLiteral("retainedPrekeyIDs"), retained},
        {QStringLiteral("keychainService"), keychainService},
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("previewPolicy"), policyText(previewPolicy)},
        {QStringLiteral("mutedConversations"), stringArray(mutedConversations)},
    };
    if (sound)
        object.insert(QStringLiteral("sound"), *sound);
    // A map that is set but empty is written as an empty object, which keeps it distinct from an
    // unset one when read back.
    if (conversationNames) {
        QJsonObject names;
        for (auto it = conversationNames->begin(); it != conversationNames->end(); ++it)
            names.insert(it.key(), it.value());
        object.insert(QStringLiteral("conversationNames"), names);
    }
    return object;
}

PushCacheAccount PushCacheAccount::fromJson(const QJsonObject& object)
{
    using namespace pushjson;
    PushCacheAccount account;
    account.userID = requiredString(object, QStringLiteral("userID"));
    account.deviceID = requiredString(object, QStringLiteral("deviceID"));
    account.prekeyID = static_cast<std::uint32_t>(requiredInteger(object, QStringLiteral("prekeyID"), 0, maxUInt32));
    if (const auto retained = optionalIntegerArray(object, QStringLiteral("retainedPrekeyIDs"), 0, maxUInt32)) {
        for (qint64 id : *retained)
            account.retainedPrekeyIDs.append(static_cast<std::uint32_t>(id));
    } else {
        // Without a stored list, the current prekey alone counts as retained: prekeyID 9 gives
        // {9}. This relies on prekeyID having been read already.
        account.retainedPrekeyIDs = {account.prekeyID};
    }
    account.keychainService = requiredString(object, QStringLiteral("keychainService"));
    account.enabled = requiredBool(object, QStringLiteral("enabled"));
    const QString policy = requiredString(object, QStringLiteral("previewPolicy"));
    // The match is exact, including case. An unknown text has to throw, because the field starts
    // out as full and skipping the assignment would silently select that policy.
    if (policy == QLatin1String("full"))
        account.previewPolicy = PreviewPolicy::full;
    else if (policy == QLatin1String("names"))
        account.previewPolicy = PreviewPolicy::names;
    else if (policy == QLatin1String("hidden"))
        account.previewPolicy = PreviewPolicy::hidden;
    else
        throw DecodingError(QStringLiteral("unknown previewPolicy \"%1\"").arg(policy));
    account.sound = optionalString(object, QStringLiteral("sound"));
    const QStringList muted = requiredStringArray(object, QStringLiteral("mutedConversations"));
    // Repeated entries collapse into one.
    account.mutedConversations = QSet<QString>(muted.begin(), muted.end());
    // A missing key and an explicit null both leave the names unset. The contains() test is needed
    // because value() returns Undefined for a missing key, for which isNull() is false; it would
    // then fail the object check below.
    if (object.contains(QStringLiteral("conversationNames"))
        && !object.value(QStringLiteral("conversationNames")).isNull()) {
        const QJsonValue value = object.value(QStringLiteral("conversationNames"));
        if (!value.isObject())
            throw DecodingError(QStringLiteral("key \"conversationNames\" has the wrong type"));
        QMap<QString, QString> names;
        const QJsonObject namesObject = value.toObject();
        for (auto it = namesObject.begin(); it != namesObject.end(); ++it) {
            // One value of another type rejects the whole record; toString() alone would turn it
            // into an empty name.
            if (!it.value().isString())
                throw DecodingError(QStringLiteral("key \"conversationNames\" has the wrong type"));
            names.insert(it.key(), it.value().toString());
        }
        account.conversationNames = names;
    }
    return account;
}

QJsonObject PushCacheSender::toJson() const
{
    // JSON strings cannot carry arbitrary bytes, so the keys and the certificate are written as
    // Base64.
    QJsonObject object{
        {QStringLiteral("signingKey"), base64::encode(signingKey)},
        {QStringLiteral("agreementKey"), base64::encode(agreementKey)},
        {QStringLiteral("certificate"), base64::encode(certificate)},
    };
    if (displayName)
        object.insert(QStringLiteral("displayName"), *displayName);
    return object;
}

PushCacheSender PushCacheSender::fromJson(const QJsonObject& object)
{
    using namespace pushjson;
    // The values follow the declaration order of the struct's members. The first three share one
    // type, so a swapped pair would still compile. Braced values are evaluated from left to right,
    // so signingKey is the first to be checked.
    return PushCacheSender{requiredBytes(object, QStringLiteral("signingKey")),
                           requiredBytes(object, QStringLiteral("agreementKey")),
                           requiredBytes(object, QStringLiteral("certificate")),
                           optionalString(object, QStringLiteral("displayName"))};
}

PushCacheGroup PushCacheGroup::make(const ConversationID& conversation, std::uint32_t epoch,
                                    const QSet<UserID>& members)
{
    PushCacheGroup group;
    group.conversationID = conversation.hex();
    group.epoch = epoch;
    // Members are held as hex text, so a lookup in the set has to use the hex form of a user id.
    for (const UserID& member : members)
        group.members.insert(member.hex());
    return group;
}

QJsonObject PushCacheGroup::toJson() const
{
    return QJsonObject{
        {QStringLiteral("conversationID"), conversationID},
        {QStringLiteral("epoch"), static_cast<qint64>(epoch)},
        {QStringLiteral("members"), stringArray(members)},
    };
}

PushCacheGroup PushCacheGroup::fromJson(const QJsonObject& object)
{
    using namespace pushjson;
    PushCacheGroup group;
    group.conversationID = requiredString(object, QStringLiteral("conversationID"));
    // The same bounds as for prekey ids, which make the narrowing cast exact.
    group.epoch = static_cast<std::uint32_t>(requiredInteger(object, QStringLiteral("epoch"), 0, maxUInt32));
    const QStringList members = requiredStringArray(object, QStringLiteral("members"));
    group.members = QSet<QString>(members.begin(), members.end());
    return group;
}

} // namespace tessarin
