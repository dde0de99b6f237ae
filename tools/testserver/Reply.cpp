#include "tools/testserver/Reply.h"

#include <QJsonDocument>

namespace tessarin::testserver {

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

} // namespace tessarin::testserver
