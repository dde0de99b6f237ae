/*
 * Runs the export menu for selected messages against a temporary vault and temporary target
 * folders, and checks what lands on disk, in the mail callback and in the banners. The fixture
 * holds the messages, contacts and attachments, and the context's callbacks read them at the
 * moment they are called, so a test can change the selection while a menu is alive. Text-only
 * saves and mails are checked as soon as the call returns, whereas copying files goes on after it
 * and has to be waited for. The completed signal stands for a finished export and is absent after
 * a cancel or a failure.
 */
#include "Tessarin/Chat/Selection/MacSelectionExports.h"
#include "Tessarin/Platform/DateFormat/SkeletonDateFormatter.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

// A file that cannot be opened reads as empty, so a missing export shows up as a failed comparison
// rather than as an error here.
QByteArray contents(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Members are initialised in the order of declaration, so the folder has to stay above the vault
// that is built inside it. The callbacks capture this and look at chosen, mailOutcome and the
// records only when they run.
struct ExportsFixture : ::testing::Test {
    test::TempFolder folder;
    AttachmentVault vault{folder.filePath("vault")};
    MacSelectionExports::Context context;
    std::vector<MessageRecord> messages;
    QHash<UserID, ContactRecord> contacts;
    QHash<BlobID, AttachmentRecord> attachments;
    QStringList banners;
    // No value stands for a chooser that was cancelled.
    std::optional<QString> chosen;
    int chooserCalls = 0;
    // Stays unset until the mail callback runs, which tells no mail at all from an empty one.
    std::optional<std::pair<QString, QStringList>> mailed;
    MailComposer::Outcome mailOutcome = MailComposer::Outcome::opened;
    UserID bob = UserID::random();

    ExportsFixture()
    {
        QDir().mkpath(folder.filePath("out"));
        QDir().mkpath(folder.filePath("Pictures"));
        chosen = folder.filePath("out");
        context.read = [this] { return MacSelectionExports::Selection{messages, contacts, attachments}; };
        context.vault = &vault;
        context.showBanner = [this](const AppBanner& banner) { banners << banner.text; };
        context.chooseFolder = [this] {
            ++chooserCalls;
            return chosen;
        };
        context.mail = [this](const QString& text, const QStringList& files) {
            mailed = std::pair(text, files);
            return mailOutcome;
        };
        context.picturesFolder = folder.filePath("Pictures");
        // The contact has both a username and a note, so a transcript shows which of the two is
        // preferred.
        ContactRecord contact;
        contact.userID = bob;
        contact.username = "bob";
        contact.note = QString("老白");
        contacts.insert(bob, contact);
    }

    // Appends a message with a fixed local time. The returned reference points into the vector, so
    // it is good only until the next message is added; copy what is needed before that.
    MessageRecord& text(const QString& body, bool outgoing = true, std::optional<UserID> sender = std::nullopt)
    {
        MessageRecord message;
        message.msgID = MessageID::random();
        message.senderUserID = sender.value_or(UserID::random());
        message.sentAt = QDateTime(QDate(2024, 5, 1), QTime(14, 3)).toMSecsSinceEpoch();
        message.body = body;
        message.outgoing = outgoing;
        messages.push_back(message);
        return messages.back();
    }

    // An attachment message; `downloaded` writes the file into the vault.
    MessageRecord& file(const QString& name, bool downloaded, qint64 updatedAt = 1)
    {
        // Starts from a text message and then removes the body, so that the attachment is all the
        // message has.
        MessageRecord& message = text({});
        message.body.reset();
        AttachmentRecord record;
        record.blobID = BlobID::random();
        record.msgID = message.msgID;
        record.name = name;
        record.updatedAt = updatedAt;
        // The blob id in the path keeps files of equal name apart in the vault. The path is set
        // even when nothing is written, so a file not downloaded is a record whose path leads to
        // no file.
        record.localPath = "files/" + record.blobID.hex() + "/" + name;
        if (downloaded) {
            QDir().mkpath(QFileInfo(vault.url(*record.localPath)).path());
            QFile out(vault.url(*record.localPath));
            out.open(QIODevice::WriteOnly);
            // The content is the file's own name, which lets a test recognise a copy: a.jpg holds
            // 5 bytes.
            out.write(name.toUtf8());
        }
        attachments.insert(record.blobID, record);
        return message;
    }

    // Callbacks of the context that a test replaces have to be set before this call, since the
    // menu is built from the context here.
    std::unique_ptr<MacSelectionExports> exports()
    {
        return std::make_unique<MacSelectionExports>(context);
    }
    // Leaves out the 取消 button, so that the checks on enabled buttons concern the exports alone.
    static QList<QPushButton*> exportButtons(MacSelectionExports& menu)
    {
        QList<QPushButton*> buttons = menu.findChildren<QPushButton*>();
        buttons.removeIf([](QPushButton* button) { return button->text() == QStringLiteral("取消"); });
        return buttons;
    }
    // Runs an export and waits until its copying, if any, has ended one way or the other.
    static void finish(MacSelectionExports& menu, void (MacSelectionExports::*exportAction)())
    {
        (menu.*exportAction)();
        // The export buttons are off while files are copied, so the first one coming back on marks
        // the end. Events are processed during the wait. A failed assertion leaves only this
        // helper, and the calling test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return exportButtons(menu).first()->isEnabled(); }, 10000));
    }
};

TEST_F(ExportsFixture, TextOnlySelectionWritesTranscriptsThatNeverOverwrite)
{
    text("你好");
    text("在吗", false, bob);
    // This sender has no contact record, so the transcript falls back to the first eight hex
    // digits of the id, 01234567.
    text("?", false, UserID::fromHex(u"0123456789abcdef0123456789abcdef"));
    file("photo.jpg", false);
    auto menu = exports();
    QSignalSpy completed(menu.get(), &MacSelectionExports::completed);
    menu->saveToFolder();
    menu->saveToFolder();
    // With no file to copy, both saves have completed by the time they return, and no wait is
    // needed.
    EXPECT_EQ(completed.count(), 2);
    EXPECT_EQ(banners.value(0), "部分附件尚未下载，已跳过");
    const QString first = contents(folder.filePath("out/聊天记录.txt"));
    EXPECT_EQ(contents(folder.filePath("out/聊天记录(1).txt")), first.toUtf8());
    // Formatting the expected time with the same skeleton keeps the test independent of the
    // machine's locale.
    const QString time = SkeletonDateFormatter("MMMdjmm").format(QDateTime::fromMSecsSinceEpoch(messages[0].sentAt));
    // An outgoing message is headed 我 and a known sender by the note rather than the username. A
    // file that is not downloaded still appears by name. Blank lines stand between entries, with
    // no line break after the last.
    EXPECT_EQ(first, QString("我 %1\n你好\n\n老白 %1\n在吗\n\n01234567 %1\n?\n\n我 %1\nphoto.jpg").arg(time));
}

TEST_F(ExportsFixture, FilesAreCopiedInsteadOfTheTranscriptWithSuffixesOnRepeat)
{
    text("caption");
    file("a.jpg", true, 5);
    file("b.pdf", true, 2);
    auto menu = exports();
    finish(*menu, &MacSelectionExports::saveToFolder);
    finish(*menu, &MacSelectionExports::saveToFolder);
    const QStringList names = QDir(folder.filePath("out")).entryList(QDir::Files, QDir::Name);
    // The caption produces no transcript once there are files to copy. On the second run the
    // number goes before the extension, so a.jpg becomes a(1).jpg and the earlier copy stays.
    EXPECT_EQ(names, (QStringList{"a(1).jpg", "a.jpg", "b(1).pdf", "b.pdf"}));
    EXPECT_EQ(contents(folder.filePath("out/a(1).jpg")), "a.jpg");
    EXPECT_TRUE(banners.isEmpty());
}

TEST_F(ExportsFixture, FilesAreCopiedOffTheWindowsThreadWithTheExportsOffMeanwhile)
{
    // Two stored files of one name, from different messages.
    file("a.jpg", true, 1);
    file("a.jpg", true, 2);
    auto menu = exports();
    QSignalSpy completed(menu.get(), &MacSelectionExports::completed);
    menu->saveToFolder();
    EXPECT_EQ(completed.count(), 0); // the window goes on while the files are copied
    for (QPushButton* button : exportButtons(*menu))
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    menu->saveToPictures(); // refused while the first export runs
    // Waiting runs the event loop, through which the end of the copying reaches the menu.
    ASSERT_TRUE(completed.wait(10000));
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(QDir(folder.filePath("out")).entryList(QDir::Files, QDir::Name), (QStringList{"a(1).jpg", "a.jpg"}));
    EXPECT_TRUE(QDir(folder.filePath("Pictures")).isEmpty());
    for (QPushButton* button : exportButtons(*menu))
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();

    // Closing the menu mid-way stops the copying and leaves no half-written file.
    const QString big = vault.url(*attachments.begin()->localPath);
    QFile bigFile(big);
    ASSERT_TRUE(bigFile.open(QIODevice::WriteOnly));
    bigFile.write(QByteArray(8 << 20, 'x'));
    bigFile.close();
    // Copies from the first export would otherwise be counted among the results of the second.
    QDir(folder.filePath("out")).removeRecursively();
    QDir().mkpath(folder.filePath("out"));
    menu = exports();
    menu->saveToFolder();
    // Destroys the menu right after the export was started, and the folder is examined at once, so
    // nothing partial may be there when the destructor returns.
    menu.reset();
    // How many copies were finished depends on timing, and none is fine too. Each file found must
    // be whole: 5 bytes for the untouched one or 8 MiB for the big one.
    for (const QFileInfo& info : QDir(folder.filePath("out")).entryInfoList(QDir::Files))
        EXPECT_TRUE(info.size() == 5 || info.size() == (8 << 20)) << info.fileName().toStdString();
}

// The folder chooser stays open as long as the person likes: a message recalled meanwhile leaves
// the selection and must not be saved.
TEST_F(ExportsFixture, SavingReadsTheSelectionAgainAfterTheFolderIsChosen)
{
    struct Case {
        const char* name;
        bool withFile;
        QStringList saved;
    };
    const Case cases[] = {
        {"a text left out of the transcript", false, {"聊天记录.txt"}},
        {"a file not copied", true, {"kept.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        attachments.clear();
        QDir(folder.filePath("out")).removeRecursively();
        QDir().mkpath(folder.filePath("out"));
        text("留下");
        if (c.withFile)
            file("kept.pdf", true, 1);
        // The id is copied out at once, because the message it comes from is erased later.
        const MessageID recalled = c.withFile ? file("recalled.pdf", true, 2).msgID : text("撤回了").msgID;
        // Removes the message during the choice but leaves its attachment record in place, so the
        // export has to go by the messages still selected and not by the attachments alone.
        context.chooseFolder = [&] {
            std::erase_if(messages, [&](const MessageRecord& m) { return m.msgID == recalled; });
            return chosen;
        };
        auto menu = exports();
        finish(*menu, &MacSelectionExports::saveToFolder);
        EXPECT_EQ(QDir(folder.filePath("out")).entryList(QDir::Files, QDir::Name), c.saved);
        if (!c.withFile) {
            const QByteArray transcript = contents(folder.filePath("out/聊天记录.txt"));
            EXPECT_TRUE(transcript.contains("留下"));
            EXPECT_FALSE(transcript.contains("撤回了"));
        }
    }
}

// The only selected message can be recalled while the menu or its chooser is open: there is
// nothing left to export, and an empty mail or 聊天记录.txt is no export.
TEST_F(ExportsFixture, NothingLeftSelectedExportsNothingAndClosesTheMenu)
{
    struct Case {
        const char* name;
        void (MacSelectionExports::*action)();
        bool recalledInChooser;
        // A selection that is empty before the click must not open the chooser at all, hence 0;
        // only the last case gets as far as asking.
        int chooserCalls;
    };
    const Case cases[] = {
        {"mail", &MacSelectionExports::addToMail, false, 0},
        {"folder, recalled before the click", &MacSelectionExports::saveToFolder, false, 0},
        {"folder, recalled while the chooser was open", &MacSelectionExports::saveToFolder, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        chooserCalls = 0;
        mailed.reset();
        text("撤回了");
        context.chooseFolder = [&] {
            ++chooserCalls;
            messages.clear();
            return chosen;
        };
        auto menu = exports();
        if (!c.recalledInChooser)
            messages.clear();
        QSignalSpy completed(menu.get(), &MacSelectionExports::completed);
        (menu.get()->*c.action)();
        // An export with nothing in it still completes, and that is what closes the menu.
        EXPECT_EQ(completed.count(), 1);
        EXPECT_EQ(chooserCalls, c.chooserCalls);
        EXPECT_FALSE(mailed);
        EXPECT_TRUE(QDir(folder.filePath("out")).isEmpty());
    }
}

TEST_F(ExportsFixture, CancelledChooserCopiesNothingAndDoesNotComplete)
{
    file("a.jpg", true);
    chosen.reset();
    auto menu = exports();
    QSignalSpy completed(menu.get(), &MacSelectionExports::completed);
    menu->saveToFolder();
    EXPECT_EQ(chooserCalls, 1);
    EXPECT_EQ(completed.count(), 0);
    EXPECT_TRUE(QDir(folder.filePath("out")).isEmpty());
}

TEST_F(ExportsFixture, FailedCopyStopsWithTheErrorAsBanner)
{
    file("a.jpg", true, 1);
    file("b.jpg", true, 2);
    // Whichever record comes first now has a path out of the vault, and it is skipped with the
    // same banner as a file not downloaded. The other file remains, so a copy is still attempted.
    attachments.begin()->localPath = QString("../../escape.jpg");
    // This folder is never created, which makes the copy fail.
    chosen = folder.filePath("missing-folder/inner");
    auto menu = exports();
    QSignalSpy completed(menu.get(), &MacSelectionExports::completed);
    finish(*menu, &MacSelectionExports::saveToFolder);
    QCoreApplication::processEvents();
    EXPECT_EQ(completed.count(), 0);
    ASSERT_EQ(banners.size(), 2);
    EXPECT_EQ(banners[0], "部分附件尚未下载，已跳过");
    EXPECT_FALSE(banners[1].isEmpty());
}

TEST_F(ExportsFixture, PicturesTakeOnlyImagesAndVideos)
{
    file("doc.pdf", true);
    auto documents = exports();
    QSignalSpy nothing(documents.get(), &MacSelectionExports::completed);
    documents->saveToPictures();
    EXPECT_EQ(banners, QStringList{"所选消息里没有图片或视频"});
    EXPECT_EQ(nothing.count(), 0);

    // The PDF is still selected, so this menu has to pick the video out of a mixed selection. The
    // capital letters check that the extension is matched regardless of case.
    file("clip.MOV", true);
    auto media = exports();
    QSignalSpy completed(media.get(), &MacSelectionExports::completed);
    finish(*media, &MacSelectionExports::saveToPictures);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(QDir(folder.filePath("Pictures")).entryList(QDir::Files), QStringList{"clip.MOV"});
}

TEST_F(ExportsFixture, MailCarriesTranscriptThenFiles)
{
    text("hi");
    file("a.jpg", true, 3);
    file("b.txt", true, 1);
    auto menu = exports();
    QSignalSpy completed(menu.get(), &MacSelectionExports::completed);
    menu->addToMail();
    ASSERT_TRUE(mailed);
    EXPECT_TRUE(mailed->first.contains("hi"));
    ASSERT_EQ(mailed->second.size(), 2);
    // The attachments are ordered by updatedAt, not by message: b.txt has 1 and a.jpg has 3, so
    // b.txt comes first although it was added last.
    EXPECT_TRUE(mailed->second[0].endsWith("b.txt"));
    EXPECT_TRUE(mailed->second[1].endsWith("a.jpg"));
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(banners, QStringList());
}

// A mail not opened keeps the menu; only files too many for it are told of.
TEST_F(ExportsFixture, AMailNotOpenedKeepsTheMenu)
{
    text("hi");
    file("a.jpg", true);
    const struct {
        const char* name;
        MailComposer::Outcome outcome;
        QStringList banners;
    } cases[] = {
        {"no mail program", MailComposer::Outcome::unavailable, {}},
        {"too many files", MailComposer::Outcome::tooManyFiles, {QStringLiteral("附件太多，无法添加至邮件")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mail callback reads this value when it is called, so each case gets its own outcome
        // without a new context.
        mailOutcome = c.outcome;
        banners.clear();
        auto menu = exports();
        QSignalSpy completed(menu.get(), &MacSelectionExports::completed);
        menu->addToMail();
        EXPECT_EQ(completed.count(), 0);
        EXPECT_EQ(banners, c.banners);
    }
}

} // namespace
