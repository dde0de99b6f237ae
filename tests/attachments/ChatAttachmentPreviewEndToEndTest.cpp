// Files sent by one client, previewed by the other in the preview window, against the reference
// server: each document's page says it is shown or why not, and nothing of a document runs.

#include "Tessarin/Attachments/Preview/ChatAttachmentPreview.h"
#include "Tessarin/Attachments/Preview/FilePreviewView.h"
#include "Tessarin/Attachments/Preview/FilePreviewWindow.h"
#include "Tessarin/Attachments/Preview/QuickLookPreview.h"
#include "Tessarin/Attachments/Preview/Web/PreviewWebController.h"
#include "Tessarin/Attachments/Preview/Web/PreviewWebPage.h"
#include "tests/attachments/OfficeFixtures.h"
#include "tests/e2e/model/ModelInstallation.h"
#include "tools/testserver/TestServer.h"

#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QtWebEngineCore/QWebEnginePage>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

void writePDF(const QString& path, int pages)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        painter.drawText(QPointF(500, 500), QStringLiteral("page %1").arg(page));
    }
}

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

} // namespace

TEST(ChatAttachmentPreviewEndToEndTest, ReceivedDocumentsOpenInThePreviewAndNoneOfTheirScriptsRuns)
{
    testserver::TestServer server(testserver::ServerOptions{});
    ASSERT_TRUE(server.listen());
    ModelInstallation ann, bob;
    ann.registerAccount(server.baseUrl(), QStringLiteral("ann"));
    bob.registerAccount(server.baseUrl(), QStringLiteral("bob"));
    ASSERT_TRUE(runTask(ann.model->addFriend(bob.model->identity()->userID.hex())));
    const ConversationID conversation = *ann.model->selectedConversation();

    TempFolder files;
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile file(files.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(data);
        return file.fileName();
    };
    const QString hostile = QStringLiteral("# 说明\n\n<script>window.__ran = 1</script>\n\n<img src=x onerror=\"window.__ran = 2\">\n");
    QStringList sent{write(QStringLiteral("纪要.docx"), wordDocument(3)), write(QStringLiteral("预算.xlsx"), spreadsheet(5)),
                     write(QStringLiteral("名单.csv"), "a,b\n1,2\n"), write(QStringLiteral("说明.md"), hostile.toUtf8()),
                     files.filePath(QStringLiteral("报告.pdf")), write(QStringLiteral("损坏.docx"), "PK\x03\x04 damaged")};
    writePDF(sent.at(4), 4);
    for (const QString& path : sent)
        ASSERT_TRUE(runTask(ann.model->sendAttachment(QUrl::fromLocalFile(path), conversation)));

    QList<MessageRecord> received;
    ASSERT_TRUE(waitUntil([&] {
        if (bob.model->conversations().size() == 1 && !bob.model->selectedConversation())
            bob.model->setSelectedConversation(bob.model->conversations().front().convID);
        received.clear();
        for (const MessageRecord& message : bob.model->messages())
            if (message.kind == QLatin1String("file"))
                received.append(message);
        return received.size() == sent.size();
    }, 30000));

    struct Expected {
        QString name;
        DocumentPreviewState state;
        std::optional<std::pair<qint64, qint64>> page;
    };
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
        const auto message = std::find_if(received.begin(), received.end(), [&](const MessageRecord& m) {
            return MessagePayload::decode(*m.payload).att->first().name == want.name;
        });
        ASSERT_NE(message, received.end());
        const BlobID blob = BlobID::fromHex(MessagePayload::decode(*message->payload).att->first().blobId);
        ASSERT_TRUE(ChatAttachmentPreview::open(bob.model.get(), blob, want.name, *message));
        FilePreviewWindow* window =
            ChatAttachmentPreview::windows(bob.model.get())->window(attachmentPreviewCategory(want.name));
        ASSERT_NE(window, nullptr);
        FilePreviewState* state = window->previewState();
        ASSERT_TRUE(waitUntil([&] { return state->phase().kind == FilePreviewPhase::Kind::ready; }, 30000));
        const QString shown = state->phase().url.toLocalFile();
        EXPECT_TRUE(shown.startsWith(ChatAttachmentPreview::defaultRoot() + QLatin1Char('/'))) << shown.toStdString();
        if (want.name.endsWith(QLatin1String(".pdf"))) {
            ASSERT_TRUE(waitUntil([&] { return window->view()->quickLook() != nullptr; }));
            QuickLookPreview* pages = window->view()->quickLook();
            EXPECT_TRUE(waitUntil([&] { return pages->pageCount() == want.page->second; })) << pages->pageCount();
            EXPECT_EQ(window->view()->content(), FilePreviewView::Content::quickLook);
        } else {
            auto* page = static_cast<PreviewWebController*>(state->documentPreview());
            ASSERT_TRUE(waitUntil([&] { return page->state().kind != DocumentPreviewState::Kind::loading; }, 30000));
            EXPECT_EQ(page->state(), want.state);
            EXPECT_EQ(page->page(), want.page);
            EXPECT_EQ(pageScriptResult(page->webPage(), QStringLiteral("String(window.__ran)")), QStringLiteral("undefined"));
        }
        window->close();
        EXPECT_FALSE(QFile::exists(shown));
    }
    ann.close();
    bob.close();
}

} // namespace tessarin::test
