/*
 * Checks the conversation list from its row rules up to the working view. The static functions of
 * ConversationListRows and ConversationRowDelegate are run over tables of cases. The view tests
 * store conversations and messages, build a ConversationListView over the model and drive it by
 * typing, activating rows or triggering menu actions. Changes pass through the model and its store
 * and come back to the list by events, so a test waits for the model first and then lets pending
 * events run. A message search also needs the test clock moved past its debounce time.
 */
#include "tests/contacts/ContactsFixture.h"

#include "Tessarin/Chat/List/ConversationListRows.h"
#include "Tessarin/Chat/List/ConversationListView.h"
#include "Tessarin/Chat/List/ConversationRowDelegate.h"
#include "Tessarin/Chat/List/SearchResultsSection.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/SearchField.h"
#include "Tessarin/Model/SearchModel.h"
#include "tests/support/EnvironmentOverride.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QToolButton>

namespace tessarin::test {
namespace {

using ListRowKind = ConversationListRows::Kind;
using Entry = ConversationListRows::Entry;

struct MatchCase {
    const char* name;
    QString query;
    bool collapsed;
    // True while message hits exist or a search is still running; either one keeps the no-match
    // line away.
    bool hitsOrSearching;
    std::vector<Entry> expected;
};

// Conversations: 0 "Alpha" pinned, 1 "beta" with preview "Lunch at noon", 2 "Gamma" pinned, 3 "dev  ops".
TEST(ConversationListRowsTest, EntriesFollowQueryPinsAndFolding)
{
    // Just the pinned flags are set on the records, because titles and previews are passed beside
    // them in lists with the same indexes.
    std::vector<ConversationRecord> conversations(4);
    conversations[0].pinned = true;
    conversations[2].pinned = true;
    // Titles and previews are given in small letters already, so just the query's case is left to
    // entries().
    const QStringList titles{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"), QStringLiteral("dev  ops")};
    const QList<std::optional<QString>> previews{std::nullopt, QStringLiteral("lunch at noon"), std::nullopt, std::nullopt};
    // An entry's index is that of its conversation, and -1 for rows that stand for none. A query
    // sets pins and folding aside: "A" finds 0, 1 and 2 in their own order even though the pinned
    // are folded, and leaves out "dev  ops", which has no "a". The row of search results is
    // present with any query, before the no-match line.
    const std::vector<MatchCase> cases{
        {"no query: pinned first, then the fold row", {}, false, false,
         {{ListRowKind::conversation, 0}, {ListRowKind::conversation, 2}, {ListRowKind::foldRow, -1}, {ListRowKind::conversation, 1}, {ListRowKind::conversation, 3}}},
        {"folded: only the fold row of the pinned", {}, true, false,
         {{ListRowKind::foldRow, -1}, {ListRowKind::conversation, 1}, {ListRowKind::conversation, 3}}},
        {"capitals find small letters, pinned among the others", QStringLiteral("A"), true, false,
         {{ListRowKind::matchesHeader, -1}, {ListRowKind::conversation, 0}, {ListRowKind::conversation, 1}, {ListRowKind::conversation, 2}, {ListRowKind::searchResults, -1}}},
        {"preview matches when the title does not", QStringLiteral("NOON"), false, false,
         {{ListRowKind::matchesHeader, -1}, {ListRowKind::conversation, 1}, {ListRowKind::searchResults, -1}}},
        {"blank query is a search for blanks", QStringLiteral("  "), false, false,
         {{ListRowKind::matchesHeader, -1}, {ListRowKind::conversation, 3}, {ListRowKind::searchResults, -1}}},
        {"no match and no hits: the no-match line", QStringLiteral("zzz"), false, false,
         {{ListRowKind::searchResults, -1}, {ListRowKind::noMatch, -1}}},
        {"no match while searching: no line yet", QStringLiteral("zzz"), false, true, {{ListRowKind::searchResults, -1}}},
        {"leading blank is not trimmed", QStringLiteral(" alpha"), false, false, {{ListRowKind::searchResults, -1}, {ListRowKind::noMatch, -1}}},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(ConversationListRows::entries(conversations, titles, previews, c.query, c.collapsed, c.hitsOrSearching),
                  c.expected)
            << c.name;
    }
}

TEST(ConversationRowTest, BadgesAndDraftMarker)
{
    using Badge = ConversationRowDelegate::Badge;
    struct Case {
        qint64 unread;
        bool muted;
        Badge badge;
        QString text;
    };
    // The number is written out up to 99 and becomes "99+" from 100 on. Zero and negative counts
    // give no badge, muted or not, and a muted chat with unread messages gets a dot without a
    // number.
    for (const Case& c : std::vector<Case>{{0, false, Badge::none, {}},
                                           {0, true, Badge::none, {}},
                                           {-3, false, Badge::none, {}},
                                           {1, false, Badge::count, QStringLiteral("1")},
                                           {99, false, Badge::count, QStringLiteral("99")},
                                           {100, false, Badge::count, QStringLiteral("99+")},
                                           {5, true, Badge::dot, {}}}) {
        EXPECT_EQ(ConversationRowDelegate::badge(c.unread, c.muted), c.badge) << c.unread << c.muted;
        // The text is checked just for count badges, as the other kinds show none.
        if (c.badge == Badge::count) {
            EXPECT_EQ(ConversationRowDelegate::badgeText(c.unread), c.text);
        }
    }
    ConversationRecord record;
    record.lastPreview = QStringLiteral("last");
    // A draft that is present but empty counts as no draft, so the last message stays in the
    // preview.
    record.draft = QString();
    EXPECT_FALSE(ConversationRowDelegate::showsDraftMarker(record));
    EXPECT_EQ(ConversationRowDelegate::previewText(record), QStringLiteral("last"));
    record.draft = QStringLiteral("half typed");
    EXPECT_TRUE(ConversationRowDelegate::showsDraftMarker(record));
    EXPECT_EQ(ConversationRowDelegate::previewText(record), QStringLiteral("half typed"));
    // With neither draft nor last message the preview is an empty string, not a failed access to a
    // missing value.
    record.draft.reset();
    record.lastPreview.reset();
    EXPECT_EQ(ConversationRowDelegate::previewText(record), QString());
}

class ConversationListViewTest : public ContactsFixture {
protected:
    // The `index`th text of the conversation, a second after the one before it.
    void storeText(const ConversationID& conversation, int index, const QString& body)
    {
        MessageRecord message;
        message.sentAt = 1'700'000'000'000 + index * 1000;
        // Made from the sending time, so the ids sort in the same order as the messages.
        message.msgID = MessageID::timeOrdered(QDateTime::fromMSecsSinceEpoch(message.sentAt, Qt::UTC));
        message.convID = conversation;
        message.senderUserID = UserID::random();
        message.senderDeviceID = DeviceID::random();
        // Differs with the index, so several messages of one test do not share an envelope id.
        message.envID = 100 + index;
        message.kind = QStringLiteral("text");
        message.body = body;
        message.state = MessageState::delivered;
        model->store().storeMessage(message, true, message.body);
    }

    // Types the query into the list's field and waits for that many message hits.
    void searchFor(ConversationListView& view, const QString& query, size_t hits)
    {
        view.searchField()->lineEdit()->setFocus();
        QTest::keyClicks(view.searchField()->lineEdit(), query);
        // The search waits on the test's clock for the debounce time after the last key, so the
        // clock is moved on once all keys are in.
        clock->advance(SearchModel::debounce);
        // The number of hits is checked too, since not searching is also true of a model that has
        // not begun.
        ASSERT_TRUE(waitUntil([&] { return !model->search().isSearching() && model->search().results().size() == hits; }));
        // Lets the list take in the results, so that the caller finds the hits' widgets in place.
        drain();
    }
};

TEST_F(ConversationListViewTest, EmptyStateOnlyWithoutConversationsAndQuery)
{
    ConversationListView view(model.get(), nullptr, [] {});
    EXPECT_TRUE(view.showsEmptyState());
    view.searchField()->lineEdit()->setFocus();
    QTest::keyClicks(view.searchField()->lineEdit(), QStringLiteral("x"));
    // One letter is enough to leave the empty state, although there is still no conversation;
    // clearing the query brings it back.
    EXPECT_FALSE(view.showsEmptyState());
    // The view is not shown in this test, so isVisible() would be false for all its children.
    // isHidden() tells whether the button itself was hidden.
    EXPECT_FALSE(view.searchField()->clearButton()->isHidden());
    view.searchField()->clearButton()->click();
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_TRUE(view.searchField()->clearButton()->isHidden());
}

TEST_F(ConversationListViewTest, RowsAreSixtyFiveHighAndTheSelectedOneIsGreen)
{
    const ConversationRecord first = conversation(QStringLiteral("Alpha"));
    store({first, conversation(QStringLiteral("Beta"))});
    int opened = 0;
    ConversationListView view(model.get(), nullptr, [&] { ++opened; });
    view.resize(260, 400);
    view.show();
    // Two conversations, neither of them pinned, so there is no fold row among the rows.
    ASSERT_EQ(view.rows()->rowCount(), 2);
    const QRect row = view.listView()->visualRect(view.rows()->index(0));
    EXPECT_EQ(row.height(), 65);
    // The row is looked up by id, because both conversations have the same time and their order is
    // not taken for granted.
    view.activateRow(view.rows()->rowOf(first.convID));
    EXPECT_EQ(model->selectedConversation(), first.convID);
    EXPECT_EQ(opened, 1);
    const QRect selected = view.listView()->visualRect(view.rows()->index(view.rows()->rowOf(first.convID)));
    // A spot near the lower right corner shows the row's fill and no text. It is mapped from the
    // viewport to the whole view, which is what pixel() grabs.
    const QPoint inside = view.listView()->viewport()->mapTo(&view, QPoint(selected.right() - 4, selected.bottom() - 3));
    EXPECT_TRUE(near(pixel(&view, inside), 18, 170, 120)) << pixel(&view, inside).name().toStdString();
}

// While searching, the matching conversations stand under their own title "会话" above the
// message hits' "聊天记录", none of them looks chosen (the open chat among them neither), and the
// query is marked in green in their titles and in the hits' texts.
TEST_F(ConversationListViewTest, SearchResultsAreTitledUnchosenAndMarkTheQuery)
{
    const ConversationRecord alpha = conversation(QStringLiteral("Alpha"));
    store({alpha, conversation(QStringLiteral("Beta"))});
    // The query stands here three times in a row in different cases, so the marking has to ignore
    // case as the search does.
    storeText(alpha.convID, 0, QStringLiteral("plain words then ALPalpAlp at the end"));
    ConversationListView view(model.get(), nullptr, [] {});
    view.resize(300, 600);
    view.show();
    // The chat is opened before the search, so its row is drawn as chosen until the query hides
    // that.
    view.activateRow(view.rows()->rowOf(alpha.convID));
    ASSERT_EQ(model->selectedConversation(), alpha.convID);
    // An ASSERT inside a helper leaves just the helper. The wrapper ends the test as well, so that
    // nothing below reads missing rows.
    ASSERT_NO_FATAL_FAILURE(searchFor(view, QStringLiteral("alp"), 1));

    ASSERT_EQ(view.rows()->entry(0).kind, ListRowKind::matchesHeader);
    EXPECT_EQ(view.rows()->data(view.rows()->index(0), Qt::DisplayRole).toString(), QStringLiteral("会话"));
    const int row = view.rows()->rowOf(alpha.convID);
    // The title takes row 0 and "Beta" does not match, which puts the conversation in row 1.
    ASSERT_EQ(row, 1);
    const QRect rect = view.listView()->visualRect(view.rows()->index(row));
    const QPoint corner = view.listView()->viewport()->mapTo(&view, QPoint(rect.right() - 4, rect.bottom() - 3));
    // The same corner is green in a selected row outside a search; here it must not be, although
    // the chat is still the model's selected one.
    EXPECT_FALSE(near(pixel(&view, corner), 18, 170, 120)) << pixel(&view, corner).name().toStdString();

    const QColor green = DesignTokens::brandGreen().in(&view);
    // Counts the pixels of an area that are close to the brand green. The wide tolerance of 40
    // takes in the edges of letters, which are blended with the background.
    const auto greenIn = [&](QWidget* widget, const QRect& area) {
        const QImage image = widget->grab(area).toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += near(image.pixelColor(x, y), green.red(), green.green(), green.blue(), 40) ? 1 : 0;
        return count;
    };
    // The upper half of the row holds the title; 60 points are left off at both ends to keep to
    // its middle.
    const QRect titleBand = QRect(rect.left() + 60, rect.top(), rect.width() - 120, rect.height() / 2);
    EXPECT_GT(greenIn(view.listView()->viewport(), titleBand), 10) << "the title marks no part of the query";
    // The last row is not painted but carries a widget with the message hits. The cast gives null
    // if the row has none or another kind.
    auto* section = qobject_cast<SearchResultsSection*>(
        view.listView()->indexWidget(view.rows()->index(view.rows()->rowCount() - 1)));
    ASSERT_TRUE(section);
    ASSERT_EQ(section->rows().size(), 1);
    SearchResultRow* hit = section->rows().front();
    // The hit's text is in the lower half; the upper half is left out, so green there cannot pass
    // for a marked query.
    EXPECT_GT(greenIn(hit, QRect(0, hit->height() / 2, hit->width(), hit->height() / 2)), 10)
        << "the hit's text marks no part of the query";
}

TEST_F(ConversationListViewTest, AMutedRowIsReadOutWithItsDoNotDisturbMark)
{
    ConversationRecord muted = conversation(QStringLiteral("Quiet"));
    muted.muted = true;
    const ConversationRecord plain = conversation(QStringLiteral("Plain"));
    store({muted, plain});
    ConversationListView view(model.get(), nullptr, [] {});
    // Finds the row again by id at each call, so the check does not depend on the order of the two
    // conversations.
    const auto read = [&](const ConversationRecord& record, int role) {
        return view.rows()->data(view.rows()->index(view.rows()->rowOf(record.convID)), role).toString();
    };
    // The mark is added to the accessible text alone, as a screen reader gets nothing from a
    // painted symbol.
    EXPECT_EQ(read(muted, Qt::AccessibleTextRole), QString::fromUtf8("Quiet，已免打扰"));
    EXPECT_EQ(read(muted, Qt::DisplayRole), QStringLiteral("Quiet")) << "the drawn title stays as it is";
    EXPECT_EQ(read(plain, Qt::AccessibleTextRole), QStringLiteral("Plain"));
}

TEST_F(ConversationListViewTest, MessageHitsGetTheHeightTheyNeed)
{
    const ConversationRecord chat = conversation(QStringLiteral("Road Team"));
    store({chat});
    for (int i = 0; i < 3; ++i)
        storeText(chat.convID, i, QStringLiteral("quote me please %1").arg(i));
    ConversationListView view(model.get(), nullptr, [] {});
    view.resize(260, 600);
    view.show();
    ASSERT_NO_FATAL_FAILURE(searchFor(view, QStringLiteral("quote"), 3));
    // With hits there is no no-match line after them, so the results are the last row.
    const int row = view.rows()->rowCount() - 1;
    ASSERT_EQ(view.rows()->entry(row).kind, ConversationListRows::Kind::searchResults);
    auto* section = qobject_cast<SearchResultsSection*>(view.listView()->indexWidget(view.rows()->index(row)));
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(section->rows().size(), 3);
    // The header and the three hits are all inside the list's row, none squeezed.
    EXPECT_GE(view.listView()->visualRect(view.rows()->index(row)).height(), section->sizeHint().height());
    // The section must get exactly the height it asks for: the list's row has to follow the
    // widget's size hint once the hits have come.
    EXPECT_EQ(section->height(), section->sizeHint().height());
    for (const SearchResultRow* hit : section->rows())
        EXPECT_EQ(hit->height(), hit->sizeHint().height());
}

// A chat with someone who is no contact is titled by the short id until the directory names
// them (as it does for the members of a shared group): then the row shows and finds the name.
TEST_F(ConversationListViewTest, ARowTakesTheNameTheDirectoryGivesItsPeer)
{
    // Not stored as a contact, so at first the model has no name for this id.
    const UserID carol = UserID::random();
    fake->directoryNames.insert(carol, QStringLiteral("carol"));
    const ConversationRecord chat =
        ConversationRecord::make(ConversationID::random(), ConversationKind::direct, carol, 1'700'000'000'000);
    store({chat});
    ConversationListView view(model.get(), nullptr, [] {});
    // Gives an empty string when the chat has no row, so a missing row fails the comparison
    // instead of reading a wrong one.
    const auto title = [&] {
        const int row = view.rows()->rowOf(chat.convID);
        return row < 0 ? QString() : view.rows()->data(view.rows()->index(row)).toString();
    };
    ASSERT_EQ(title(), carol.shortHex());
    model->lookUpMemberNames({carol});
    ASSERT_TRUE(waitUntil([&] { return model->displayName(carol) == QStringLiteral("carol"); }));
    // The model knows the name now, but the list may be told by a queued event, which has to run
    // before the title is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(title(), QStringLiteral("carol"));
    view.searchField()->lineEdit()->setFocus();
    // Typed in capitals, so the new name is found without regard to case, just like a title.
    QTest::keyClicks(view.searchField()->lineEdit(), QStringLiteral("CAR"));
    EXPECT_GE(view.rows()->rowOf(chat.convID), 0) << "the name is searched too";
}

// A hit names its conversation as the list does: renamed while the hit is shown, it shows the new name.
TEST_F(ConversationListViewTest, AMessageHitFollowsARenameOfItsConversation)
{
    ConversationRecord chat = conversation(QStringLiteral("Road Team"));
    store({chat});
    storeText(chat.convID, 0, QStringLiteral("quote me please"));
    ConversationListView view(model.get(), nullptr, [] {});
    view.resize(260, 600);
    view.show();
    ASSERT_NO_FATAL_FAILURE(searchFor(view, QStringLiteral("quote"), 1));
    // Fetches the section and its row anew at each call and keeps no pointer, since the list may
    // rebuild these widgets when it refreshes.
    const auto hitName = [&] {
        const int row = view.rows()->rowCount() - 1;
        auto* section = qobject_cast<SearchResultsSection*>(view.listView()->indexWidget(view.rows()->index(row)));
        return section && section->rows().size() == 1 ? section->rows().front()->accessibleName() : QString();
    };
    ASSERT_TRUE(hitName().startsWith(QStringLiteral("Road Team"))) << hitName().toStdString();
    // The rename starts from the record the model holds now, not from the copy made before the
    // message was stored. Saving the old copy would write its other fields back as well.
    for (const ConversationRecord& current : model->conversations())
        if (current.convID == chat.convID)
            chat = current;
    chat.title = QStringLiteral("Night Team");
    model->store().saveConversation(chat);
    ASSERT_TRUE(waitUntil([&] { return model->conversationTitle(chat.convID) == QStringLiteral("Night Team"); }));
    // The model has the new title, and this gives the list and its shown hit the chance to follow.
    drain();
    EXPECT_TRUE(hitName().startsWith(QStringLiteral("Night Team"))) << hitName().toStdString();
}

TEST_F(ConversationListViewTest, FoldingOfThePinnedSurvivesARestart)
{
    store({conversation(QStringLiteral("Pinned one"), true), conversation(QStringLiteral("Pinned two"), true)});
    {
        ConversationListView view(model.get(), nullptr, [] {});
        // Two pinned chats and the fold row below them; with fewer pinned the fold row would not
        // be row 2.
        ASSERT_EQ(view.rows()->rowCount(), 3);
        EXPECT_EQ(view.rows()->entry(2).kind, ListRowKind::foldRow);
        view.activateRow(2);
        // Folding hides both pinned chats and leaves the fold row alone, which now offers to
        // unfold.
        EXPECT_EQ(view.rows()->rowCount(), 1);
        EXPECT_EQ(view.rows()->data(view.rows()->index(0)).toString(), QStringLiteral("展开置顶聊天"));
    }
    // The first view is gone by now, so the second can know of the folding just from the settings,
    // as after a restart.
    ConversationListView again(model.get(), nullptr, [] {});
    ASSERT_EQ(again.rows()->rowCount(), 1);
    // While folded, the fold row is row 0; after this it is back at row 2, below the pinned chats.
    again.activateRow(0);
    ASSERT_EQ(again.rows()->rowCount(), 3);
    EXPECT_EQ(again.rows()->data(again.rows()->index(2)).toString(), QStringLiteral("折叠置顶聊天"));
}

TEST_F(ConversationListViewTest, EachInstanceFoldsItsOwnPinned)
{
    store({conversation(QStringLiteral("Pinned one"), true), conversation(QStringLiteral("Pinned two"), true)});
    EnvironmentOverride environment;
    // Builds a new view at each call, so the environment and the settings are read afresh. One row
    // means folded, three mean unfolded.
    const auto folded = [&] { return ConversationListView(model.get(), nullptr, [] {}).rows()->rowCount() == 1; };
    // Row 2 is the fold row just while the pinned are unfolded, so this may be called only in an
    // instance that is not folded yet.
    const auto fold = [&] { ConversationListView(model.get(), nullptr, [] {}).activateRow(2); };
    environment.unset("TESSARIN_INSTANCE");
    fold();
    environment.set("TESSARIN_INSTANCE", QStringLiteral("b"));
    // The instance without a name was folded a moment ago, and this one must not have taken that
    // over.
    EXPECT_FALSE(folded());
    fold();
    environment.set("TESSARIN_INSTANCE", QString()); // set but empty is an instance of its own
    EXPECT_FALSE(folded());
    environment.unset("TESSARIN_INSTANCE");
    // Folding the instance "b" has not changed what was saved for the one without a name.
    EXPECT_TRUE(folded());
    // The first instance keeps the key it always had.
    EXPECT_TRUE(QSettings().value(QStringLiteral("collapsedPinnedChats")).toBool());
    // A named instance has its name added to the key after a dot, so the two values stand side by
    // side.
    EXPECT_TRUE(QSettings().value(QStringLiteral("collapsedPinnedChats.b")).toBool());
}

TEST_F(ConversationListViewTest, ContextMenuFollowsTheRecordAndTogglesThroughTheModel)
{
    ConversationRecord pinned = conversation(QStringLiteral("Pinned"), true);
    pinned.muted = true;
    store({pinned, conversation(QStringLiteral("Plain"))});
    ConversationListView view(model.get(), nullptr, [] {});
    // The test owns each menu it gets from contextMenuFor() and deletes it through the pointer.
    std::unique_ptr<QMenu> pinnedMenu(view.contextMenuFor(view.rows()->rowOf(pinned.convID)));
    ASSERT_TRUE(pinnedMenu);
    ASSERT_EQ(pinnedMenu->actions().size(), 2);
    // The record is pinned and muted, so both entries offer to undo that; the plain chat below
    // gets the opposite texts.
    EXPECT_EQ(pinnedMenu->actions()[0]->text(), QStringLiteral("取消置顶"));
    EXPECT_EQ(pinnedMenu->actions()[1]->text(), QStringLiteral("取消免打扰"));
    // The pinned chat and the fold row come first, so the plain one is the last row.
    std::unique_ptr<QMenu> plainMenu(view.contextMenuFor(view.rows()->rowCount() - 1));
    EXPECT_EQ(plainMenu->actions()[0]->text(), QStringLiteral("置顶"));
    EXPECT_EQ(plainMenu->actions()[1]->text(), QStringLiteral("消息免打扰"));
    pinnedMenu->actions()[0]->trigger();
    // The change goes to the store and returns with the model's next list, so the record is looked
    // up again by id until its pin is gone.
    EXPECT_TRUE(waitUntil([&] {
        for (const ConversationRecord& c : model->conversations())
            if (c.convID == pinned.convID)
                return !c.pinned;
        return false;
    }));
    drain();
    // A menu is built from the record as it is at the time of the call. The old menu keeps its
    // texts, so a new one is asked for.
    std::unique_ptr<QMenu> after(view.contextMenuFor(view.rows()->rowOf(pinned.convID)));
    EXPECT_EQ(after->actions()[0]->text(), QStringLiteral("置顶"));
}

TEST_F(ConversationListViewTest, GroupCandidatesLeaveOutOneselfAndSortByScalars)
{
    std::vector<ContactRecord> contacts;
    // Plain records in memory are enough here, as the candidates are worked out from the list
    // passed in.
    auto make = [](QString name, std::optional<QString> note = std::nullopt) {
        ContactRecord c;
        c.userID = UserID::random();
        c.username = std::move(name);
        c.note = std::move(note);
        return c;
    };
    contacts.push_back(make(QStringLiteral("bob")));
    contacts.push_back(make(QStringLiteral("Zed")));
    contacts.push_back(make(QStringLiteral("me")));
    contacts.push_back(make(QStringLiteral("zz"), QStringLiteral("Amy")));
    contacts.push_back(make(QStringLiteral("bob")));
    const UserID self = contacts[2].userID;
    // Contacts are compared by their shown names, so "zz" with the note "Amy" sorts as "Amy".
    const std::vector<ContactRecord> sorted = ConversationListView::groupCandidates(contacts, self);
    ASSERT_EQ(sorted.size(), 4u);
    // Capitals before small letters, equal names in the table's order.
    EXPECT_EQ(sorted[0].displayName(), QStringLiteral("Amy"));
    // The order is by code point, unlike that of the contacts pane: "Z" is 0x5A and "b" is 0x62,
    // so Zed stands before bob.
    EXPECT_EQ(sorted[1].displayName(), QStringLiteral("Zed"));
    // The two bobs have the same name, so their ids show that the one at index 0 still comes
    // before the one at index 4.
    EXPECT_EQ(sorted[2].userID, contacts[0].userID);
    EXPECT_EQ(sorted[3].userID, contacts[4].userID);
    // Without an own id nobody is left out, and all five contacts are candidates.
    EXPECT_EQ(ConversationListView::groupCandidates(contacts, std::nullopt).size(), 5u);
}

TEST_F(ConversationListViewTest, AddMenuOpensTheSheets)
{
    ConversationListView view(model.get(), nullptr, [] {});
    ASSERT_TRUE(view.addButton()->menu());
    const auto actions = view.addButton()->menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("发起群聊"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("添加朋友"));
    EXPECT_EQ(view.addButton()->accessibleName(), QStringLiteral("发起会话或群聊"));
    // Triggering the action opens the sheet without the menu being popped up, which would wait for
    // input.
    actions[1]->trigger();
    ASSERT_TRUE(view.presentedSheet());
    EXPECT_EQ(view.presentedSheet()->size(), QSize(420, 240));
    // Closed before the next action, so that presentedSheet() then gives the group sheet and not
    // this one; the two are told apart by their sizes.
    view.presentedSheet()->close();
    actions[0]->trigger();
    ASSERT_TRUE(view.presentedSheet());
    EXPECT_EQ(view.presentedSheet()->size(), QSize(600, 500));
    view.presentedSheet()->close();
}

} // namespace
} // namespace tessarin::test
