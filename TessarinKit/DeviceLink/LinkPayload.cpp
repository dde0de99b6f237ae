/*
 * Converts the account hand-over to compact JSON and back. Both directions spell out the same key
 * names, so a renamed or added field has to change in both to survive the round trip. The history
 * part is optional: it is written only when set and read only when found.
 */
#include "TessarinKit/DeviceLink/LinkPayload.h"

#include "TessarinCore/Json/JsonReader.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tessarin {

namespace {
// Reads the nested history object. The values fill HistoryRef by position, so their order must
// match the order in which the struct declares its members.
LinkPayload::HistoryRef historyFrom(const JsonReader& json)
{
    return {json.string(QStringLiteral("blobId")),   json.string(QStringLiteral("key")),
            json.string(QStringLiteral("noncePrefix")), json.string(QStringLiteral("sha256")),
            json.int64(QStringLiteral("chunkSize")), json.int64(QStringLiteral("chunks"))};
}
} // namespace

QByteArray LinkPayload::toJson() const
{
    QJsonObject object{{QStringLiteral("userId"), userId},       {QStringLiteral("username"), username},
                       {QStringLiteral("serverURL"), serverURL}, {QStringLiteral("ikSigPriv"), ikSigPriv},
                       {QStringLiteral("ikDhPriv"), ikDhPriv},   {QStringLiteral("adk"), adk}};
    // Without an archive the key is left out altogether rather than written as null or an empty
    // object, and fromJson then leaves history unset.
    if (history) {
        object.insert(QStringLiteral("history"),
                      QJsonObject{{QStringLiteral("blobId"), history->blobId},
                                  {QStringLiteral("key"), history->key},
                                  {QStringLiteral("noncePrefix"), history->noncePrefix},
                                  {QStringLiteral("sha256"), history->sha256},
                                  {QStringLiteral("chunkSize"), history->chunkSize},
                                  {QStringLiteral("chunks"), history->chunks}});
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

LinkPayload LinkPayload::fromJson(const QByteArray& json)
{
    const JsonReader reader = JsonReader::document(json);
    LinkPayload payload;
    payload.userId = reader.string(QStringLiteral("userId"));
    payload.username = reader.string(QStringLiteral("username"));
    payload.serverURL = reader.string(QStringLiteral("serverURL"));
    payload.ikSigPriv = reader.string(QStringLiteral("ikSigPriv"));
    payload.ikDhPriv = reader.string(QStringLiteral("ikDhPriv"));
    payload.adk = reader.string(QStringLiteral("adk"));
    // The six account strings above are read as required values; only this object may be missing.
    if (const std::optional<JsonReader> history = reader.optionalObject(QStringLiteral("history")))
        payload.history = historyFrom(*history);
    return payload;
}

} // namespace tessarin
