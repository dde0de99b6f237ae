#include "Tessarin/Platform/Mail/MailComposer.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

struct MailFixture : ::testing::Test {
    test::TempFolder folder;
    // Empty until the launcher is called, which tells "not started" from "started with no
    // arguments". Cases that share the fixture must reset it.
    std::optional<QStringList> launched;
    bool starts = true;
    // Counts up so that each folder gets a new name, 1, 2, 3 and so on: mkdir fails on a name that
    // exists.
    int folders = 0;

    MailComposer::Environment environment()
    {
        // Both functions capture the fixture, so the environment must not outlive the test.
        return {QStringLiteral("/usr/bin/xdg-email"),
                [this](const QString&, const QStringList& arguments) {
                    launched = arguments;
                    return starts;
                },
                [this]() -> std::optional<QString> {
                    const QString made = folder.filePath(QString::number(++folders));
                    if (!QDir().mkdir(made))
                        return std::nullopt;
                    return made;
                }};
    }

    // Lists what stands directly in the temporary folder, which is where the folder maker puts its
    // folders.
    QStringList leftFolders() const
    {
        return QDir(folder.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

// Each value of xdg-email's mailto URL passes a shell's echo and then a single argument of at
// most 128 KiB, three bytes to every byte but letters, digits and a few marks.
TEST_F(MailFixture, ABodyTheMailtoURLCannotCarryGoesAsAnAttachedTextFile)
{
    // The test makes no such file; the path just has to come back unchanged among the arguments.
    const QString attachment = QStringLiteral("/vault/ab/abcdef.jpg");
    // The bound is 131,072 bytes. U+4E2D takes 3 bytes in UTF-8 and 9 once percent-encoded: 45,000
    // of them are 135,000 bytes as they are, while 15,000 are 45,000 bytes raw but 135,000
    // encoded. The 80,000 letters stay at one byte each and fit.
    const struct {
        const char* name;
        QString body;
        bool inBody;
    } cases[] = {
        {"short", QStringLiteral("我 5月1日 14:03\n你好"), true},
        {"long but plain letters", QString(80'000, QLatin1Char('a')), true},
        {"too long for one argument", QString(45'000, QChar(0x4E2D)), false},
        {"fits as an argument, not once encoded", QString(15'000, QChar(0x4E2D)), false},
        {"a backslash the shell takes as an escape", QStringLiteral("路径 C:\\code\\new 在这"), false},
        {"a NUL that ends the argument", QStringLiteral("前") + QChar(0) + QStringLiteral("后"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launched.reset();
        ASSERT_EQ(MailComposer::compose(environment(), c.body, QStringLiteral("聊天记录.txt"), {attachment}),
                  MailComposer::Outcome::opened);
        ASSERT_TRUE(launched);
        if (c.inBody) {
            EXPECT_EQ(*launched, (QStringList{"--utf8", "--body", c.body, "--attach", attachment}));
            continue;
        }
        // Checked without ending the test, so later cases still run, and then skipped, because the
        // lines below index into the list.
        EXPECT_EQ(launched->size(), 5);
        if (launched->size() != 5)
            continue;
        // The text file replaces --body and comes before the caller's own attachments.
        EXPECT_EQ(launched->mid(0, 2), (QStringList{"--utf8", "--attach"}));
        EXPECT_EQ(launched->mid(3), (QStringList{"--attach", attachment}));
        const QString file = launched->at(2);
        EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("聊天记录.txt"));
        EXPECT_TRUE(file.startsWith(folder.path() + QLatin1Char('/')));
        // Everything beyond reading and writing by the owner. ReadUser and WriteUser are left out,
        // as Qt reports with them what the current user may do.
        const auto others = QFile::ExeOwner | QFile::ExeUser | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        EXPECT_EQ(QFileInfo(file).permissions() & others, QFileDevice::Permissions());
        QFile written(file);
        EXPECT_TRUE(written.open(QIODevice::ReadOnly));
        // The file holds the body byte for byte, including the backslashes and the NUL that kept
        // it off the command line.
        EXPECT_EQ(written.readAll(), c.body.toUtf8());
    }
}

// Started with a mailto URL over the bound, xdg-email fails after it started and the export
// would close as if mailed; a start that fails leaves no transcript behind. Only files too many
// for the mail are the person's to hear of: a missing or failing mail program is not.
TEST_F(MailFixture, AMailThatCannotBeCarriedIsNotStartedAndLeavesNothing)
{
    // Too long for an argument, as 135,000 bytes of UTF-8, so it needs a text file and with it a
    // folder.
    const QString longBody(45'000, QChar(0x4E2D));
    const struct {
        const char* name;
        QString body;
        int attachments;
        bool starts;
        MailComposer::Outcome outcome;
    } cases[] = {
        {"files alone over the bound", QStringLiteral("你好"), 1200, true, MailComposer::Outcome::tooManyFiles},
        {"files and a long body over the bound", longBody, 1200, true, MailComposer::Outcome::tooManyFiles},
        {"a long body and a start that fails", longBody, 1, false, MailComposer::Outcome::unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launched.reset();
        starts = c.starts;
        // Each path has 86 or 87 characters, so 1,200 of them come to about 104,000: under 131,072
        // if counted raw, and over the bound only with what the mailto URL adds.
        QStringList files;
        for (int i = 0; i < c.attachments; ++i)
            files << QStringLiteral("/home/someone/.local/share/Tessarin/Attachments/%1/%2.jpg")
                         .arg(QString::number(i % 256, 16), QString(32, QLatin1Char('f')));
        EXPECT_EQ(MailComposer::compose(environment(), c.body, QStringLiteral("聊天记录.txt"), files), c.outcome);
        // The field does double duty: where starts is true there are too many files and the
        // launcher must not be reached, and where it is false the launcher is called and refuses.
        EXPECT_EQ(launched.has_value(), !c.starts);
        // In the last case the folder and its text file are needed before the start is tried, so
        // they have to be removed again after it fails.
        EXPECT_EQ(leftFolders(), QStringList());
    }
}

} // namespace
