// Archive lines of records: what decodes, what is refused, and what never travels.
#include "TessarinStorage/Archive/ArchiveRecordFormat.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <limits>

namespace tessarin {
namespace {

namespace F = ArchiveRecordFormat;

// Text that is not valid JSON gives an empty object rather than an error, so a typo in a test line
// shows up as missing keys.
QJsonObject parse(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

// A valid "message" line; cases below change one key.
QJsonObject messageLine()
{
    // The ids are base64 of 16 bytes. The body's \n is a JSON escape inside a raw string, so it
    // decodes to a real line break, and envID is the largest signed 64-bit integer.
    return parse(R"({"t":"message","msgID":"AAECAwQFBgcICQoLDA0ODw==","convID":"EBESExQVFhcYGRobHB0eHw==",
        "senderUserID":"ICEiIyQlJicoKSorLC0uLw==","senderDeviceID":"AAAAAAAAAAAAAAAAAAAAAA==",
        "sentAt":1700000000000,"receivedAt":1700000000001,"kind":"text","body":"hi\nthere",
        "state":2,"recalled":false,"outgoing":true,"verified":true,"envID":9223372036854775807})");
}

TEST(ArchiveRecordFormatTest, LineRoundTripsThroughColumnsWithExactIntegers)
{
    const F::RecordType& type = *F::recordType(QStringLiteral("message"));
    const F::Values values = F::fromJson(type, messageLine());
    // A detour through double would round 9223372036854775807 up to 9223372036854775808, so this
    // value shows that integers stay exact.
    EXPECT_EQ(values[type.indexOf(QStringLiteral("envID"))].toLongLong(), std::numeric_limits<qint64>::max());
    // The line has no payload key; an absent optional becomes a null value at its own index, so
    // the positions of the other fields hold.
    EXPECT_TRUE(values[type.indexOf(QStringLiteral("payload"))].isNull());
    const QList<QVariant> columns = F::toColumns(type, values);
    // Booleans are stored as the integers 0 and 1 in columns, and fromColumns() must turn them
    // back into values equal to the originals.
    EXPECT_EQ(columns[type.indexOf(QStringLiteral("outgoing"))].toLongLong(), 1);
    EXPECT_EQ(F::fromColumns(type, columns), values);

    const QJsonObject line = F::toJson(type, values);
    EXPECT_FALSE(line.contains(QLatin1String("payload"))); // absent optionals are left out, not null
    EXPECT_EQ(line.value(QLatin1String("t")).toString(), QStringLiteral("message"));
    const QByteArray compact = QJsonDocument(line).toJson(QJsonDocument::Compact);
    // One record takes one line of the archive, so the line break in the body has to stay escaped.
    EXPECT_FALSE(compact.contains('\n'));
    EXPECT_EQ(F::fromJson(type, QJsonDocument::fromJson(compact).object()), values);
}

TEST(ArchiveRecordFormatTest, RefusesLinesThatDoNotMapOntoTheRecord)
{
    const F::RecordType& type = *F::recordType(QStringLiteral("message"));
    struct Case {
        const char* key;
        QJsonValue value;
    };
    // Each row overwrites or adds one key of a valid line, so a refusal can come from that key
    // alone. Base64 lengths: 20 characters without padding give 15 bytes, 24 with one = give 17,
    // and the 22 characters without padding would give 16 but are refused for the missing ==.
    const Case cases[] = {
        {"sentAt", QJsonValue()},                                  // required key null
        {"sentAt", QJsonValue(QStringLiteral("1700000000000"))},   // wrong JSON type
        {"sentAt", QJsonValue(1.5)},                               // not a whole number
        {"recalled", QJsonValue(0)},                               // boolean as number
        {"msgID", QJsonValue(QStringLiteral("AAECAwQFBgcICQoLDA0O"))},       // 15 bytes
        {"msgID", QJsonValue(QStringLiteral("AAECAwQFBgcICQoLDA0ODxA="))},   // 17 bytes
        {"msgID", QJsonValue(QStringLiteral("AAECAwQFBgcICQoLDA0ODw"))},     // padding missing
        {"payload", QJsonValue(QStringLiteral("a*b="))},                     // outside the alphabet
        {"state", QJsonValue(4)},                                  // no such message state
        {"state", QJsonValue(-1)},
    };
    for (const Case& c : cases) {
        // Names the key in a failure message; several rows share a key, so the value has to be
        // found from the order of the table.
        SCOPED_TRACE(c.key);
        QJsonObject line = messageLine();
        line.insert(QLatin1String(c.key), c.value);
        EXPECT_THROW(F::fromJson(type, line), F::Undecodable);
    }
    // A required key that is absent is refused just like one that is null.
    QJsonObject missing = messageLine();
    missing.remove(QLatin1String("verified"));
    EXPECT_THROW(F::fromJson(type, missing), F::Undecodable);

    // Unknown keys are passed over, so a line with additional fields still decodes.
    QJsonObject extra = messageLine();
    extra.insert(QLatin1String("futureField"), 1);
    extra.insert(QLatin1String("replyTo"), QJsonValue()); // null optional reads as absent
    EXPECT_NO_THROW(F::fromJson(type, extra));
}

TEST(ArchiveRecordFormatTest, TextCasesAndCodesAreChecked)
{
    struct Case {
        const char* tag;
        QByteArray line;
        bool decodes;
    };
    // Fragments with the valid required keys of each record; the rows below append just the kind
    // under test and the closing keys.
    const QByteArray user = R"("userID":"AAECAwQFBgcICQoLDA0ODw==")";
    const QByteArray fav = R"("favID":"AAECAwQFBgcICQoLDA0ODw==","createdAt":1,"updatedAt":2)";
    const QByteArray conv = R"("convID":"AAECAwQFBgcICQoLDA0ODw==","pinned":false,"muted":false,"unreadCount":0,"lastActivityAt":1,"readWatermark":0,"groupEpoch":0)";
    // Accepted and refused rows come in pairs that differ in kind alone. Text kinds are matched by
    // exact case, so avatar decodes and Avatar does not; the conversation kind is a number, where
    // 1 decodes and 2 does not.
    const Case cases[] = {
        {"profileAsset", "{" + user + R"(,"kind":"avatar","changedAt":1,"updatedAt":1})", true},
        {"profileAsset", "{" + user + R"(,"kind":"Avatar","changedAt":1,"updatedAt":1})", false},
        {"favorite", "{" + fav + R"(,"kind":"moment"})", true},
        {"favorite", "{" + fav + R"(,"kind":"note"})", false},
        {"conversation", "{" + conv + R"(,"kind":1})", true},
        {"conversation", "{" + conv + R"(,"kind":2})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.constData());
        const F::RecordType& type = *F::recordType(QString::fromLatin1(c.tag));
        if (c.decodes)
            EXPECT_NO_THROW(F::fromJson(type, parse(c.line)));
        else
            EXPECT_THROW(F::fromJson(type, parse(c.line)), F::Undecodable);
    }
}

TEST(ArchiveRecordFormatTest, LocalPathsAndTransferStateNeverTravel)
{
    const F::RecordType& attachment = *F::recordType(QStringLiteral("attachment"));
    F::Values values = F::fromJson(attachment, parse(R"({"blobID":"AAECAwQFBgcICQoLDA0ODw==",
        "msgID":"AAECAwQFBgcICQoLDA0ODw==","convID":"AAECAwQFBgcICQoLDA0ODw==","idx":0,"size":10,"chunks":1,
        "chunkSize":65536,"localPath":"/home/u/a.png","thumbPath":"/home/u/t.png","hasThumb":true,"state":2,
        "error":"e","updatedAt":5})"));
    // sanitize() changes the values in place and has to run before toJson(), which writes out what
    // it is given.
    attachment.sanitize(values);
    const QJsonObject line = F::toJson(attachment, values);
    EXPECT_FALSE(line.contains(QLatin1String("localPath")));
    EXPECT_FALSE(line.contains(QLatin1String("thumbPath")));
    // State 2 goes back to 0, since a transfer's progress belongs to one device. hasThumb and
    // error are kept.
    EXPECT_EQ(line.value(QLatin1String("state")).toInteger(), 0);
    EXPECT_TRUE(line.value(QLatin1String("hasThumb")).toBool());
    EXPECT_EQ(line.value(QLatin1String("error")).toString(), QStringLiteral("e"));

    const F::RecordType& asset = *F::recordType(QStringLiteral("profileAsset"));
    F::Values assetValues = F::fromJson(asset, parse(R"({"userID":"AAECAwQFBgcICQoLDA0ODw==","kind":"cover",
        "changedAt":1,"updatedAt":1,"localPath":"/x","retiredBlobID":"AAECAwQFBgcICQoLDA0ODw=="})"));
    asset.sanitize(assetValues);
    // keys() comes in alphabetical order. Comparing the whole list shows that localPath and
    // retiredBlobID are gone and that nothing else was added.
    EXPECT_EQ(F::toJson(asset, assetValues).keys(),
              (QStringList{"changedAt", "kind", "t", "updatedAt", "userID"}));
}

} // namespace
} // namespace tessarin
