/*
 * Checks the contacts pane at two levels: the static filter and sort of ContactsPaneRows on
 * records in memory, and a whole ContactsView over the fixture's model. The view tests store
 * contacts, reload the model, then build a view, which reads the shared SectionState and reports
 * an opened chat through a callback counted in opened. Opening a chat is asynchronous, so those
 * tests look at the state right after the call and again once the view has stopped opening. The
 * last tests measure labels and compare grabbed pixels, for which the views are given a size or
 * shown first.
 */
#include "tests/contacts/ContactsFixture.h"

#include "Tessarin/Contacts/ContactsPaneRows.h"
#include "Tessarin/Contacts/ContactsView.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/SearchField.h"
#include "Tessarin/Design/SectionState.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/WrappingLabel.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/ButtonFill.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

namespace tessarin::test {
namespace {

using PaneRowKind = ContactsPaneRows::Kind;

// Builds a record in memory with a random id; nothing reaches the store, which is enough for the
// static filter.
ContactRecord named(const QString& username, std::optional<QString> note = std::nullopt)
{
    ContactRecord c;
    c.userID = UserID::random();
    c.username = username;
    c.note = std::move(note);
    return c;
}

// Turns contacts into their shown names, so that one comparison covers both which contacts are
// left and their order.
QStringList names(const std::vector<ContactRecord>& contacts)
{
    QStringList out;
    for (const ContactRecord& c : contacts)
        out.append(c.displayName());
    return out;
}

TEST(ContactsPaneRowsTest, ContactsFilterAndSortByNameWithNumbersByValue)
{
    const ContactRecord self = named(QStringLiteral("我自己"));
    // A note takes the place of the user name in what is shown: "x" appears as "Alice", and
    // "spaces" as its note of two blanks, since a blank note still counts as one.
    const std::vector<ContactRecord> contacts{named(QStringLiteral("用户10")), named(QStringLiteral("用户2")),
                                              named(QStringLiteral("bob")), named(QStringLiteral("x"), QStringLiteral("Alice")),
                                              named(QStringLiteral("spaces"), QStringLiteral("  ")), self};
    const QCollator collator = ContactsPaneRows::nameCollator();
    struct Case {
        QString query;
        QStringList expected;
    };
    // Without a query the numbers in names sort by value, so 用户2 stands before 用户10. A query
    // ignores case and is not trimmed: two blanks find just the contact whose note is blank. One's
    // own name finds nothing, because oneself is taken out whatever the query is.
    const std::vector<Case> cases{
        {{}, {QStringLiteral("  "), QStringLiteral("Alice"), QStringLiteral("bob"), QStringLiteral("用户2"), QStringLiteral("用户10")}},
        {QStringLiteral("BOB"), {QStringLiteral("bob")}},
        {QStringLiteral("用户"), {QStringLiteral("用户2"), QStringLiteral("用户10")}},
        {QStringLiteral("  "), {QStringLiteral("  ")}},
        {QStringLiteral("x"), {QStringLiteral("Alice")}}, // the user name is searched too
        {QStringLiteral("我自己"), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(ContactsPaneRows::filterContacts(contacts, self.userID, c.query, collator)), c.expected)
            << c.query.toStdString();
    }
    // With no own id known nobody is left out, so all six contacts come back, the one called self
    // among them.
    EXPECT_EQ(ContactsPaneRows::filterContacts(contacts, std::nullopt, {}, collator).size(), contacts.size());
}

class ContactsViewTest : public ContactsFixture {
protected:
    // Handed to the view by pointer, so a test can change it before or after the view is made.
    SectionState state;
    // Counts how often a view has asked for the chat to be shown.
    int opened = 0;
    std::unique_ptr<ContactsView> makeView()
    {
        return std::make_unique<ContactsView>(model.get(), &state, nullptr, [this] { ++opened; });
    }
    // Reduces the rows to their kinds in order, which lets a test compare the pane's whole
    // structure at once.
    static std::vector<PaneRowKind> kinds(const ContactsPaneRows& rows)
    {
        std::vector<PaneRowKind> out;
        for (int i = 0; i < rows.rowCount(); ++i)
            out.push_back(rows.entry(i).kind);
        return out;
    }
};

TEST_F(ContactsViewTest, FreshPaneFoldsGroupsListsTheAssistantFirstAndHidesOneself)
{
    contact(QStringLiteral("用户10"));
    contact(QStringLiteral("用户2"));
    // One's own id is stored as a contact on purpose, so that the pane has somebody to hide.
    contact(QStringLiteral("me"), std::nullopt, me());
    reloadContacts();
    store({conversation(QStringLiteral("爬山群"))});
    auto view = makeView();
    const ContactsPaneRows& rows = *view->rows();
    // The groups start folded: the stored group has no row of its own here, though groups() still
    // counts it.
    EXPECT_EQ(kinds(rows), (std::vector<PaneRowKind>{PaneRowKind::groupsHeader, PaneRowKind::contactsHeader, PaneRowKind::assistant, PaneRowKind::contact, PaneRowKind::contact}));
    EXPECT_EQ(rows.groups().size(), 1u);
    EXPECT_EQ(names(rows.contacts()), (QStringList{QStringLiteral("用户2"), QStringLiteral("用户10")}));
    // A query unfolds the contacts but not the groups; nothing matching says so.
    view->activateRow(1); // fold the contacts
    EXPECT_EQ(kinds(rows), (std::vector<PaneRowKind>{PaneRowKind::groupsHeader, PaneRowKind::contactsHeader}));
    view->searchField()->lineEdit()->setText(QStringLiteral("爬"));
    // QLineEdit::setText does not emit textEdited, the signal of real typing, so the test emits
    // edited itself.
    emit view->searchField()->edited(QStringLiteral("爬"));
    // The query is part of the group's title and of no contact's name. The folded groups therefore
    // show just their header, and the contacts, unfolded by the query, show the no-match line.
    EXPECT_EQ(kinds(rows), (std::vector<PaneRowKind>{PaneRowKind::groupsHeader, PaneRowKind::contactsHeader, PaneRowKind::noMatch}));
    EXPECT_EQ(rows.data(rows.index(2)).toString(), QStringLiteral("没有匹配的联系人"));
    EXPECT_EQ(rows.groups().size(), 1u);
    view->searchField()->clearButton()->click();
    // The unfolding lasted as long as the query: once it is cleared the contacts are folded again,
    // as they were left.
    EXPECT_EQ(kinds(rows), (std::vector<PaneRowKind>{PaneRowKind::groupsHeader, PaneRowKind::contactsHeader}));
}

TEST_F(ContactsViewTest, SelectingShowsTheCardAndCompactGoesBackOnReset)
{
    const ContactRecord bob = contact(QStringLiteral("bob"), QStringLiteral("鲍勃"));
    reloadContacts();
    // Set before the view is made, so that the view starts out in the compact layout.
    state.compact = true;
    auto view = makeView();
    view->resize(400, 600);
    view->show();
    EXPECT_FALSE(view->showsDetail());
    view->selectContact(bob.userID);
    EXPECT_TRUE(view->showsDetail());
    EXPECT_TRUE(view->showsCompactDetail());
    EXPECT_EQ(view->sendButton()->text(), QStringLiteral("发消息"));
    // The reset is signalled by a changed counter that refresh() notices. It leaves the compact
    // card but keeps the chosen contact, which is why selectedID() still gives bob.
    ++state.compactNavigationReset;
    view->refresh();
    EXPECT_FALSE(view->showsCompactDetail());
    EXPECT_EQ(view->rows()->selectedID(), bob.userID);
    // Oneself is never shown.
    view->selectContact(me());
    // Choosing oneself also takes away the card of bob, who was selected until then.
    EXPECT_FALSE(view->showsDetail());
}

TEST_F(ContactsViewTest, SendMessageOpensTheChatOnlyWhileTheContactIsStillChosen)
{
    const ContactRecord bob = contact(QStringLiteral("bob"));
    const ContactRecord carol = contact(QStringLiteral("carol"));
    reloadContacts();
    auto view = makeView();
    view->selectContact(bob.userID);
    view->sendMessage();
    // The answer needs the event loop, so the opening state can be read right after the call,
    // before waitUntil lets events run.
    EXPECT_TRUE(view->isOpening());
    EXPECT_EQ(view->sendButton()->text(), QStringLiteral("正在打开…"));
    EXPECT_FALSE(view->sendButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !view->isOpening(); }));
    EXPECT_EQ(opened, 1);
    // The id of a direct chat follows from the two user ids, so the test can work it out without
    // asking the store.
    EXPECT_EQ(model->selectedConversation(), Conversation::directID(me(), bob.userID));
    view->selectContact(bob.userID);
    view->sendMessage();
    // No events run between sendMessage() and this line, so the answer for bob comes when carol is
    // already chosen. It ends the opening state but must not call the callback, and opened stays
    // at 1.
    view->selectContact(carol.userID); // moved on before the answer
    ASSERT_TRUE(waitUntil([&] { return !view->isOpening(); }));
    EXPECT_EQ(opened, 1);
}

// While the chat is being opened the button cannot be pressed, and it must not look like the
// green one that can.
TEST_F(ContactsViewTest, TheSendButtonLooksDisabledWhileTheChatOpens)
{
    const ContactRecord bob = contact(QStringLiteral("bob"));
    reloadContacts();
    auto view = makeView();
    view->resize(800, 600);
    view->show();
    view->selectContact(bob.userID);
    QPushButton* send = view->sendButton();
    ASSERT_TRUE(send->isEnabled());
    // The enabled fill has to be taken before sendMessage() disables the button, as it is what the
    // later fill is measured against.
    const QColor enabled = buttonFill(send);
    view->sendMessage();
    ASSERT_FALSE(send->isEnabled());
    expectWashedOut(buttonFill(send), enabled);
    // Waits for the opening to end, so that no answer is still due when the view is destroyed.
    ASSERT_TRUE(waitUntil([&] { return !view->isOpening(); }));
}

TEST_F(ContactsViewTest, AssistantOpensOnceAndAddFriendShowsTheSheet)
{
    auto view = makeView();
    view->openFileTransferAssistant();
    // The second call comes while the first is still under way and must be ignored: the callback
    // runs once, not twice.
    view->openFileTransferAssistant();
    EXPECT_TRUE(view->isOpeningAssistant());
    ASSERT_TRUE(waitUntil([&] { return !view->isOpeningAssistant(); }));
    EXPECT_EQ(opened, 1);
    // The assistant is the conversation with oneself, so opening it selects that one.
    EXPECT_TRUE(model->isSelfConversation(*model->selectedConversation()));
    view->addFriendButton()->click();
    ASSERT_TRUE(view->presentedSheet());
    EXPECT_EQ(view->presentedSheet()->size(), QSize(420, 240));
    view->presentedSheet()->close();
    EXPECT_EQ(view->searchField()->lineEdit()->accessibleName(), QStringLiteral("搜索联系人"));
}

} // namespace
// The card is at most 360 points wide: a long name wraps, inside a word longer than its line too
// (a user name of 32 letters lost its end at the edge), and one of any length from a server is
// shown by its head.
TEST_F(ContactsViewTest, TheCardKeepsLongNamesInsideItsWidth)
{
    const QString huge = QString(300000, QLatin1Char('n'));
    // 26 small letters, an underscore and 5 capitals make 32 characters, with no blank at which a
    // line could break.
    const ContactRecord longest = contact(QStringLiteral("abcdefghijklmnopqrstuvwxyz_ABCDE"));
    const ContactRecord remarked =
        contact(QStringLiteral("carol"), QString::fromUtf8("王小明 大学同学 北京海淀 计算机系 篮球队 老乡"));
    const ContactRecord hostile = contact(huge);
    reloadContacts();
    auto view = makeView();
    view->resize(1000, 700);
    view->show();
    for (const ContactRecord& person : {longest, remarked, hostile}) {
        view->selectContact(person.userID);
        // Lets the layout for the newly chosen contact take place before anything is measured.
        QCoreApplication::processEvents();
        for (WrappingLabel* label : {view->cardName(), view->cardUsername()}) {
            QWidget* card = view->sendButton()->parentWidget();
            // The label may sit in nested layouts, so its right edge is mapped into the card's
            // coordinates before the two are compared.
            const int right = label->mapTo(card, QPoint(label->width(), 0)).x();
            EXPECT_LE(right, card->width()) << person.username.left(40).toStdString();
            // Every line whole within its width, and tall enough for them.
            const QStringList lines = label->shownLines();
            for (const QString& line : lines)
                EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width()) << line.left(40).toStdString();
            // The lines joined without a separator must give the text again, so wrapping may drop
            // no character, not even the blank at a break.
            EXPECT_EQ(lines.join(QString()), label->text()) << person.username.left(40).toStdString();
            // A label lower than its wrapped text needs would cut off the last lines, although
            // each of them fits in width.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << person.username.left(40).toStdString();
        }
    }
    // The loop ended with the huge name, so the card still shows it, cut by the same function and
    // limit.
    EXPECT_TRUE(view->cardName()->text() == textHead(huge, previewCharacterLimit, true));
}

// A row shows its name on one line: a name with line breaks from a server ran over three lines of
// its row, and a long one ends in "…" inside it.
TEST_F(ContactsViewTest, ARowShowsItsNameOnOneLine)
{
    // The second name breaks at U+2028, the Unicode line separator, which is not "\n" but starts a
    // new line in Qt's text layout all the same. The third has 200 characters and is too long for
    // the row.
    for (const QString& name : {QStringLiteral("第一行\n第二行\n第三行"), QStringLiteral("第一行\u2028第二行"),
                                QStringLiteral("超长的名字").repeated(40)}) {
        SCOPED_TRACE(name.left(20).toStdString());
        const ContactRecord person = contact(name);
        reloadContacts();
        auto view = makeView();
        view->resize(760, 520);
        view->show();
        QCoreApplication::processEvents();
        const ContactsPaneRows& rows = *view->rows();
        int row = -1;
        // Contacts from earlier rounds stay in the store, so the row is looked up by user id. A
        // contact entry's index points into contacts(), not into the rows.
        for (int i = 0; i < rows.rowCount(); ++i)
            if (rows.entry(i).kind == PaneRowKind::contact && rows.contacts()[size_t(rows.entry(i).index)].userID == person.userID)
                row = i;
        ASSERT_GE(row, 0);
        const QRect rect = view->listView()->visualRect(rows.index(row));
        const QImage image = view->listView()->viewport()->grab(rect).toImage();
        // The rows of pixels the name inks, right of the avatar.
        const QRgb background = image.pixel(image.width() - 2, 1);
        // The bounds start out reversed, so the first inked pixel sets them all. A bottom still at
        // -1 means that nothing was drawn.
        int top = image.height(), bottom = -1, right = -1;
        // Columns are read from x = 56 on, so the avatar's own pixels do not count as part of the
        // name.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 22 + 30 + 4; x < image.width(); ++x)
                if (image.pixel(x, y) != background) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    right = std::max(right, x);
                }
        ASSERT_GE(bottom, 0);
        // The ink may be no taller than one line of the body font; a second line would exceed
        // that.
        EXPECT_LE(bottom - top + 1, QFontMetrics(Typography::font(Typography::Style::body)).height());
        EXPECT_LE(right, image.width() - 22);
    }
}

// The pane stays open across a switch between light and dark: its parts then look as in a pane made
// in the new appearance (the add-friend button kept the old background, white under white text).
TEST_F(ContactsViewTest, APaneSwitchedToAnAppearanceLooksLikeOneMadeInIt)
{
    const ContactRecord bob = contact(QStringLiteral("bob"));
    reloadContacts();
    const AppearanceRestore restore;
    // Both directions are tried, since a colour left behind by a switch to dark need not show in a
    // switch to light.
    for (const auto& [from, to] : {std::pair{Appearance::light, Appearance::dark}, {Appearance::dark, Appearance::light}}) {
        switchAppearance(from);
        // This pane is built before the switch and lives through it, while the other is built
        // after it. Both choose the same contact, so their buttons have the same text and state,
        // and just the way they came to the appearance differs.
        auto switched = makeView();
        switched->show();
        switched->selectContact(bob.userID);
        switchAppearance(to);
        auto made = makeView();
        made->show();
        made->selectContact(bob.userID);
        // Pairs the same button of both panes with a name for the failure message.
        const struct {
            const char* name;
            QWidget* switched;
            QWidget* made;
        } parts[] = {
            {"add friend", switched->addFriendButton(), made->addFriendButton()},
            {"safety number", switched->safetyButton(), made->safetyButton()},
            {"send message", switched->sendButton(), made->sendButton()},
        };
        // Whole images are compared, so one pixel of background, border or text left in the old
        // colours is enough to fail.
        for (const auto& part : parts)
            EXPECT_EQ(part.switched->grab().toImage(), part.made->grab().toImage())
                << part.name << " after a switch to " << int(to);
    }
}

} // namespace tessarin::test
