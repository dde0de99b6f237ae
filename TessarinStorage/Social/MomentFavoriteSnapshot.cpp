/*
 * Converts a favorite's snapshot, its link and its media items to JSON bytes and back. Writing
 * goes from the inside out: the link and each media item make their own JSON, which the snapshot
 * inserts as raw text. Reading goes through one wrapper that opens the document, runs the reader
 * function for the wanted type and turns the JSON reader's errors into DecodingError. The same
 * link and media functions serve both a standalone text and the parts of a whole snapshot, so both
 * paths apply the same checks.
 */
#include "TessarinStorage/Social/MomentFavoriteSnapshot.h"

#include "TessarinCore/Json/CompactJsonWriter.h"
#include "TessarinCore/Json/JsonReader.h"

#include <utility>

namespace tessarin {

namespace {

using Reason = JsonDecodeError::Reason;

// For values that have the right JSON type but an unusable content. The exception is not a
// JsonDecodeError, so it passes through the catch in decoding() unchanged.
[[noreturn]] void fail(const QString& what)
{
    throw MomentFavoriteSnapshot::DecodingError(what);
}

MomentFavoriteSnapshot::Link linkFromObject(const JsonReader& json)
{
    // Strict mode refuses malformed text that tolerant parsing would repair, so a bad link fails
    // here instead of being silently altered.
    const QString urlText = json.string(QStringLiteral("url"));
    const QUrl url(urlText, QUrl::StrictMode);
    if (urlText.isEmpty() || !url.isValid())
        fail(QStringLiteral("the link is not a URL"));
    return {url, json.optionalString(QStringLiteral("title")), json.optionalString(QStringLiteral("summary"))};
}

MomentFavoriteSnapshot::Media mediaFromObject(const JsonReader& json)
{
    const auto kind = MomentFavoriteSnapshot::Media::kindFromText(json.string(QStringLiteral("kind")));
    if (!kind)
        fail(QStringLiteral("unknown media kind"));
    // Braced arguments are evaluated from left to right, so when several members are bad, the
    // first in this order is the one reported. The kind has already been checked above, which
    // makes the dereference valid.
    return {*kind,
            json.string(QStringLiteral("relativePath")),
            json.optionalString(QStringLiteral("posterRelativePath")),
            json.optionalString(QStringLiteral("name")),
            json.optionalInt64(QStringLiteral("width")),
            json.optionalInt64(QStringLiteral("height"))};
}

// The one place where the reader's complaints become the snapshot's decoding errors.
QString describe(const JsonDecodeError& error)
{
    if (error.reason() == Reason::notJson)
        return QStringLiteral("not JSON: ") + error.detail();
    if (error.reason() == Reason::notObject)
        return QStringLiteral("the top level is not an object");
    // A key that is present but holds something else gets the shorter text: for "link" it is "not
    // an object: link", while a missing one falls through to "missing or not an object: link".
    if (error.reason() != Reason::missingKey && error.detail() == QLatin1String("an object"))
        return QStringLiteral("not an object: ") + error.key();
    // The two-argument form of arg() fills both places in one pass, so a "%2" inside the detail is
    // not replaced by the key.
    return QStringLiteral("missing or not %1: %2").arg(error.detail(), error.key());
}

// Reads a whole JSON text, reporting any shape it does not have as the snapshot's decoding error.
template <typename Read>
auto decoding(const QByteArray& json, Read read)
{
    try {
        // The reader is a temporary that ends with this statement, so `read` must return a value
        // that does not refer to it.
        return read(JsonReader::document(json));
    } catch (const JsonDecodeError& error) {
        throw MomentFavoriteSnapshot::DecodingError(describe(error));
    }
}

} // namespace

// m_what is built from the member, not from the moved-from parameter. This relies on m_description
// being declared first in the class.
MomentFavoriteSnapshot::DecodingError::DecodingError(QString description)
    : m_description(std::move(description)), m_what(m_description.toStdString())
{
}

MomentFavoriteSnapshot::Link::Link(QUrl url, std::optional<QString> title, std::optional<QString> summary)
    : url(std::move(url)), title(std::move(title)), summary(std::move(summary))
{
}

QByteArray MomentFavoriteSnapshot::Link::toJson() const
{
    CompactJsonWriter writer;
    // The fully encoded form has its special characters percent-encoded, as the strict parsing in
    // linkFromObject expects.
    writer.string("url", url.toString(QUrl::FullyEncoded));
    writer.string("title", title);
    writer.string("summary", summary);
    return writer.finish();
}

MomentFavoriteSnapshot::Link MomentFavoriteSnapshot::Link::fromJson(const QByteArray& json)
{
    return decoding(json, linkFromObject);
}

QString MomentFavoriteSnapshot::Media::kindText(Kind kind)
{
    // Anything but image becomes "video", so a new Kind needs its own text here and a matching
    // branch in kindFromText.
    return kind == Kind::image ? QStringLiteral("image") : QStringLiteral("video");
}

std::optional<MomentFavoriteSnapshot::Media::Kind> MomentFavoriteSnapshot::Media::kindFromText(const QString& text)
{
    // The match is exact and case-sensitive: "Image" gives no kind, and mediaFromObject then
    // rejects the item.
    if (text == QLatin1String("image"))
        return Kind::image;
    if (text == QLatin1String("video"))
        return Kind::video;
    return std::nullopt;
}

MomentFavoriteSnapshot::Media::Media(Kind kind, QString relativePath, std::optional<QString> posterRelativePath,
                                     std::optional<QString> name, std::optional<qint64> width,
                                     std::optional<qint64> height)
    : kind(kind),
      relativePath(std::move(relativePath)),
      posterRelativePath(std::move(posterRelativePath)),
      name(std::move(name)),
      width(width),
      height(height)
{
}

QByteArray MomentFavoriteSnapshot::Media::toJson() const
{
    CompactJsonWriter writer;
    writer.string("kind", kindText(kind));
    writer.string("relativePath", relativePath);
    writer.string("posterRelativePath", posterRelativePath);
    writer.string("name", name);
    writer.integer("width", width);
    writer.integer("height", height);
    return writer.finish();
}

MomentFavoriteSnapshot::Media MomentFavoriteSnapshot::Media::fromJson(const QByteArray& json)
{
    return decoding(json, mediaFromObject);
}

MomentFavoriteSnapshot::MomentFavoriteSnapshot(QString authorName, qint64 createdAt, QString text,
                                               std::optional<Link> link, QList<Media> media)
    : m_authorName(std::move(authorName)),
      m_createdAt(createdAt),
      m_text(std::move(text)),
      m_link(std::move(link)),
      m_media(std::move(media))
{
}

QByteArray MomentFavoriteSnapshot::toJson() const
{
    // The array is joined by hand: no media gives "[]", and two items give "[{...},{...}]" with
    // one comma between them.
    QByteArray mediaJson = "[";
    for (qsizetype i = 0; i < m_media.size(); ++i) {
        if (i > 0)
            mediaJson += ',';
        mediaJson += m_media[i].toJson();
    }
    mediaJson += ']';

    CompactJsonWriter writer;
    // Writes the version the object holds, so a snapshot read as version 2 is written as version 2
    // again.
    writer.integer("version", m_version);
    writer.string("authorName", m_authorName);
    writer.integer("createdAt", m_createdAt);
    writer.string("text", m_text);
    // Without a link the key is left out altogether, and fromObject then leaves m_link empty.
    if (m_link)
        writer.raw("link", m_link->toJson());
    writer.raw("media", std::move(mediaJson));
    return writer.finish();
}

MomentFavoriteSnapshot MomentFavoriteSnapshot::fromJson(const QByteArray& json)
{
    return decoding(json, fromObject);
}

MomentFavoriteSnapshot MomentFavoriteSnapshot::fromObject(const JsonReader& json)
{
    // Filled step by step, but returned only after the last read; an exception on the way discards
    // it, and one bad media item fails the whole snapshot.
    MomentFavoriteSnapshot snapshot;
    snapshot.m_version = json.int64(QStringLiteral("version"));
    snapshot.m_authorName = json.string(QStringLiteral("authorName"));
    snapshot.m_createdAt = json.int64(QStringLiteral("createdAt"));
    snapshot.m_text = json.string(QStringLiteral("text"));
    if (const auto link = json.optionalObject(QStringLiteral("link")))
        snapshot.m_link = linkFromObject(*link);
    snapshot.m_media = json.objectArray<Media>(QStringLiteral("media"), mediaFromObject);
    return snapshot;
}

} // namespace tessarin
