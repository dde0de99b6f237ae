/*
 * Converts a moments epoch key, with any earlier epochs, to JSON and back. The current key and
 * each earlier one have the same three fields, so both directions treat them alike: the current
 * one lies at the top level, the others in the "previous" array.
 */
#include "TessarinKit/Moments/MomentsKeyPayload.h"

#include "TessarinKit/Payload/PayloadJson.h"

#include <QJsonArray>

#include <limits>

namespace tessarin {

namespace pj = payloadjson;

namespace {

// Held as qint64 so that 4294967296 can still be told from a valid epoch before the value is
// narrowed.
constexpr qint64 maxEpoch = std::numeric_limits<quint32>::max();

QJsonObject entryToJson(quint32 epochId, const QString& mek, qint64 validFrom)
{
    // QJsonValue has no constructor for unsigned integers, and qint64 holds every quint32 exactly.
    return QJsonObject{{QStringLiteral("epochId"), qint64(epochId)},
                       {QStringLiteral("mek"), mek},
                       {QStringLiteral("validFrom"), validFrom}};
}

quint32 requiredEpoch(const QJsonObject& object)
{
    const auto epoch = pj::optionalInteger(object, QStringLiteral("epochId"), 0, maxEpoch);
    // An absent epoch is an error, not epoch 0, since 0 is itself within the accepted range.
    if (!epoch)
        throw pj::MalformedError(QStringLiteral("缺少 epochId"));
    return static_cast<quint32>(*epoch);
}

} // namespace

QByteArray MomentsKeyPayload::encoded() const
{
    QJsonObject object = entryToJson(epochId, mek, validFrom);
    // An absent list writes no key while an empty one writes [], so decode can tell the two apart.
    if (previous) {
        QJsonArray array;
        for (const Historical& entry : *previous)
            array.append(entryToJson(entry.epochId, entry.mek, entry.validFrom));
        object.insert(QStringLiteral("previous"), array);
    }
    return pj::write(object);
}

MomentsKeyPayload MomentsKeyPayload::decode(const QByteArray& bytes)
{
    const QJsonObject object = pj::parseObject(bytes);
    MomentsKeyPayload payload;
    payload.epochId = requiredEpoch(object);
    payload.mek = pj::requiredString(object, QStringLiteral("mek"));
    payload.validFrom = pj::requiredInteger(object, QStringLiteral("validFrom"));
    if (const auto array = pj::optionalArray(object, QStringLiteral("previous"))) {
        QList<Historical> entries;
        // One bad entry throws and fails the whole payload; no shortened history is returned.
        for (const QJsonValue& element : *array) {
            const QJsonObject entry = pj::objectElement(element, QStringLiteral("previous"));
            entries.append(Historical{requiredEpoch(entry), pj::requiredString(entry, QStringLiteral("mek")),
                                      pj::requiredInteger(entry, QStringLiteral("validFrom"))});
        }
        payload.previous = entries;
    }
    return payload;
}

} // namespace tessarin
