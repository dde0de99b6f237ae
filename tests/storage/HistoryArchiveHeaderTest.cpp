// The archive's header line: what the reader accepts and what it refuses, before any database work.
#include "TessarinStorage/Archive/HistoryArchive.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <optional>
#include <variant>

namespace tessarin {
namespace {

using HistoryArchive::ArchiveError;

const QByteArray validCounts =
    R"("counts":{"attachments":5,"contacts":3,"conversations":2,"favorites":6,"groupOps":4,"messages":1,"skippedLines":0})";

QByteArray meta(const QByteArray& t, const QByteArray& v, const QByteArray& compression, const QByteArray& counts = validCounts)
{
    return "{\"t\":" + t + ",\"v\":" + v + ",\"exportedAt\":1700000000000,\"compression\":" + compression + "," + counts + "}";
}

QByteArray validMeta() { return meta("\"meta\"", "1", "\"raw-deflate\""); }

class HistoryArchiveHeaderTest : public ::testing::Test {
protected:
    QString write(const QByteArray& bytes)
    {
        const QString path = folder.filePath(QStringLiteral("archive-%1").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    test::TempFolder folder;
    int files = 0;
};

TEST_F(HistoryArchiveHeaderTest, ReadsCountsOfAValidHeaderWhateverFollows)
{
    const HistoryStats counts = HistoryArchive::readHeaderCounts(write(validMeta() + "\n\x01\x02garbage"));
    EXPECT_EQ(counts, (HistoryStats{1, 2, 3, 4, 5, 6, 0}));
}

TEST_F(HistoryArchiveHeaderTest, HeaderLengthLimitIs65535BytesBeforeTheLineFeed)
{
    QByteArray longest = validMeta();
    longest.append(QByteArray(65535 - longest.size(), ' '));
    ASSERT_EQ(longest.size(), 65535);
    EXPECT_NO_THROW(HistoryArchive::readHeaderCounts(write(longest + "\n")));
    EXPECT_THROW(HistoryArchive::readHeaderCounts(write(longest + " \n")), ArchiveError);
}

TEST_F(HistoryArchiveHeaderTest, RefusesBadHeadersInCheckOrder)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        ArchiveError expected;
    };
    const QByteArray noSkipped =
        R"("counts":{"attachments":5,"contacts":3,"conversations":2,"favorites":6,"groupOps":4,"messages":1})";
    const QByteArray negative =
        R"("counts":{"attachments":-1,"contacts":3,"conversations":2,"favorites":6,"groupOps":4,"messages":1,"skippedLines":0})";
    const Case cases[] = {
        {"empty file", "", ArchiveError::invalidHeader()},
        {"no line feed", validMeta(), ArchiveError::invalidHeader()},
        {"not JSON", "hello\n", ArchiveError::invalidHeader()},
        {"JSON array", "[1]\n", ArchiveError::invalidHeader()},
        {"tag in other case", meta("\"Meta\"", "1", "\"raw-deflate\"") + "\n", ArchiveError::invalidHeader()},
        {"version as text", meta("\"meta\"", "\"1\"", "\"raw-deflate\"") + "\n", ArchiveError::invalidHeader()},
        {"missing skippedLines", meta("\"meta\"", "1", "\"raw-deflate\"", noSkipped) + "\n", ArchiveError::invalidHeader()},
        {"negative count", meta("\"meta\"", "1", "\"raw-deflate\"", negative) + "\n", ArchiveError::invalidHeader()},
        {"version 2", meta("\"meta\"", "2", "\"raw-deflate\"") + "\n", ArchiveError::unsupportedVersion(2)},
        {"version before compression", meta("\"meta\"", "2", "\"zlib\"") + "\n", ArchiveError::unsupportedVersion(2)},
        {"other compression", meta("\"meta\"", "1", "\"gzip\"") + "\n", ArchiveError::unsupportedCompression("gzip")},
        {"compression before counts", meta("\"meta\"", "1", "\"\"", negative) + "\n", ArchiveError::unsupportedCompression("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ArchiveError> thrown;
        try {
            HistoryArchive::readHeaderCounts(write(c.bytes));
        } catch (const ArchiveError& error) {
            thrown = error;
        }
        ASSERT_TRUE(thrown.has_value());
        EXPECT_EQ(*thrown, c.expected) << thrown->what();
    }
}

TEST_F(HistoryArchiveHeaderTest, MissingFileIsAFileError)
{
    EXPECT_THROW(HistoryArchive::readHeaderCounts(folder.filePath(QStringLiteral("absent"))), HistoryArchive::FileError);
}

} // namespace
} // namespace tessarin
