#include "Tessarin/Chat/Conversation/ChatHeaderBar.h"
#include "Tessarin/Chat/List/ConversationListView.h"
#include "Tessarin/Chat/List/SearchResultsSection.h"
#include "Tessarin/Chat/Sidebar/ChatInfoSidebar.h"
#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Design/TextHead.h"
#include "tests/contacts/ContactsFixture.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListView>

#include <functional>

namespace tessarin::test {
namespace {

// A text whose first character carries more zero-width marks than a preview holds, then `tail`.
// Laid out whole, the marks take no room and the tail is drawn; cut to the preview first, as the
// sites do before eliding, the tail is gone and the site draws what it draws without the tail.
QString beyondThePreview(const QString& tail)
{
    return QStringLiteral("a") + QString(previewCharacterLimit + 500, QChar(0x0301)) + tail;
}

QByteArray pixelsOf(QWidget& widget)
{
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
}

class LinePreviewSitesTest : public ContactsFixture {};

// Every site that elides a line or two of a peer's text hands it only the preview's head: a name
// or a message can be 100,000 characters long, and eliding lays the whole string out.
TEST_F(LinePreviewSitesTest, EverySiteShowsOnlyThePreviewsHead)
{
    ConversationRecord listed = conversation(QStringLiteral("Chat"));
    store({listed});
    ConversationListView list(model.get(), nullptr, [] {});
    list.resize(260, 200);
    list.show();

    struct Site {
        const char* name;
        std::function<QByteArray(const QString&)> shown;
    };
    const Site sites[] = {
        {"conversation list preview",
         [&](const QString& text) {
             listed.lastPreview = text;
             model->store().saveConversation(listed);
             EXPECT_TRUE(waitUntil([&] {
                 const auto& rows = model->conversations();
                 return std::any_of(rows.begin(), rows.end(), [&](const ConversationRecord& r) {
                     return r.convID == listed.convID && r.lastPreview == text;
                 });
             }));
             drain();
             return pixelsOf(*list.listView()->viewport());
         }},
        {"chat header title",
         [](const QString& text) {
             ChatHeaderBar header;
             header.resize(600, ChatHeaderBar::barHeight);
             ChatHeaderBar::State state;
             state.title = text;
             header.setState(state);
             return header.findChild<QLabel*>(QStringLiteral("conversation-title"))->text().toUtf8();
         }},
        {"quote summary",
         [](const QString& text) {
             QuoteBlock quote(QStringLiteral("bob"), text, false, false, [] {}, {});
             quote.resize(300, quote.sizeHint().height());
             quote.show();
             return pixelsOf(quote);
         }},
        {"search hit body",
         [](const QString& text) {
             MessageRecord message;
             message.kind = QStringLiteral("text");
             message.body = text;
             SearchResultRow row(message, QStringLiteral("bob"));
             row.resize(224, row.sizeHint().height());
             return pixelsOf(row);
         }},
        {"sidebar peer name",
         [&](const QString& text) {
             const ContactRecord peer = contact(text);
             const ConversationID direct = ConversationID::random();
             model->store().saveConversation(ConversationRecord::make(direct, ConversationKind::direct, peer.userID));
             reloadContacts();
             EXPECT_TRUE(waitUntil([&] { return model->peerContact(direct).has_value(); }));
             ChatInfoSidebar sidebar(model.get(), nullptr, direct, [] {}, [] {}, [] {});
             sidebar.resize(250, 600);
             sidebar.show();
             QCoreApplication::processEvents();
             const QLabel* name = sidebar.findChild<QLabel*>(QStringLiteral("cellName"));
             return name ? name->text().toUtf8() : QByteArray();
         }},
    };
    for (const Site& site : sites) {
        SCOPED_TRACE(site.name);
        // The site does show a tail that is within the preview.
        ASSERT_NE(site.shown(QStringLiteral("aTAIL")), site.shown(QStringLiteral("a")));
        const QByteArray withoutTail = site.shown(beyondThePreview(QString()));
        EXPECT_EQ(site.shown(beyondThePreview(QStringLiteral("TAIL"))), withoutTail);
    }
}

} // namespace
} // namespace tessarin::test
