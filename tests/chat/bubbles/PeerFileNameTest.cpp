/*
 * Checks that a file name chosen by a peer is shown literally and in its true order wherever the
 * application shows it. The helpers put a name on a card, a picture or a message record, and
 * hoverToolTip brings up a widget's tooltip without a mouse. One test compares these tooltips for
 * a set of hostile names. The other takes a single name with direction controls through a table of
 * places, each a function that builds what it needs and returns the text shown there.
 */
#include "Tessarin/Attachments/FileMessageCard.h"
#include "Tessarin/Chat/Bubbles/AttachmentBubble.h"
#include "Tessarin/Chat/Bubbles/ImageAttachmentBubble.h"
#include "Tessarin/Chat/Conversation/ReminderSummary.h"
#include "Tessarin/Chat/History/ChatHistoryRow.h"
#include "Tessarin/Chat/List/SearchResultsSection.h"
#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Favorites/FavoriteKindEntry.h"
#include "Tessarin/Media/MacMediaGalleryGrid.h"
#include "Tessarin/Platform/Notifications/NotificationBridge.h"
#include "Tessarin/Preferences/AppPreferenceValues.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "tests/support/HostileText.h"
#include "tests/support/ShownText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include <functional>

using namespace tessarin;
using namespace tessarin::test;

namespace peerfilenametest {

// The tooltip that resting the mouse on `widget` brings up.
QString hoverToolTip(QWidget* widget)
{
    // Sent straight to the widget, so there is no hover delay to wait for. The event carries the
    // same point twice, in the widget's and in the screen's coordinates.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(widget, &hover);
    const QLabel* tip = visibleToolTip();
    // The label belongs to Qt and may be gone once the tip is hidden, so its text is copied first.
    // Without a tip the result is empty, which the callers' comparisons then reject.
    const QString text = tip ? tip->text() : QString();
    QToolTip::hideText();
    return text;
}

// The tooltips on a peer's file card and on a picture it names, as a person reads them.
QString fileCardToolTip(const QString& name)
{
    AttachmentBubble::Inputs file;
    file.name = name;
    AttachmentBubble card(file);
    card.resize(card.sizeForWidth(AttachmentBubble::cardWidth));
    card.show();
    return textAsShown(hoverToolTip(&card));
}

QString pictureToolTip(const QString& name)
{
    ImageAttachmentBubble::Inputs image;
    image.name = name;
    image.attachment.name = name;
    ImageAttachmentBubble picture(image);
    // The size is given by hand and has to contain the point (5, 5) at which the hover is sent.
    picture.resize(200, 150);
    picture.show();
    return textAsShown(hoverToolTip(&picture));
}

// The hostile name as a person should read it: the characters that reorder text left out.
QString withoutReordering(QString name)
{
    for (const char16_t control : {u'\u200E', u'\u200F', u'\u202A', u'\u202B', u'\u202C', u'\u202D', u'\u202E',
                                   u'\u2066', u'\u2067', u'\u2068', u'\u2069'})
        name.remove(QChar(control));
    return name;
}

// A message of kind file carries the name in its body. Each call draws new random IDs, so two
// calls with one name give two different messages.
MessageRecord fileMessage(const QString& name)
{
    MessageRecord message;
    message.msgID = MessageID::random();
    message.convID = ConversationID::random();
    message.senderUserID = UserID::random();
    message.kind = QStringLiteral("file");
    message.body = name;
    return message;
}

} // namespace peerfilenametest

using namespace peerfilenametest;

// A peer names the file: resting the mouse on its card or picture shows the name as typed (but
// for what would reorder it), and never as markup (an <img> of /dev/zero read until the window was killed).
TEST(PeerFileNameTest, FileCardsAndPicturesShowThePeersNameLiterallyOnHover)
{
    for (const QString& name : hostileNames()) {
        SCOPED_TRACE(name.toStdString());
        // The card's tooltip may say more than the name, so the name only has to be in it; the
        // picture's has to be the name and nothing else.
        EXPECT_TRUE(fileCardToolTip(name).contains(withoutReordering(name)));
        EXPECT_EQ(pictureToolTip(name), withoutReordering(name));
    }
}

// "报告\u202Efdp.exe" read "报告exe.pdf" and is saved as the program "报告fdp.exe": wherever the
// name shows, it shows in the order it is saved in.
TEST(PeerFileNameTest, ADirectionOverrideInAFileNameReordersItNowhere)
{
    // U+2067 opens a right-to-left isolate, U+202E forces the letters after it to run backwards,
    // and U+2069 closes the isolate. Dropping only the override would still leave the other two.
    const QString name = QStringLiteral("\u2067报告\u202Efdp.exe\u2069");
    const QString saved = QStringLiteral("报告fdp.exe");
    struct Place {
        const char* where;
        // Called inside the loop, so the widgets and records of a place exist only while it is
        // checked. The functions hold the name by reference and must not outlive this test.
        std::function<QString()> shown;
    };
    // A card 260 wide may break the name over several lines; joining them with nothing in between
    // gives the whole name back for the search.
    const Place places[] = {
        {"the file card",
         [&] { return FileMessageCard(name, 1, AttachmentState::ready, 260).nameLines().join(QString()); }},
        {"the file card's spoken label",
         [&] { return FileMessageCard(name, 1, AttachmentState::ready, 260).accessibilityText(); }},
        {"the file card's tooltip", [&] { return fileCardToolTip(name); }},
        {"a picture's tooltip", [&] { return pictureToolTip(name); }},
        {"the gallery's tile",
         [&] {
             // The grid gives its label by tile index, so a single item is set and tile 0 is asked
             // for.
             MacMediaGalleryGrid grid(nullptr, [](int) {});
             MediaGalleryItem item;
             item.id = QStringLiteral("a");
             item.fileName = name;
             grid.setInputs({item}, item.id, {});
             return grid.accessibleLabel(0);
         }},
        {"the history window's row", [&] { return ChatHistoryRow::previewText(fileMessage(name)); }},
        {"a quote of the message", [&] { return QuoteBlock::previewText(fileMessage(name)); }},
        {"the search result's row",
         [&] { return SearchResultRow(fileMessage(name), QStringLiteral("朋友")).accessibleName(); }},
        {"the notification",
         [&] { return NotificationBridge::content(fileMessage(name), {}, {}, false, AppPreferenceValues{}).body; }},
        {"a reminder",
         [&] {
             // Kept in a variable because the attachment record has to carry this message's ID,
             // and another call of fileMessage would make a new one. The record is passed under
             // its blob ID and holds the name as well as the body does.
             const MessageRecord message = fileMessage(name);
             AttachmentRecord record;
             record.blobID = BlobID::random();
             record.msgID = message.msgID;
             record.name = name;
             return reminderSummary(message, {}, {{record.blobID, record}});
         }},
        {"the conversation list's preview",
         [&] {
             MessagePayload::Attachment file;
             file.name = name;
             MessagePayload payload;
             payload.t = MessagePayload::Kind::file;
             payload.att = QList<MessagePayload::Attachment>{file};
             // A missing preview becomes an empty text, which fails the search for the name, so a
             // place that shows nothing does not pass.
             return payload.previewText().value_or(QString());
         }},
        {"a favorite's title",
         [&] {
             // Only the title is set here and only the body in the next entry, so each shows the
             // name from its own field.
             FavoriteRecord favorite;
             favorite.kind = FavoriteKind::file;
             favorite.title = name;
             return favoriteDisplayTitle(favorite);
         }},
        {"a favorite's body",
         [&] {
             FavoriteRecord favorite;
             favorite.kind = FavoriteKind::file;
             favorite.body = name;
             return favoriteDisplayBody(favorite).value_or(QString());
         }},
    };
    for (const Place& place : places) {
        const QString shown = place.shown();
        EXPECT_TRUE(shown.contains(saved) && shown == withoutReordering(shown))
            << place.where << ": " << shown.toStdString();
    }
}
