// The SQLCipher build itself: codec, version, WAL, FTS5 trigram, integrity check, wrong key.
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>

#include <string>
#include <vector>

namespace {

// In the x'...' form SQLCipher takes the 64 hex digits as the 32 key bytes themselves and skips
// deriving a key from a passphrase.
const char* kKey = "x'2DD29CA851E7B56E4697B0E1F08507293D761A05CE4D1B628663F411A8086D99'";
const char* kWrongKey = "x'0000000000000000000000000000000000000000000000000000000000000001'";

// Owns one SQLite connection for the length of a scope. Copying is deleted because two owners
// would close the same handle twice. The constructor leaves its result in rc, which callers check
// before using the handle.
class Db {
public:
    explicit Db(const QString& path)
    {
        const QByteArray p = QFile::encodeName(path);
        rc = sqlite3_open_v2(p.constData(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    // SQLite can hand out a handle even when opening fails, and that one has to be closed too.
    // Closing a null handle does nothing.
    ~Db() { sqlite3_close_v2(handle); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    int exec(const std::string& sql) { return sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr); }

    // Rows of the first column, or nullopt-like empty with ok=false on error.
    std::vector<std::string> column(const std::string& sql, bool* ok = nullptr)
    {
        std::vector<std::string> rows;
        sqlite3_stmt* stmt = nullptr;
        int r = sqlite3_prepare_v2(handle, sql.c_str(), -1, &stmt, nullptr);
        // r carries the result of the prepare and then of each step, so a failed prepare skips the
        // loop. SQLITE_DONE is left behind only after a complete read.
        while (r == SQLITE_OK && (r = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* text = sqlite3_column_text(stmt, 0);
            // A NULL column comes back as a null pointer and is stored as an empty string.
            rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(stmt);
        if (ok)
            *ok = (r == SQLITE_DONE);
        return rows;
    }

    sqlite3* handle = nullptr;
    int rc = SQLITE_ERROR;
};

// The double quotes keep the inner x'...' together as one string for SQLCipher to interpret.
std::string keyPragma(const char* key) { return std::string("PRAGMA key = \"") + key + "\";"; }

} // namespace

TEST(SQLCipherTest, EncryptedDatabaseWithFullTextSearchAndWrongKeyRefusal)
{
    tessarin::test::TempFolder folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("chat.db"));

    {
        // Leaving this block closes the connection, which moves the WAL content into the main file
        // before its header is read below.
        Db db(path);
        ASSERT_EQ(db.rc, SQLITE_OK);
        // The key has to be set before the first statement that touches the file.
        ASSERT_EQ(db.exec(keyPragma(kKey)), SQLITE_OK);
        const auto version = db.column("PRAGMA cipher_version;");
        ASSERT_EQ(version.size(), 1u);
        // rfind at position 0 is a prefix test, so a suffix after the version number is accepted.
        EXPECT_EQ(version[0].rfind("4.5.5", 0), 0u) << version[0];
        EXPECT_EQ(db.column("PRAGMA journal_mode = WAL;"), std::vector<std::string>{"wal"});
        ASSERT_EQ(db.exec("CREATE VIRTUAL TABLE doc USING fts5(body, tokenize='trigram');"), SQLITE_OK);
        ASSERT_EQ(db.exec("INSERT INTO doc(body) VALUES ('今天下午三点在会议室开会'), ('明天见');"), SQLITE_OK);
        // Trigram search needs at least three characters. This four-character query is looked up
        // as two overlapping trigrams.
        EXPECT_EQ(db.column("SELECT body FROM doc WHERE doc MATCH '下午三点';"),
                  std::vector<std::string>{"今天下午三点在会议室开会"});
        // The check returns a row for each problem, so no rows means success, but a failed
        // statement gives no rows either. ok tells the two apart.
        bool ok = false;
        EXPECT_TRUE(db.column("PRAGMA cipher_integrity_check;", &ok).empty());
        EXPECT_TRUE(ok);
    }

    // The file carries no plaintext SQLite header.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.read(16).startsWith("SQLite format 3"));
    file.close();

    {
        Db db(path);
        ASSERT_EQ(db.rc, SQLITE_OK);
        ASSERT_EQ(db.exec(keyPragma(kWrongKey)), SQLITE_OK); // keying is lazy
        bool ok = true;
        // This is the first read of a page, and so the point where the wrong key shows.
        db.column("SELECT count(*) FROM sqlite_master;", &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(sqlite3_errcode(db.handle), SQLITE_NOTADB);
    }

    {
        Db db(path);
        ASSERT_EQ(db.exec(keyPragma(kKey)), SQLITE_OK);
        // Both rows are still there, so the attempt with the wrong key changed nothing.
        EXPECT_EQ(db.column("SELECT count(*) FROM doc;"), std::vector<std::string>{"2"});
    }
}
