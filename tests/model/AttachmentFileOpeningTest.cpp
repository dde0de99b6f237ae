/*
 * Exercises AttachmentFileOpening against a scripted desktop: launches are only recorded, and time
 * moves only when a test moves it. An Opening owns the temporary vault, the recorded launches and
 * refusals, and the opener, whose hooks point back into it. A test sets a field, runs open() to
 * its end with runTask, then reads the lists and the disk. Requests for one file up to 500 ms
 * apart count as one, so tests step the clock by 1000 between opens meant to be separate.
 */
#include "Tessarin/Model/AttachmentFileOpening.h"
#include "tests/support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tessarin;
using namespace tessarin::test;

namespace fileopeningtest {

// Returns the permission bits alone, or -1 when stat fails, so a missing path cannot match an
// expected mode.
int modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// An opener over a temporary root, a manual clock and a launcher that records what it was given.
struct Opening {
    // Order matters here: opening is built from environment(), which reads root, and root is built
    // from dir, so both must be declared before it.
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("opened"));
    QString vault = dir.filePath(QStringLiteral("vault"));
    QString file;
    qint64 clock = 1000;
    bool readOnly = false;
    bool launchSucceeds = true;
    bool program = false;
    QList<QUrl> launched;
    QList<std::pair<QUrl, QString>> launchedWith;
    // No value means the launch succeeded; a text is the desktop's reason for failing.
    std::optional<QString> launchWithFailure;
    QStringList refused;
    AttachmentFileOpening opening;

    Opening() : opening(environment())
    {
        // Only the vault is made. The root stays absent, so a test can tell by its existence
        // whether any copying was begun.
        QDir().mkpath(vault);
        file = QDir(vault).filePath(QStringLiteral("季度报告.pdf"));
        QFile out(file);
        // gtest's ASSERT macros cannot be used in a constructor, so a failed open is recorded
        // without stopping the test.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("%PDF-1.4 report");
    }
    AttachmentFileOpening::Environment environment()
    {
        AttachmentFileOpening::Environment env;
        // The hooks capture this and read the fields when called, so a test may flip a flag after
        // the opener is built. The interval and the root are plain values, taken once.
        env.launch = [this](const QUrl& url) {
            launched.append(url);
            return launchSucceeds;
        };
        env.launchWith = [this](const QUrl& url, const QString& application) {
            launchedWith.append({url, application});
            return launchWithFailure;
        };
        env.runsCode = [this](const QString&) { return program; };
        env.refuseProgram = [this](const QString& path) { refused.append(path); };
        env.openFilesReadOnly = [this] { return readOnly; };
        env.doubleClickIntervalMs = 500;
        env.now = [this] { return clock; };
        env.temporaryRoot = root;
        return env;
    }
    QString copiesFolder() const { return root; }
    // Also empty when the root does not exist, as entryList finds nothing in a missing folder.
    QStringList copyFolders() const { return QDir(copiesFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
};

} // namespace fileopeningtest

using namespace fileopeningtest;

TEST(AttachmentFileOpeningTest, RepeatedRequestsOpenAFileOnceUntilTheDoubleClickIntervalHasPassed)
{
    struct Case {
        const char* name;
        qint64 laterBy;     // ms between the two requests
        bool dottedPath;    // the second request names the file through "../vault/"
        int launches;
    };
    // The first request comes at 1000, the second at 1000 + laterBy: 1500 still belongs to the
    // double click, 1501 no longer does.
    const Case cases[] = {
        {"at once", 0, false, 1},
        {"at the interval's end", 500, false, 1},
        {"after the interval", 501, false, 2},
        {"the same file by another path", 100, true, 1},
        {"another path, later", 900, true, 2},
    };
    for (const Case& c : cases) {
        Opening o;
        runTask(o.opening.open(o.file));
        o.clock += c.laterBy;
        // The dotted path differs as a string but names the same file, so comparing the raw texts
        // would launch it twice.
        const QString again = c.dottedPath ? QDir(o.vault).filePath(QStringLiteral("../vault/季度报告.pdf")) : o.file;
        runTask(o.opening.open(again));
        EXPECT_EQ(o.launched.size(), c.launches) << c.name;
        EXPECT_EQ(o.launched.first(), QUrl::fromLocalFile(o.file)) << c.name;
    }

    // A request while the same file is still being opened is ignored and returns normally.
    Opening o;
    // A QCoro task starts running when it is called, so this request is under way before the next
    // line makes the second one. It is kept and awaited afterwards, so the launch is counted once
    // both have ended.
    QCoro::Task<void> first = o.opening.open(o.file);
    runTask(o.opening.open(o.file));
    runTask(std::move(first));
    EXPECT_EQ(o.launched.size(), 1);
}

TEST(AttachmentFileOpeningTest, ReadOnlyOpensACopyOfItsOwnInAPrivateFolder)
{
    Opening o;
    runTask(o.opening.open(o.file));
    EXPECT_FALSE(QFileInfo::exists(o.copiesFolder())) << "the file itself is opened, nothing copied";

    // The opener asks openFilesReadOnly again at a later open, so the change takes effect without
    // building a new one.
    o.readOnly = true;
    o.clock += 1000;
    runTask(o.opening.open(o.file));
    o.clock += 1000;
    runTask(o.opening.open(o.file));
    ASSERT_EQ(o.launched.size(), 3);
    const QStringList folders = o.copyFolders();
    ASSERT_EQ(folders.size(), 2) << "each open makes its own copy";
    EXPECT_EQ(modeOf(o.copiesFolder()), 0700);
    // The first launch was of the vault file itself, before read-only was switched on; only the
    // two after it are copies.
    for (const QUrl& url : o.launched.mid(1)) {
        const QString copy = url.toLocalFile();
        EXPECT_EQ(QFileInfo(copy).fileName(), QStringLiteral("季度报告.pdf"));
        // 32 hex digits and 4 hyphens make 36, so the name carries no braces.
        EXPECT_EQ(QFileInfo(copy).dir().dirName().size(), 36) << "a UUID";
        EXPECT_EQ(modeOf(copy), 0444);
        EXPECT_EQ(modeOf(QFileInfo(copy).absolutePath()), 0700);
        QFile in(copy);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), QByteArray("%PDF-1.4 report"));
    }
}

TEST(AttachmentFileOpeningTest, FailuresReachTheCallerAndLeaveTheFileFreeToOpenAgain)
{
    // The system refuses: the error is thrown, and the next request tries again at once.
    Opening refused;
    refused.launchSucceeds = false;
    EXPECT_THROW(runTask(refused.opening.open(refused.file)), FileOpener::OpenError);
    refused.launchSucceeds = true;
    runTask(refused.opening.open(refused.file));
    // The launcher records the URL before it answers, so the refused attempt counts as well. The
    // clock has not moved: a failed open must not start the double click interval.
    EXPECT_EQ(refused.launched.size(), 2);

    // A copy that cannot be made leaves no folder behind and launches nothing.
    Opening missing;
    missing.readOnly = true;
    EXPECT_THROW(runTask(missing.opening.open(missing.dir.filePath(QStringLiteral("gone.pdf")))), FileOpener::OpenError);
    EXPECT_TRUE(missing.copyFolders().isEmpty());
    EXPECT_TRUE(missing.launched.isEmpty());

    // A copies folder that is not a real folder of the user (here a link elsewhere) is not used.
    Opening linked;
    linked.readOnly = true;
    const QString elsewhere = linked.dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    // This works because the constructor leaves the root unmade; an existing folder there would
    // make the link fail.
    ASSERT_TRUE(QFile::link(elsewhere, linked.copiesFolder()));
    EXPECT_THROW(runTask(linked.opening.open(linked.file)), FileOpener::OpenError);
    // Still empty, so nothing was written through the link before the error.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_TRUE(linked.launched.isEmpty());
}

TEST(AttachmentFileOpeningTest, AProgramIsNeverLaunchedNorCopied)
{
    Opening o;
    // Read-only is on so that an ordinary file would be copied here; the missing folder below
    // shows that the program check comes before the copy.
    o.readOnly = true;
    o.program = true;
    runTask(o.opening.open(o.file));
    EXPECT_TRUE(o.launched.isEmpty());
    EXPECT_EQ(o.refused, QStringList{o.file});
    EXPECT_FALSE(QFileInfo::exists(o.copiesFolder()));
    // Refused, not opened: the next request is told again at once.
    runTask(o.opening.open(o.file));
    EXPECT_EQ(o.refused.size(), 2);

    // Without anyone to tell, the refusal reaches the caller as an error.
    Opening headless;
    // A second opener with no refuseProgram hook. Its other hooks still belong to headless, so
    // headless.program steers it and headless.launched records for it.
    AttachmentFileOpening::Environment environment = headless.environment();
    environment.refuseProgram = {};
    AttachmentFileOpening opening(environment);
    headless.program = true;
    EXPECT_THROW(runTask(opening.open(headless.file)), FileOpener::OpenError);
    EXPECT_TRUE(headless.launched.isEmpty());
}

// An application chosen from the desktop's list gets what the default one would: a read-only copy
// where that is wanted, and never a program.
TEST(AttachmentFileOpeningTest, AChosenApplicationIsHeldToTheSameRules)
{
    Opening o;
    o.readOnly = true;
    runTask(o.opening.open(o.file, QStringLiteral("org.example.Reader.desktop")));
    EXPECT_TRUE(o.launched.isEmpty()) << "not the default application";
    ASSERT_EQ(o.launchedWith.size(), 1);
    EXPECT_EQ(o.launchedWith.first().second, QStringLiteral("org.example.Reader.desktop"));
    EXPECT_EQ(modeOf(o.launchedWith.first().first.toLocalFile()), 0444);
    EXPECT_NE(o.launchedWith.first().first.toLocalFile(), o.file);

    // The desktop's reason for not launching reaches the user.
    o.clock += 1000;
    // The clock was moved first, or this request for the same file would be dropped as a repeat
    // and never reach the launcher.
    o.launchWithFailure = QStringLiteral("Unable to find terminal required for application");
    try {
        runTask(o.opening.open(o.file, QStringLiteral("vim.desktop")));
        // Reached only if open() returned normally. A try block is used because the error's text
        // is compared as well as its type.
        ADD_FAILURE() << "no error";
    } catch (const FileOpener::OpenError& error) {
        EXPECT_EQ(error.localizedDescription(), *o.launchWithFailure);
    }

    Opening program;
    program.program = true;
    runTask(program.opening.open(program.file, QStringLiteral("org.example.Reader.desktop")));
    EXPECT_TRUE(program.launchedWith.isEmpty());
    EXPECT_EQ(program.refused, QStringList{program.file});
}

TEST(AttachmentFileOpeningTest, CopiesAreRemovedOnRequestAndAtTheNextStart)
{
    Opening o;
    o.readOnly = true;
    runTask(o.opening.open(o.file));
    o.clock += 1000;
    runTask(o.opening.open(o.file));
    ASSERT_EQ(o.copyFolders().size(), 2);
    // Removes the copies but leaves the opener usable: the next open below makes a fresh folder.
    o.opening.removeCopies();
    EXPECT_TRUE(o.copyFolders().isEmpty());

    o.clock += 1000;
    runTask(o.opening.open(o.file));
    ASSERT_EQ(o.copyFolders().size(), 1);
    // Needs only the root, not the opener that made the copies, so it can clear what an earlier
    // run left.
    AttachmentFileOpening::sweep(o.root);
    EXPECT_TRUE(o.copyFolders().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(o.file)) << "the vault file stays";
}
