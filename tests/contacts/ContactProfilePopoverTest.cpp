/*
 * Builds contact profile cards on the fixture's model and checks the texts, enabled states and
 * geometry they end up with. Four of the card's services are replaced by fakes that log calls in a
 * shared record, and the star and note fakes also write to the real store, so what the card shows
 * afterwards has made the round trip. Loading is asynchronous: a test sets the record first,
 * builds the card, then waits for its preferences or shared groups before checking what depends on
 * them. The later tests show the card and measure wrapping, appearance switches and very long
 * names.
 */
#include "tests/contacts/ContactsFixture.h"

#include "Tessarin/Contacts/ContactProfilePopover.h"
#include "Tessarin/Contacts/ContactSharedGroupsSection.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/SelectableWrappingText.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/WrappingLabel.h"
#include "tests/support/AppearanceRestore.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>

namespace tessarin::test {
namespace {

// The separators covered are the ASCII comma and semicolon, their full-width forms and the
// newline. Pieces are neither trimmed, deduplicated nor dropped when empty.
TEST(ContactTagsTest, SplitsAtFiveSeparatorsKeepingPiecesAsTyped)
{
    struct Case {
        QString text;
        QStringList pieces;
    };
    // The space after the first comma stays in " 朋友". "a,,a" gives three pieces, with the empty
    // middle one and the repeat both kept, and an empty text gives one empty piece rather than an
    // empty list.
    const std::vector<Case> cases{
        {QString::fromUtf8("工作, 朋友；家人\n同学"),
         {QString::fromUtf8("工作"), QString::fromUtf8(" 朋友"), QString::fromUtf8("家人"), QString::fromUtf8("同学")}},
        {QStringLiteral("a,,a"), {QStringLiteral("a"), QString(), QStringLiteral("a")}},
        {QString::fromUtf8("x，y;z"), {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}},
        {QString(), {QString()}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContactProfilePopover::splitTags(c.text), c.pieces) << c.text.toStdString();
    EXPECT_EQ(ContactProfilePopover::tagsLine({QStringLiteral("a"), QStringLiteral("b")}), QString::fromUtf8("a、b"));
}

class ContactProfilePopoverTest : public ContactsFixture {
protected:
    // State shared by a test and the fakes. A test sets the answers in it before the card asks,
    // and reads the logs afterwards.
    struct Recorded {
        QList<bool> stars;
        QStringList notes;
        QList<QStringList> tags;
        int opens = 0;
        // Read when the fake resumes, not when it is called, so the value in force at that moment
        // is the one the card gets.
        bool openAnswer = true;
        // Left empty, the groups fake throws and the card shows a failed load. An engaged but
        // empty value is a successful load of zero groups.
        std::optional<ContactSharedGroups> groups;
    };
    // Held by shared_ptr because each fake and each suspended coroutine keeps its own reference,
    // so the record lives as long as the last of them.
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();

    // Starts from the model's own services and replaces four, so whatever else the card calls
    // still goes to the model. Each call builds a new set, but all sets of one test log into the
    // same record.
    ContactsServices fakes()
    {
        ContactsServices services = ContactsServices::forModel(model.get());
        auto r = recorded;
        // A plain pointer into the model: the model must outlive every card that holds these
        // services.
        ChatStore* store = &model->store();
        // The lambda forwards to a static coroutine instead of being one itself. A coroutine
        // lambda would reach its captures through the lambda object, which may be gone on
        // resumption, while a by-value parameter is copied into the coroutine frame.
        services.openChat = [r](UserID) { return answer(r); };
        services.sharedGroups = [r](UserID, TaskHandle) { return groupsOf(r); };
        services.setContactStarred = [r, store](bool starred, UserID user) {
            r->stars.append(starred);
            store->setContactStarred(starred, user);
            return done();
        };
        // The call is logged before the store sees it, so a refused save is logged too. done()
        // cannot fail, so a refusal by the store can leave here only as an exception, thrown
        // before any task is returned.
        services.setContactNote = [r, store](QString note, QStringList tags, UserID user) {
            r->notes.append(note);
            r->tags.append(tags);
            store->updateContactNoteAndTags(user, note, tags);
            return done();
        };
        return services;
    }
    static QCoro::Task<bool> answer(std::shared_ptr<Recorded> r)
    {
        // A QCoro task starts running at once, so the call is counted before openChat returns to
        // the card.
        ++r->opens;
        // Even a zero sleep needs the event loop to finish. This leaves the card in its opening
        // state long enough for a test to look at it.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return r->openAnswer;
    }
    static QCoro::Task<ContactSharedGroups> groupsOf(std::shared_ptr<Recorded> r)
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // Thrown after the suspension, so the failure reaches the card through the awaited task,
        // as a late error would.
        if (!r->groups)
            throw std::runtime_error("unreadable");
        // A copy: co_return of the stored value itself would move it out for the next card.
        co_return ContactSharedGroups(*r->groups);
    }
    static QCoro::Task<void> done() { co_return; }
};

TEST_F(ContactProfilePopoverTest, AnUnknownContactSaysSoAndKeepsEditingShut)
{
    // The record is handed to the card but never put in the store, so reading its preferences has
    // to fail. The shared groups fail as well, since the record's groups stay empty.
    ContactRecord stranger;
    stranger.userID = UserID::random();
    stranger.username = QStringLiteral("ghost");
    auto* card = new ContactProfilePopover(model.get(), nullptr, stranger, [] {}, fakes());
    std::unique_ptr<ContactProfilePopover> owner(card);
    EXPECT_EQ(card->size(), QSize(300, 450));
    // isLoaded() is also false before the groups have answered, so this wait proves just the error
    // message. The next wait, on the state text, shows that the groups load has ended.
    ASSERT_TRUE(waitUntil([&] { return card->errorMessage().has_value() && card->sharedGroups()->isLoaded() == false; }));
    ASSERT_TRUE(waitUntil([&] { return card->sharedGroups()->stateLabel()->text() == QStringLiteral("暂不可用"); }));
    EXPECT_EQ(*card->errorMessage(), QStringLiteral("联系人不存在，无法读取资料设置"));
    EXPECT_EQ(card->tagsValue()->text(), QStringLiteral("暂不可用"));
    EXPECT_FALSE(card->moreButton()->isEnabled());
    EXPECT_FALSE(card->remarkRow()->isEnabled());
    EXPECT_FALSE(card->tagsRow()->isEnabled());
    EXPECT_EQ(card->nameLabel()->text(), QStringLiteral("ghost"));
    // Called directly, past the disabled rows, to show that beginEditing() itself refuses when
    // there are no preferences to edit.
    card->beginEditing();
    EXPECT_FALSE(card->isEditing());
    // Sending does not depend on the preferences, so it stays possible.
    EXPECT_TRUE(card->sendButton()->isEnabled());
    EXPECT_EQ(card->errorLabel()->accessibleName(), QStringLiteral("操作失败：联系人不存在，无法读取资料设置"));
}

TEST_F(ContactProfilePopoverTest, RemarkAndTagsAreSavedAsPiecesAndShownJoined)
{
    const ContactRecord bob = contact(QStringLiteral("bob"));
    reloadContacts();
    // An engaged, empty value: the load succeeds with 0 groups, and the toggle is disabled because
    // there is nothing to unfold.
    recorded->groups = ContactSharedGroups{};
    auto* card = new ContactProfilePopover(model.get(), nullptr, bob, [] {}, fakes());
    std::unique_ptr<ContactProfilePopover> owner(card);
    ASSERT_TRUE(waitUntil([&] { return card->preferences().has_value() && card->sharedGroups()->isLoaded(); }));
    EXPECT_EQ(card->tagsValue()->text(), QStringLiteral("添加标签"));
    EXPECT_EQ(card->sharedGroups()->toggle()->accessibleName(), QStringLiteral("共同群聊，已同步 0 个"));
    EXPECT_FALSE(card->sharedGroups()->toggle()->isEnabled());
    EXPECT_EQ(card->sharedGroups()->caption()->text(), QStringLiteral("已同步的群聊"));
    card->beginEditing();
    ASSERT_TRUE(card->isEditing());
    card->noteField()->setText(QStringLiteral("鲍勃"));
    card->tagsField()->setText(QString::fromUtf8("工作, 朋友；家人\n同学"));
    // Saving twice in a row must reach the service once; the single logged note below proves it.
    card->saveNoteAndTags();
    card->saveNoteAndTags();
    ASSERT_TRUE(waitUntil([&] { return !card->isSavingNote() && card->tagsValue()->text().contains(QString::fromUtf8("同学")); }));
    EXPECT_EQ(recorded->notes, QStringList{QStringLiteral("鲍勃")});
    // The service gets " 朋友" with its space, yet the card later shows it without. The trimming
    // therefore happens after the service call, not in the split.
    EXPECT_EQ(recorded->tags.front(), (QStringList{QString::fromUtf8("工作"), QString::fromUtf8(" 朋友"), QString::fromUtf8("家人"),
                                                   QString::fromUtf8("同学")}));
    EXPECT_EQ(card->tagsValue()->text(), QString::fromUtf8("工作、朋友、家人、同学"));
    EXPECT_EQ(card->nameLabel()->text(), QStringLiteral("鲍勃"));
    EXPECT_FALSE(card->isEditing());
    // Editing again fills the fields from what is stored; Escape leaves without saving.
    card->beginEditing();
    // The field is refilled with the full-width comma, which splitTags cuts at, so an unchanged
    // text splits into the same four tags. The display line uses 、 instead.
    EXPECT_EQ(card->tagsField()->text(), QString::fromUtf8("工作，朋友，家人，同学"));
    QTest::keyClick(card->tagsField(), Qt::Key_Escape);
    EXPECT_FALSE(card->isEditing());
    EXPECT_EQ(recorded->notes.size(), 1);
    // A refusal of the store keeps the editor open with the texts.
    card->beginEditing();
    // The numbers 0 to 20 make 21 distinct tags, so merging duplicates could not shorten the list.
    QStringList many;
    for (int i = 0; i < 21; ++i)
        many.append(QString::number(i));
    card->tagsField()->setText(many.join(QLatin1Char(',')));
    card->saveNoteAndTags();
    ASSERT_TRUE(waitUntil([&] { return !card->isSavingNote(); }));
    EXPECT_TRUE(card->isEditing());
    ASSERT_TRUE(card->errorMessage().has_value());
    // Just the prefix is compared; the reason for the refusal follows it.
    EXPECT_TRUE(card->errorMessage()->startsWith(QStringLiteral("备注和标签保存失败：")));
}

TEST_F(ContactProfilePopoverTest, StarFollowsTheStoreAndOpeningReportsFailure)
{
    const ContactRecord bob = contact(QStringLiteral("bob"));
    reloadContacts();
    int opened = 0;
    auto* card = new ContactProfilePopover(model.get(), nullptr, bob, [&] { ++opened; }, fakes());
    std::unique_ptr<ContactProfilePopover> owner(card);
    // No groups are set here, so their load fails. Waiting for the preferences alone is enough, as
    // the star depends on nothing else.
    ASSERT_TRUE(waitUntil([&] { return card->preferences().has_value(); }));
    // isHidden() rather than isVisible(): the card is never shown, so isVisible() would be false
    // for its children whatever the star's state.
    EXPECT_TRUE(card->starMark()->isHidden());
    card->toggleStar();
    ASSERT_TRUE(waitUntil([&] { return card->preferences() && card->preferences()->starred; }));
    EXPECT_EQ(recorded->stars, QList<bool>{true});
    EXPECT_FALSE(card->starMark()->isHidden());
    // Must be set before the fake resumes, which cannot happen until waitUntil runs the event
    // loop.
    recorded->openAnswer = false;
    card->openChat();
    card->openChat();
    // Checked before any event runs, while the first request is still suspended. The second
    // openChat() falls into the same window and must not start another request, hence one logged
    // open.
    EXPECT_EQ(card->sendButton()->accessibleName(), QStringLiteral("正在打开…"));
    ASSERT_TRUE(waitUntil([&] { return !card->isOpeningChat(); }));
    EXPECT_EQ(recorded->opens, 1);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(card->errorMessage(), QStringLiteral("无法打开聊天，请稍后重试。"));
}

TEST_F(ContactProfilePopoverTest, SafetyRowFollowsTheContact)
{
    // This contact is never stored: the row takes its text from the record given to the
    // constructor, so no wait is needed.
    ContactRecord bob;
    bob.userID = UserID::random();
    bob.username = QStringLiteral("bob");
    bob.verified = true;
    struct Case {
        std::optional<qint64> changedAt;
        bool verified;
        QString text;
    };
    // The second case is both verified and changed, and the change wins. The number 5 just stands
    // for some change time; its size plays no part in the check.
    for (const Case& c : std::vector<Case>{{std::nullopt, true, QStringLiteral("安全码 · 已验证")},
                                           {5, true, QStringLiteral("安全码已变更")},
                                           {std::nullopt, false, QStringLiteral("核对安全码")}}) {
        bob.identityChangedAt = c.changedAt;
        bob.verified = c.verified;
        std::unique_ptr<ContactProfilePopover> card(new ContactProfilePopover(model.get(), nullptr, bob, [] {}, fakes()));
        EXPECT_EQ(card->safetyText()->text(), c.text);
        EXPECT_EQ(card->safetyRow()->accessibleName(), QStringLiteral("核对安全码"));
    }
}

// The widest line a label draws: a text it cannot wrap runs past its edge and is cut there.
int popoverDrawnWidth(const QLabel* label)
{
    const QFontMetrics metrics = label->fontMetrics();
    // A WrappingLabel reports the lines it draws, so each is measured as it is. Without lines the
    // result is 0.
    if (const auto* wrapping = dynamic_cast<const WrappingLabel*>(label)) {
        int widest = 0;
        for (const QString& line : wrapping->shownLines())
            widest = std::max(widest, metrics.horizontalAdvance(line));
        return widest;
    }
    // Word wrap breaks between words, so a word wider than the label widens the bounding
    // rectangle. In a label 200 wide, a 320-wide word gives about 320, and the caller's comparison
    // fails. The height of 100000 keeps the rectangle from limiting the number of lines.
    const int flags = label->wordWrap() ? int(Qt::TextWordWrap) : 0;
    return metrics.boundingRect(QRect(0, 0, label->contentsRect().width(), 100000), flags, label->text()).width();
}

} // namespace
// The card is 300 points wide: a user name as long as a server allows, a long remark or many tags
// wrap, never pushing the menu button or the rows' ends out of the card.
TEST_F(ContactProfilePopoverTest, LongNamesRemarksAndTagsStayInsideTheCard)
{
    struct Case {
        const char* name;
        QString username;
        std::optional<QString> note;
        QStringList tags;
    };
    // The user name and the last tag are 32 characters with no space to break at, while the remark
    // can break at its spaces. Together they cover both ways of wrapping.
    const Case cases[] = {
        {"longest user name", QStringLiteral("abcdefghijklmnopqrstuvwxyz_ABCDE"), std::nullopt, {}},
        {"long remark", QStringLiteral("carol"), QString::fromUtf8("王小明 大学同学 北京海淀 计算机系 篮球队 老乡"), {}},
        {"many tags", QStringLiteral("dave"), std::nullopt,
         {QString::fromUtf8("同事"), QString::fromUtf8("羽毛球"), QString::fromUtf8("大学同学"), QString::fromUtf8("北京"),
          QString::fromUtf8("篮球队老乡"), QString::fromUtf8("邻居"), QStringLiteral("LongTagWithoutSpaces_32_chars_xx")}},
    };
    recorded->groups = ContactSharedGroups{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ContactRecord person = contact(c.username, c.note);
        // The note and the tags are written in one call, so the note is passed again along with
        // the tags.
        model->store().updateContactNoteAndTags(person.userID, c.note, c.tags);
        reloadContacts();
        auto* card = new ContactProfilePopover(model.get(), nullptr, person, [] {}, fakes());
        std::unique_ptr<ContactProfilePopover> owner(card);
        // The layout gives the parts their final geometry once the card is shown, and the event
        // pass after loading applies the changes the loaded values caused.
        card->show();
        ASSERT_TRUE(waitUntil([&] { return card->preferences().has_value() && card->sharedGroups()->isLoaded(); }));
        QCoreApplication::processEvents();
        // x = width is one past the part's last pixel, so equality with the card's width still
        // fits: a button 20 wide at x 280 ends at 300.
        const auto rightEdge = [&](const QWidget* part) { return part->mapTo(card, QPoint(part->width(), 0)).x(); };
        EXPECT_LE(rightEdge(card->moreButton()), card->width());
        for (QWidget* row : {static_cast<QWidget*>(card->remarkRow()), static_cast<QWidget*>(card->tagsRow())})
            EXPECT_LE(rightEdge(row), card->width());
        // A value that wraps gets the height of its lines.
        for (QLabel* value : {card->remarkValue(), card->tagsValue()})
            EXPECT_GE(value->height(), value->heightForWidth(value->width())) << value->text().toStdString();
        // Each line is whole: the remark, the tags, the name and the user name line, of words or
        // one long word, are not cut at an edge, and the names are all there to select.
        for (QLabel* value : {card->remarkValue(), card->tagsValue()})
            EXPECT_LE(popoverDrawnWidth(value), value->contentsRect().width()) << value->text().toStdString();
        // The name line shows the remark if there is one, else the user name. The line below it
        // shows the user name in either case, with its prefix.
        const std::pair<SelectableWrappingText*, QString> names[] = {
            {card->nameLabel(), c.note.value_or(c.username)}, {card->usernameLabel(), QStringLiteral("Tessarin：") + c.username}};
        for (const auto& [name, shown] : names) {
            const QStringList lines = name->shownLines();
            for (const QString& line : lines)
                EXPECT_LE(name->fontMetrics().horizontalAdvance(line), name->viewport()->width()) << line.toStdString();
            // Joining the lines without a separator must give back the full text, so wrapping may
            // neither drop a space at a break nor shorten the end.
            EXPECT_EQ(lines.join(QString()), shown);
            EXPECT_GE(name->height(), name->heightForWidth(name->width())) << shown.toStdString();
            name->selectAll();
            // selectedText() returns a paragraph separator for a break in the document, so
            // equality also shows that wrapping put no breaks into the text a user copies.
            EXPECT_EQ(name->textCursor().selectedText(), shown);
        }
        for (QLabel* value : {card->remarkValue(), card->tagsValue()}) {
            if (const auto* wrapping = dynamic_cast<const WrappingLabel*>(value)) {
                EXPECT_EQ(wrapping->shownLines().join(QString()), value->text());
            }
        }
    }
}

// A card left open across a switch between light and dark looks as one made in the new appearance
// (its chevrons and the shared-groups caption kept the old shade, lost on dark).
TEST_F(ContactProfilePopoverTest, ACardSwitchedToAnAppearanceLooksLikeOneMadeInIt)
{
    // Switching is global, not per card. Declared first, this object is destroyed last, after the
    // cards of the test are gone.
    const AppearanceRestore restore;
    // One group rather than none, since a card with zero groups has its toggle disabled and would
    // not show the section in its usual look.
    recorded->groups = ContactSharedGroups{{{ConversationID::random(), QString::fromUtf8("家人")}}, false};
    const ContactRecord person = contact(QStringLiteral("carol"));
    reloadContacts();
    const auto open = [&] {
        auto card = std::make_unique<ContactProfilePopover>(model.get(), nullptr, person, [] {}, fakes());
        card->show();
        // EXPECT, not ASSERT: a failed ASSERT returns without a value, which does not compile in a
        // lambda that returns the card.
        EXPECT_TRUE(waitUntil([&] { return card->preferences().has_value() && card->sharedGroups()->isLoaded(); }));
        QCoreApplication::processEvents();
        return card;
    };
    for (const auto& [from, to] : {std::pair{Appearance::light, Appearance::dark}, {Appearance::dark, Appearance::light}}) {
        // The first appearance must be in force before the card is built, so that its colours are
        // first taken from there and the later switch has something to replace.
        switchAppearance(from);
        auto switched = open();
        switchAppearance(to);
        QCoreApplication::processEvents();
        const QImage shown = switched->grab().toImage();
        // The first card is closed before the second opens, so the two are grabbed under like
        // conditions, each alone. The images are then compared pixel by pixel.
        switched.reset();
        EXPECT_EQ(shown, open()->grab().toImage()) << "after a switch to " << int(to);
    }
}

// A group's name comes from its members, of any length: its row in the card shows at most two
// lines of it, the whole of them inside the row.
TEST_F(ContactProfilePopoverTest, ASharedGroupsNameTakesAtMostTwoLinesInsideItsRow)
{
    // Seven characters are added at a time, so the loop ends at 10003, with a space to break at in
    // each piece.
    QString words;
    while (words.size() < 10000)
        words += QString::fromUtf8("周末爬山小组 ");
    const QString unbroken(10000, QLatin1Char('w'));
    const QString twoLines = QString::fromUtf8("周末爬山小组、大学同学、篮球队老乡、羽毛球搭子");
    const QString shortName = QString::fromUtf8("家人");
    recorded->groups = ContactSharedGroups{{{ConversationID::random(), words},
                                            {ConversationID::random(), unbroken},
                                            {ConversationID::random(), twoLines},
                                            {ConversationID::random(), shortName}},
                                           false};
    const ContactRecord person = contact(QStringLiteral("carol"));
    reloadContacts();
    auto* card = new ContactProfilePopover(model.get(), nullptr, person, [] {}, fakes());
    std::unique_ptr<ContactProfilePopover> owner(card);
    card->show();
    ASSERT_TRUE(waitUntil([&] { return card->sharedGroups()->isLoaded(); }));
    // The group rows are looked up after unfolding the section. Several event passes follow
    // because handling one layout request can post another.
    card->sharedGroups()->toggle()->click();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();

    struct Case {
        const char* name;
        QString title;
        int lines;
    };
    const Case cases[] = {
        {"words", words, 2}, {"one unbroken run", unbroken, 2}, {"two lines", twoLines, 2}, {"short", shortName, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPushButton* row = nullptr;
        // The row is found by its accessible name, which holds the full title even where the
        // visible label shows a shortened one.
        for (QPushButton* button : card->findChildren<QPushButton*>())
            if (button->accessibleName() == c.title)
                row = button;
        ASSERT_NE(row, nullptr);
        QLabel* title = nullptr;
        for (QLabel* label : row->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                title = label;
        ASSERT_NE(title, nullptr);
        const int lineHeight = title->fontMetrics().lineSpacing();
        // A label without word wrap may carry its own line breaks, so its lines are counted:
        // "a\\nb" needs two line heights. A wrapping label is asked for its height at its present
        // width.
        const int needed = title->wordWrap() ? title->heightForWidth(title->width())
                                             : int(title->text().split(QLatin1Char('\n')).size()) * lineHeight;
        // Two pixels of slack allow for rounding in the label's height; a third line would be far
        // beyond that.
        EXPECT_LE(needed, c.lines * lineHeight + 2);
        EXPECT_GE(title->height(), needed);
        EXPECT_LE(title->geometry().bottom(), row->height());
        EXPECT_LE(title->mapTo(card, QPoint(title->width(), 0)).x(), card->width());
        // Four characters are enough to tell that the head is shown, as the rest may be cut or
        // broken. left(4) of the two-character name is the whole name.
        EXPECT_TRUE(title->text().startsWith(c.title.left(4)));
    }
}

// A server may send a user name of any length: the card shows its head, not a text laid out whole
// at every relayout.
TEST_F(ContactProfilePopoverTest, AHugeNameFromTheServerIsShownByItsHead)
{
    const QString huge = QString(300000, QLatin1Char('n'));
    const ContactRecord person = contact(huge);
    reloadContacts();
    auto* card = new ContactProfilePopover(model.get(), nullptr, person, [] {}, fakes());
    std::unique_ptr<ContactProfilePopover> owner(card);
    // Compared inside EXPECT_TRUE so that a failure does not print the long texts. There is no
    // wait: the name must already be cut when the constructor returns.
    EXPECT_TRUE(card->nameLabel()->text() == textHead(huge, previewCharacterLimit, true));
}

// Any member may name a group, at any length: the shared groups show the name's head, not a
// wrapping text laid out whole.
TEST_F(ContactProfilePopoverTest, AHugeSharedGroupNameIsShownByItsHead)
{
    const QString huge = QString(300000, QLatin1Char('g'));
    recorded->groups = ContactSharedGroups{{{ConversationID::random(), huge}}, false};
    const ContactRecord person = contact(QStringLiteral("erin"));
    reloadContacts();
    auto* card = new ContactProfilePopover(model.get(), nullptr, person, [] {}, fakes());
    std::unique_ptr<ContactProfilePopover> owner(card);
    card->show();
    ASSERT_TRUE(waitUntil([&] { return card->sharedGroups()->isLoaded(); }));
    card->sharedGroups()->toggle()->click();
    QStringList titles;
    // No other text on this card starts with "ggg", so exactly one label must match.
    for (const QLabel* label : card->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("ggg")))
            titles.append(label->text());
    ASSERT_EQ(titles.size(), 1);
    // The head, in the lines the row shows, marked as cut.
    QString shown = titles.first();
    // The row's line breaks and the closing ellipsis are not part of the name. With both removed,
    // what is left must be a plain prefix of it, within the preview limit.
    shown.remove(QLatin1Char('\n'));
    ASSERT_TRUE(shown.endsWith(QChar(0x2026)));
    shown.chop(1);
    EXPECT_TRUE(huge.startsWith(shown));
    EXPECT_LE(shown.size(), previewCharacterLimit);
}

} // namespace tessarin::test
