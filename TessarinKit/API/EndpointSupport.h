#pragma once

// Shared by the endpoint files: decoding answers into records and writing id lists.

#include "TessarinKit/API/APIError.h"
#include "TessarinCore/Json/JsonReader.h"

#include <QJsonArray>

namespace tessarin::api {

// Decodes a whole answer; a failure becomes `decoding` with the request path, ": " and why.
template <typename Read>
auto decodeResponse(const QString& path, const QByteArray& body, Read read) -> decltype(read(JsonReader::document(body)))
{
    try {
        return read(JsonReader::document(body));
    } catch (const JsonDecodeError& error) {
        throw APIClient::APIError::decoding(path + QStringLiteral(": ") + error.description());
    }
}

template <typename Tag>
QJsonArray hexArray(const QList<TypedID<Tag>>& ids)
{
    QJsonArray out;
    for (const TypedID<Tag>& id : ids)
        out.append(id.hex());
    return out;
}

} // namespace tessarin::api
