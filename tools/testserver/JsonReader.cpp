/*
 * Puts a server-side face on the core JSON reader, so that handlers can read a body without
 * handling decode errors themselves. Calls into the core reader that can fail run inside
 * reading(), which catches JsonDecodeError and rethrows it as the ApiError built by badRequest. On
 * top of that, this layer adds the checks for identifiers and for decoded byte lengths.
 */
#include "tools/testserver/JsonReader.h"

#include "tools/testserver/ApiError.h"

namespace tessarin::testserver {

namespace {
using Reason = JsonDecodeError::Reason;

// The one place where the reader's complaints become the server's 400 texts.
ApiError badRequest(const JsonDecodeError& error)
{
    const QString& key = error.key();
    switch (error.reason()) {
    case Reason::notJson:
    case Reason::notObject:
        return ApiError::badRequest(QStringLiteral("body is not a JSON object"));
    case Reason::missingKey:
    case Reason::nullValue:
        return ApiError::badRequest(QStringLiteral("missing key %1").arg(key));
    case Reason::notBase64:
        return ApiError::badRequest(QStringLiteral("%1 is not valid base64").arg(key));
    // The reason alone does not tell which type was expected; the path and detail tests below pick
    // the text.
    case Reason::wrongType:
        break;
    }
    if (error.path() != key) // an element of an array; only identifier lists are read as arrays
        return ApiError::badRequest(QStringLiteral("%1 holds an invalid identifier").arg(key));
    // Compared with the wording the core reader uses for its details. If that wording changes, the
    // error falls through to the integer message at the end.
    if (error.detail() == QLatin1String("a string"))
        return ApiError::badRequest(QStringLiteral("%1 is not a string").arg(key));
    if (error.detail() == QLatin1String("an array"))
        return ApiError::badRequest(QStringLiteral("%1 is not an array").arg(key));
    return ApiError::badRequest(QStringLiteral("%1 is not an integer in range").arg(key));
}

// Plain `auto` returns by value, so the result does not refer into the reader. Exceptions other
// than JsonDecodeError pass through unchanged.
template <typename Read>
auto reading(Read read)
{
    try {
        return read();
    } catch (const JsonDecodeError& error) {
        throw badRequest(error);
    }
}
} // namespace

// Parsing happens in the initializer, so it is wrapped there too; a body that is no JSON object
// throws before the reader exists.
JsonReader::JsonReader(const QByteArray& body)
    : m_reader(reading([&] { return tessarin::JsonReader::document(body); }))
{
}

bool JsonReader::has(const QString& key) const
{
    return m_reader.has(key);
}

QString JsonReader::string(const QString& key) const
{
    return reading([&] { return m_reader.string(key); });
}

// Accepts ASCII digits and letters only and returns nullopt instead of throwing, leaving the error
// to the caller. Lower-casing makes two spellings of one id equal as map keys.
std::optional<QString> JsonReader::parseId(const QString& text)
{
    if (text.size() != 32)
        return std::nullopt;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    }
    return text.toLower();
}

QString JsonReader::id(const QString& key) const
{
    const auto parsed = parseId(string(key));
    if (!parsed)
        throw ApiError::badRequest(QStringLiteral("%1 is not a 32-character hex identifier").arg(key));
    return *parsed;
}

// One bad element rejects the whole list. Order and duplicates are kept, so callers that need
// distinct ids must filter them.
QStringList JsonReader::ids(const QString& key) const
{
    QStringList result;
    for (const QString& text : reading([&] { return m_reader.stringArray(key); })) {
        const auto parsed = parseId(text);
        if (!parsed)
            throw ApiError::badRequest(QStringLiteral("%1 holds an invalid identifier").arg(key));
        result.append(*parsed);
    }
    return result;
}

// The length counts decoded bytes, not characters: 32 bytes arrive as 44 characters of base64.
QByteArray JsonReader::bytes(const QString& key, qsizetype length) const
{
    const QByteArray decoded = reading([&] { return m_reader.bytes(key); });
    if (length >= 0 && decoded.size() != length)
        throw ApiError::badRequest(QStringLiteral("%1 must hold %2 bytes").arg(key).arg(length));
    return decoded;
}

qint64 JsonReader::integer(const QString& key, qint64 min, qint64 max) const
{
    return reading([&] { return m_reader.integer(key, min, max); });
}

} // namespace tessarin::testserver
