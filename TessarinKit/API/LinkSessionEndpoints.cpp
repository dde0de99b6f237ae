// The link-session mailbox: the new device has no token yet, so only posting needs one.
#include "TessarinKit/API/APIClient.h"

#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/EndpointSupport.h"

namespace tessarin {

namespace {
QString sessionPath(const SyncItemID& session)
{
    return QStringLiteral("/v1/link/sessions/") + session.hex();
}
} // namespace

// The new device calls this without a token. The expiresIn number is returned as the server sent
// it, with no range check.
QCoro::Task<qint64> APIClient::createLinkSession(SyncItemID session)
{
    const QString path = QStringLiteral("/v1/link/sessions");
    const QJsonObject body{{QStringLiteral("sessionId"), session.hex()}};
    const Response response = co_await send(QStringLiteral("POST"), path, body, {}, false);
    co_return api::decodeResponse(path, response.body,
                                  [](const JsonReader& json) { return json.int64(QStringLiteral("expiresIn")); });
}

QCoro::Task<void> APIClient::postLinkBlob(SyncItemID session, QByteArray blob)
{
    const QJsonObject body{{QStringLiteral("blob"), base64::encode(blob)}};
    // Posting sends the token, unlike creating the session and fetching from it.
    co_await send(QStringLiteral("POST"), sessionPath(session), body, {}, true);
}

QCoro::Task<std::optional<QByteArray>> APIClient::fetchLinkBlob(SyncItemID session)
{
    const Response response = co_await send(QStringLiteral("GET"), sessionPath(session), std::nullopt, {}, false);
    // This test must come before parsing, since an empty body is not a JSON object and would be
    // reported as a decoding error.
    if (response.body.isEmpty())
        co_return std::nullopt; // the other device has not posted yet
    try {
        co_return JsonReader::document(response.body).bytes(QStringLiteral("blob"));
    } catch (const JsonDecodeError&) {
        // A missing blob key, a value that is not a string and bad base64 all end in this one
        // error. Failures of the request itself are raised before the try and pass through
        // unchanged.
        throw APIError::decoding(QStringLiteral("link blob 不是合法 base64"));
    }
}

} // namespace tessarin
