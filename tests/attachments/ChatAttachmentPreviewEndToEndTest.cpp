// Files sent by one client, previewed by the other in the preview window, against the reference
// server: each document's page says it is shown or why not, and nothing of a document runs.

#include "Tessarin/Attachments/Preview/ChatAttachmentPreview.h"
#include "TessarinCore/Connection/Wakeup.h"
#include "Tessarin/Attachments/Preview/FilePreviewView.h"
#include "Tessarin/Attachments/Preview/FilePreviewWindow.h"
#include "Tessarin/Chat/Forward/MessageForwardView.h"
#include "Tessarin/Moments/MomentMediaForward.h"
#include "tests/attachments/OfficeFixtures.h"
#include "tests/e2e/model/ModelInstallation.h"
#include "tests/support/WebPageOf.h"
#include "tools/testserver/TestServer.h"

#include <QPainter>
#include <QPointer>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QtWebEngineCore/QWebEnginePage>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

// The painter is declared after the writer and so is destroyed first, which ends the drawing
// before the writer goes away; the PDF is complete once this returns.
void writePDF(const QString& path, int pages)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        // A new QPdfWriter already has its first page, so four pages need three calls; calling it
        // for page 1 too would leave a blank page in front.
        if (page > 1)
            writer.newPage();
        painter.drawText(QPointF(500, 500), QStringLiteral("page %1").arg(page));
    }
}

// runJavaScript answers later through its callback, so this waits for up to ten seconds. Without
// an answer the result is an empty string, which differs from the "undefined" the caller expects,
// so a silent page fails the test.
QString pageScriptResult(QWebEnginePage* page, const QString& script)
{
    QString result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value.toString();
        done = true;
    });
    waitUntil([&] { return done; }, 10000);
    return result;
}

// A part that is held until the gate opens, and then fails.
QCoro::Task<void> heldThenRefused(Wakeup* gate)
{
    // The coroutine keeps only the pointer, so the gate must outlive it.
    co_await gate->wait();
    throw std::runtime_error("refused");
}

// Ann, friends with Bob, sends him files.
class ChatAttachmentPreviewEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here also keeps the test body from running, so the tests can count on
        // two registered friends.
        ASSERT_TRUE(server.listen());
        ann.registerAccount(server.baseUrl(), QStringLiteral("ann"));
        bob.registerAccount(server.baseUrl(), QStringLiteral("bob"));
        ASSERT_TRUE(runTask(ann.model->addFriend(bob.model->identity()->userID.hex())));
        // Relies on the new friend's chat being the selected one after addFriend; the optional is
        // dereferenced without a check.
        conversation = *ann.model->selectedConversation();
    }
    void TearDown() override
    {
        // The clients are closed while the server member still exists, as members are destroyed
        // only after TearDown.
        ann.close();
        bob.close();
    }

    QString write(const QString& name, const QByteArray& data)
    {
        QFile file(files.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(data);
        // The QFile closes as it goes out of scope, so the data is on disk before the caller sends
        // the path.
        return file.fileName();
    }
    // Waits until Bob has `count` file messages and hands them back.
    QList<MessageRecord> received(qsizetype count)
    {
        QList<MessageRecord> files;
        waitUntil([&] {
            // Bob has to have a conversation selected before his messages can be read, so his only
            // one is selected as soon as it appears.
            if (bob.model->conversations().size() == 1 && !bob.model->selectedConversation())
                bob.model->setSelectedConversation(bob.model->conversations().front().convID);
            // Each poll counts afresh; without the clear, one file seen in two polls would count
            // as two.
            files.clear();
            for (const MessageRecord& message : bob.model->messages())
                if (message.kind == QLatin1String("file"))
                    files.append(message);
            return files.size() == count;
        }, 30000);
        // After a timeout this holds whatever the last poll found, so callers check the size
        // again.
        return files;
    }

    // Declared before the clients, so it is destroyed after them.
    testserver::TestServer server{testserver::ServerOptions{}};
    ModelInstallation ann, bob;
    ConversationID conversation;
    TempFolder files;
};

} // namespace

TEST_F(ChatAttachmentPreviewEndToEndTest, ReceivedDocumentsOpenInThePreviewAndNoneOfTheirScriptsRuns)
{
    // Two ways to run code from Markdown: a script element and the error handler of an image that
    // cannot load. Either one would leave a number in window.__ran.
    const QString hostile = QStringLiteral("# 说明\n\n<script>window.__ran = 1</script>\n\n<img src=x onerror=\"window.__ran = 2\">\n");
    // The PDF entry is only a path here; writePDF fills it below through index 4, so the order of
    // this list matters. The damaged document starts with the ZIP signature but has no archive
    // behind it.
    QStringList sent{write(QStringLiteral("纪要.docx"), wordDocument(3)), write(QStringLiteral("预算.xlsx"), spreadsheet(5)),
                     write(QStringLiteral("名单.csv"), "a,b\n1,2\n"), write(QStringLiteral("说明.md"), hostile.toUtf8()),
                     files.filePath(QStringLiteral("报告.pdf")), write(QStringLiteral("损坏.docx"), "PK\x03\x04 damaged")};
    writePDF(sent.at(4), 4);
    for (const QString& path : sent)
        ASSERT_TRUE(runTask(ann.model->sendAttachment(QUrl::fromLocalFile(path), conversation)));

    const QList<MessageRecord> arrived = received(sent.size());
    ASSERT_EQ(arrived.size(), sent.size());

    struct Expected {
        QString name;
        DocumentPreviewState state;
        std::optional<std::pair<qint64, qint64>> page;
    };
    // The pairs are the current page, counted from 1, and the total: wordDocument(3) gives 1 and
    // 3, the four-page PDF 1 and 4. The others report no pages.
    const QList<Expected> expected{
        {QStringLiteral("纪要.docx"), DocumentPreviewState::ready(), std::pair<qint64, qint64>(1, 3)},
        {QStringLiteral("预算.xlsx"), DocumentPreviewState::ready(), std::nullopt},
        {QStringLiteral("名单.csv"), DocumentPreviewState::ready(), std::nullopt},
        {QStringLiteral("说明.md"), DocumentPreviewState::ready(), std::nullopt},
        {QStringLiteral("报告.pdf"), DocumentPreviewState::ready(), std::pair<qint64, qint64>(1, 4)},
        {QStringLiteral("损坏.docx"), DocumentPreviewState::failed(QStringLiteral("corrupt")), std::nullopt},
    };
    for (const Expected& want : expected) {
        SCOPED_TRACE(want.name.toStdString());
        // Found by name, so the test does not depend on the order in which the files arrive.
        const auto message = std::find_if(arrived.begin(), arrived.end(), [&](const MessageRecord& m) {
            return MessagePayload::decode(*m.payload).att->first().name == want.name;
        });
        ASSERT_NE(message, arrived.end());
        const BlobID blob = BlobID::fromHex(MessagePayload::decode(*message->payload).att->first().blobId);
        ASSERT_TRUE(ChatAttachmentPreview::open(bob.model.get(), blob, want.name, *message, {}));
        FilePreviewWindow* window =
            ChatAttachmentPreview::windows(bob.model.get())->window(attachmentPreviewCategory(want.name));
        ASSERT_NE(window, nullptr);
        FilePreviewState* state = window->previewState();
        // There are two stages to wait for: this one ends when the file has a local URL, and the
        // page may still be loading the document then, which the second wait covers.
        ASSERT_TRUE(waitUntil([&] { return state->phase().kind == FilePreviewPhase::Kind::ready; }, 30000));
        const QString shown = state->phase().url.toLocalFile();
        EXPECT_TRUE(shown.startsWith(ChatAttachmentPreview::defaultRoot() + QLatin1Char('/'))) << shown.toStdString();
        // Every one of them, the PDF too, is parsed in the sandboxed page.
        DocumentPreview* page = state->documentPreview();
        ASSERT_TRUE(waitUntil([&] { return page->state().kind != DocumentPreviewState::Kind::loading; }, 30000));
        EXPECT_EQ(page->state(), want.state);
        EXPECT_EQ(page->page(), want.page);
        // The window made the page's view.
        EXPECT_EQ(pageScriptResult(webPageOf(page->view(nullptr)), QStringLiteral("String(window.__ran)")),
                  QStringLiteral("undefined"));
        window->close();
        // Closing the window has to remove the local copy it showed; the path was saved earlier
        // for this check.
        EXPECT_FALSE(QFile::exists(shown));
    }
}

// The preview of a received document and the forward windows show the account's files and
// chats: signing out closes them, and a forward still sending closes once its run has ended.
TEST_F(ChatAttachmentPreviewEndToEndTest, SigningOutClosesThePreviewAndTheForwardWindows)
{
    const QString notes = write(QStringLiteral("纪要.txt"), "只给 bob 看的纪要");
    ASSERT_TRUE(runTask(ann.model->sendAttachment(QUrl::fromLocalFile(notes), conversation)));
    const QList<MessageRecord> arrived = received(1);
    ASSERT_EQ(arrived.size(), 1);
    const MessageRecord message = arrived.front();
    const ConversationID withAnn = bob.model->conversations().front().convID;

    const BlobID blob = BlobID::fromHex(MessagePayload::decode(*message.payload).att->first().blobId);
    ASSERT_TRUE(ChatAttachmentPreview::open(bob.model.get(), blob, QStringLiteral("纪要.txt"), message, {}));
    // A QPointer turns null when its object is destroyed, so the checks after signing out tell a
    // deleted window from one that is merely hidden.
    QPointer<FilePreviewWindow> preview =
        ChatAttachmentPreview::windows(bob.model.get())->window(AttachmentPreviewCategory::text);
    ASSERT_TRUE(preview);
    ASSERT_TRUE(waitUntil([&] { return preview->previewState()->phase().kind == FilePreviewPhase::Kind::ready; }, 30000));
    const QString shown = preview->previewState()->phase().url.toLocalFile();
    QPointer<MessageForwardView> idle = MessageForwardController::present({message}, bob.model.get(), nullptr);
    QPointer<MomentMediaForwardView> medium =
        MomentMediaForwardController::present(QUrl::fromLocalFile(notes), bob.model.get(), nullptr, nullptr);
    // Owned by the test, while the send callback and its coroutine hold only the raw pointer; it
    // has to last until the held part has finished.
    auto gate = std::make_unique<Wakeup>();
    bool held = false;
    // This callback takes the place of real sending: it notes that a part was reached and then
    // leaves it waiting at the gate.
    QPointer<MessageForwardView> sending = new MessageForwardView(
        {message}, bob.model.get(), nullptr, [gate = gate.get(), &held](MessageForwardPart, ConversationID) {
            held = true;
            return heldThenRefused(gate);
        });
    sending->showAsWindow();
    // A target chat is chosen before send, so the run has somewhere to forward to.
    sending->toggle(withAnn);
    sending->send();
    ASSERT_TRUE(sending->sending());
    // The forward reads its parts on a worker first: a sign-out before it holds one ends the
    // run at once, and the window with it.
    ASSERT_TRUE(waitUntil([&] { return held; }));

    AppModel::LogoutOptions signOut;
    signOut.confirmDeregister = true; // bob's only device
    runTask(bob.model->performLogout(signOut));
    ASSERT_FALSE(bob.model->identity());
    EXPECT_TRUE(waitUntil([&] { return !preview && !idle && !medium; }));
    EXPECT_FALSE(QFile::exists(shown));
    // Signing out has finished while the part is still held, so this window must have outlived it.
    // The ASSERT guards the dereference on the next line.
    ASSERT_TRUE(sending);
    EXPECT_TRUE(sending->isVisible());
    // Lets the held part go on and throw, so the run ends in a failure; the window must close
    // after that as well.
    gate->wakeAll();
    EXPECT_TRUE(waitUntil([&] { return !sending; }));
}

} // namespace tessarin::test
