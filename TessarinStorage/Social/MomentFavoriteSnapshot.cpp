#include "TessarinStorage/Social/MomentFavoriteSnapshot.h"

#include "TessarinStorage/Social/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <utility>
#include <vector>

namespace tessarin {

namespace {

using namespace jsonfields;

// Compact JSON with keys in ascending order; QJsonDocument cannot escape "/" as the format asks.
void appendString(QByteArray& out, const QString& text)
{
    static const char hexDigits[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hexDigits[byte >> 4];
                out += hexDigits[byte & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

class ObjectWriter {
public:
    void string(const char* key, const QString& value)
    {
        QByteArray raw;
        appendString(raw, value);
        m_members.emplace_back(key, std::move(raw));
    }
    void string(const char* key, const std::optional<QString>& value)
    {
        if (value)
            string(key, *value);
    }
    void integer(const char* key, qint64 value) { m_members.emplace_back(key, QByteArray::number(value)); }
    void integer(const char* key, const std::optional<qint64>& value)
    {
        if (value)
            integer(key, *value);
    }
    void raw(const char* key, QByteArray json) { m_members.emplace_back(key, std::move(json)); }

    QByteArray finish()
    {
        std::sort(m_members.begin(), m_members.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        QByteArray out = "{";
        for (std::size_t i = 0; i < m_members.size(); ++i) {
            if (i > 0)
                out += ',';
            appendString(out, QString::fromLatin1(m_members[i].first));
            out += ':';
            out += m_members[i].second;
        }
        out += '}';
        return out;
    }

private:
    std::vector<std::pair<QByteArray, QByteArray>> m_members;
};

[[noreturn]] void fail(const QString& what)
{
    throw MomentFavoriteSnapshot::DecodingError(what);
}

QJsonObject parseObject(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("not JSON: ") + error.errorString());
    if (!document.isObject())
        fail(QStringLiteral("the top level is not an object"));
    return document.object();
}

QJsonObject requiredObject(const QJsonValue& value, const char* what)
{
    if (!value.isObject())
        fail(QStringLiteral("not an object: ") + QLatin1String(what));
    return value.toObject();
}

MomentFavoriteSnapshot::Link linkFromObject(const QJsonObject& object)
{
    const QString urlText = requiredString(object, "url");
    const QUrl url(urlText, QUrl::StrictMode);
    if (urlText.isEmpty() || !url.isValid())
        fail(QStringLiteral("the link is not a URL"));
    return {url, optionalString(object, "title"), optionalString(object, "summary")};
}

MomentFavoriteSnapshot::Media mediaFromObject(const QJsonObject& object)
{
    const auto kind = MomentFavoriteSnapshot::Media::kindFromText(requiredString(object, "kind"));
    if (!kind)
        fail(QStringLiteral("unknown media kind"));
    return {*kind,
            requiredString(object, "relativePath"),
            optionalString(object, "posterRelativePath"),
            optionalString(object, "name"),
            optionalInteger(object, "width"),
            optionalInteger(object, "height")};
}

// Runs a reader, reporting a member of the wrong type or range as the snapshot's decoding error.
template <typename Read>
auto decoding(Read read)
{
    try {
        return read();
    } catch (const FieldError& error) {
        throw MomentFavoriteSnapshot::DecodingError(error.description());
    }
}

} // namespace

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
    ObjectWriter writer;
    writer.string("url", url.toString(QUrl::FullyEncoded));
    writer.string("title", title);
    writer.string("summary", summary);
    return writer.finish();
}

MomentFavoriteSnapshot::Link MomentFavoriteSnapshot::Link::fromJson(const QByteArray& json)
{
    return decoding([&] { return linkFromObject(parseObject(json)); });
}

QString MomentFavoriteSnapshot::Media::kindText(Kind kind)
{
    return kind == Kind::image ? QStringLiteral("image") : QStringLiteral("video");
}

std::optional<MomentFavoriteSnapshot::Media::Kind> MomentFavoriteSnapshot::Media::kindFromText(const QString& text)
{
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
    ObjectWriter writer;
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
    return decoding([&] { return mediaFromObject(parseObject(json)); });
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
    QByteArray mediaJson = "[";
    for (qsizetype i = 0; i < m_media.size(); ++i) {
        if (i > 0)
            mediaJson += ',';
        mediaJson += m_media[i].toJson();
    }
    mediaJson += ']';

    ObjectWriter writer;
    writer.integer("version", m_version);
    writer.string("authorName", m_authorName);
    writer.integer("createdAt", m_createdAt);
    writer.string("text", m_text);
    if (m_link)
        writer.raw("link", m_link->toJson());
    writer.raw("media", std::move(mediaJson));
    return writer.finish();
}

MomentFavoriteSnapshot MomentFavoriteSnapshot::fromJson(const QByteArray& json)
{
    return decoding([&] { return fromObject(parseObject(json)); });
}

MomentFavoriteSnapshot MomentFavoriteSnapshot::fromObject(const QJsonObject& object)
{
    MomentFavoriteSnapshot snapshot;
    snapshot.m_version = requiredInteger(object, "version");
    snapshot.m_authorName = requiredString(object, "authorName");
    snapshot.m_createdAt = requiredInteger(object, "createdAt");
    snapshot.m_text = requiredString(object, "text");
    if (!isAbsent(object, "link"))
        snapshot.m_link = linkFromObject(requiredObject(object.value(QLatin1String("link")), "link"));
    const QJsonValue media = object.value(QLatin1String("media"));
    if (!media.isArray())
        fail(QStringLiteral("missing or not an array: media"));
    for (const QJsonValue& element : media.toArray())
        snapshot.m_media.append(mediaFromObject(requiredObject(element, "media")));
    return snapshot;
}

} // namespace tessarin
