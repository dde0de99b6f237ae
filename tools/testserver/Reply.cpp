/*
 * Builds the answers the handlers return and turns one into raw HTTP text. Errors go through the
 * same JSON builder as normal answers, so each carries an "error" object with a code and a
 * message.
 */
#include "tools/testserver/Reply.h"

#include <QJsonDocument>

namespace tessarin::testserver {

namespace {

// A status without its own case is sent as "Error"; clients act on the number, the phrase is only
// for reading.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return QByteArrayLiteral("OK");
    case 204: return QByteArrayLiteral("No Content");
    case 401: return QByteArrayLiteral("Unauthorized");
    case 426: return QByteArrayLiteral("Upgrade Required");
    case 503: return QByteArrayLiteral("Service Unavailable");
    default: return QByteArrayLiteral("Error");
    }
}

} // namespace

Reply Reply::json(const QJsonObject& object, int status)
{
    return {status, QByteArrayLiteral("application/json"), QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

Reply Reply::bytes(QByteArray data, QByteArray contentType)
{
    return {200, std::move(contentType), std::move(data)};
}

Reply Reply::noContent()
{
    return {204, {}, {}};
}

Reply Reply::error(int status, const QString& code, const QString& message)
{
    return json({{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}},
                status);
}

QByteArray Reply::closingResponse() const
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    // An answer from noContent() has no type, so the header is left out rather than sent empty.
    if (!contentType.isEmpty())
        response += "Content-Type: " + contentType + "\r\n";
    // The length counts bytes, not characters, and the blank line after it ends the headers.
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    response += body;
    return response;
}

} // namespace tessarin::testserver
