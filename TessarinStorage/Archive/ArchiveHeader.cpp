/*
 * Writes and reads the one JSON line that opens an archive: tag, format version, export time,
 * compression name and record counts. encode and decodeMeta both walk countFields, so the keys
 * written are the keys required. read collects bytes up to the line feed, lets decodeMeta check
 * the shape, checks the values itself and leaves the device at the first body byte for its caller.
 */
#include "TessarinStorage/Archive/ArchiveHeader.h"

#include "TessarinCore/Json/JsonReader.h"
#include "TessarinStorage/Archive/HistoryArchiveError.h"
#include "TessarinStorage/Archive/HistoryArchiveFileError.h"

#include <QFileDevice>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <utility>

namespace tessarin::ArchiveHeader {

namespace {
const QString metaTag = QStringLiteral("meta");
const QString rawDeflate = QStringLiteral("raw-deflate");
constexpr qint64 formatVersion = 1;

using CountField = std::pair<const char*, qint64 HistoryStats::*>;
// A new entry is at once written by encode, required by decodeMeta and range-checked by read, so
// headers without its key are then refused.
constexpr std::array<CountField, 7> countFields{{
    {"messages", &HistoryStats::messages},
    {"conversations", &HistoryStats::conversations},
    {"contacts", &HistoryStats::contacts},
    {"groupOps", &HistoryStats::groupOps},
    {"attachments", &HistoryStats::attachments},
    {"favorites", &HistoryStats::favorites},
    {"skippedLines", &HistoryStats::skippedLines},
}};

struct Meta {
    QString t;
    qint64 v = 0;
    QString compression;
    HistoryStats counts;
};

// Returns nothing when a key is missing or has the wrong type. Unexpected values, such as another
// version, are still decoded, so that read can throw the error that names them.
std::optional<Meta> decodeMeta(const QByteArray& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue t = object.value(QLatin1String("t"));
    const QJsonValue compression = object.value(QLatin1String("compression"));
    const QJsonValue counts = object.value(QLatin1String("counts"));
    // Tested first because toString would turn a value of another type into an empty string
    // without complaint.
    if (!t.isString() || !compression.isString() || !counts.isObject())
        return std::nullopt;
    Meta meta{t.toString(), 0, compression.toString(), {}};
    try {
        const JsonReader json(object);
        meta.v = json.int64(QStringLiteral("v"));
        // Called only because it throws when the key is missing or not an integer.
        json.int64(QStringLiteral("exportedAt")); // required, not used
        const JsonReader countsJson = json.object(QStringLiteral("counts"));
        for (const auto& [key, field] : countFields)
            meta.counts.*field = countsJson.int64(QLatin1String(key));
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    }
    return meta;
}

QString deviceName(const QIODevice& device)
{
    if (const auto* file = qobject_cast<const QFileDevice*>(&device))
        return file->fileName();
    return QStringLiteral("archive");
}
} // namespace

QByteArray encode(const HistoryStats& counts, qint64 exportedAt)
{
    QJsonObject countsObject;
    for (const auto& [key, field] : countFields)
        countsObject.insert(QLatin1String(key), counts.*field);
    QJsonObject meta;
    meta.insert(QLatin1String("t"), metaTag);
    meta.insert(QLatin1String("v"), formatVersion);
    meta.insert(QLatin1String("exportedAt"), exportedAt);
    meta.insert(QLatin1String("compression"), rawDeflate);
    meta.insert(QLatin1String("counts"), countsObject);
    // Compact JSON holds no raw line feed, since those in strings are escaped, so the one appended
    // here is the first that read meets.
    return QJsonDocument(meta).toJson(QJsonDocument::Compact) + '\n';
}

HistoryStats read(QIODevice& device)
{
    QByteArray buffer;
    for (;;) {
        // Tested before each byte: with 65535 bytes held, a line feed is still accepted, but any
        // other byte makes 65536 and ends the read here.
        if (buffer.size() > maximumLength)
            throw HistoryArchive::ArchiveError::invalidHeader();
        char byte = 0;
        if (!device.getChar(&byte)) {
            // getChar fails both at the end and on a device error. Running out of data before the
            // line feed means a bad header, not a read failure.
            if (device.atEnd())
                throw HistoryArchive::ArchiveError::invalidHeader();
            throw HistoryArchive::FileError(deviceName(device), device.errorString());
        }
        if (byte == '\n')
            break;
        buffer.append(byte);
    }

    const auto meta = decodeMeta(buffer);
    if (!meta || meta->t != metaTag)
        throw HistoryArchive::ArchiveError::invalidHeader();
    // The version is judged before the compression, so a header with version 2 and an unknown
    // compression is reported as version 2.
    if (meta->v != formatVersion)
        throw HistoryArchive::ArchiveError::unsupportedVersion(meta->v);
    if (meta->compression != rawDeflate)
        throw HistoryArchive::ArchiveError::unsupportedCompression(meta->compression);
    for (const auto& [key, field] : countFields) {
        if (meta->counts.*field < 0)
            throw HistoryArchive::ArchiveError::invalidHeader();
    }
    return meta->counts;
}

} // namespace tessarin::ArchiveHeader
