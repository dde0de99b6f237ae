/*
 * Compares and reads favorite pins by parsing them as JSON, with an empty optional standing for a
 * top-level array.
 */
#include "TessarinStorage/Social/FavoritePin.h"

#include "TessarinCore/Protocol/ProtoError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <utility>

namespace tessarin {

namespace {

// An object, or nothing for a top-level array; throws for anything that is not JSON.
std::optional<QJsonObject> parse(const QByteArray& pin)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(pin, &error);
    if (error.error != QJsonParseError::NoError)
        throw FavoritePin::ParseError(error.errorString());
    if (document.isObject())
        return document.object();
    return std::nullopt;
}

} // namespace

// The text is also kept as a std::string so that the pointer from what() stays valid as long as
// the exception.
FavoritePin::ParseError::ParseError(QString description)
    : m_description(std::move(description)), m_what(m_description.toStdString())
{
}

bool FavoritePin::sameCopy(const std::optional<QByteArray>& stored, const std::optional<QByteArray>& incoming)
{
    if (!incoming)
        return !stored;
    // Tested before any parsing, so equal bytes match even when they are not JSON.
    if (stored && *stored == *incoming)
        return true;
    // Parsed before `stored` is looked at, so a malformed incoming pin throws even when nothing is
    // stored.
    const auto incomingObject = parse(*incoming);
    if (!stored)
        return false;
    std::optional<QJsonObject> storedObject;
    try {
        storedObject = parse(*stored);
    } catch (const ParseError&) {
        return false;
    }
    // {"a":1,"b":2} equals {"b":2,"a":1}; two arrays are both empty optionals and so equal,
    // whatever they contain.
    return storedObject == incomingObject;
}

std::optional<BlobID> FavoritePin::copyBlobID(const QByteArray& pin)
{
    const auto object = parse(pin);
    if (!object)
        return std::nullopt;
    const QJsonValue blobID = object->value(QLatin1String("blobId"));
    if (!blobID.isString())
        return std::nullopt;
    try {
        return BlobID::fromHex(blobID.toString());
    } catch (const ProtoError&) {
        // A text that is not a valid identifier counts as having no blob.
        return std::nullopt;
    }
}

} // namespace tessarin
