/*
 * Shoots the contacts and groups side of the app in two ways. The first half works on the real
 * main window and its model: it pins, searches, switches panes and edits a contact, then puts back
 * what it changed. The second half builds sheets, panels and notice rows from made-up contacts,
 * mostly without a model. Data arrives through the event loop, so shots that depend on loading
 * first wait for a condition, for a limited time, and parts whose data is absent are skipped.
 */
#include "tools/screenshot-tour/ContactsTour.h"

#include "tools/screenshot-tour/AccountTour.h"

#include "Tessarin/App/MainWindow.h"
#include "Tessarin/Chat/List/ConversationListView.h"
#include "Tessarin/Contacts/ContactProfilePopover.h"
#include "Tessarin/Contacts/ContactSharedGroupsSection.h"
#include "Tessarin/Contacts/ContactsServices.h"
#include "Tessarin/Contacts/ContactsView.h"
#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Contacts/FileTransferAssistantAvatar.h"
#include "Tessarin/Contacts/GroupInfoPanel.h"
#include "Tessarin/Contacts/GroupNoticeRow.h"
#include "Tessarin/Contacts/NewConversationSheet.h"
#include "Tessarin/Contacts/NewGroupSheet.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/SearchField.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/SearchModel.h"
#include "Tessarin/Shell/NavigationRail.h"
#include "Tessarin/Shell/RootView.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QPainter>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// Returns when the condition holds or the time is up, without telling which. With a condition that
// is never true it serves as a fixed pause that still processes events.
void waitBriefly(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
}

// Group pictures of one to nine members side by side, and the assistant's icon.
class AvatarBoard : public QWidget {
public:
    // Ten cells 70 apart plus a margin of 10 make a board 710 wide.
    AvatarBoard() { resize(10 * 70 + 10, 90); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), DesignTokens::contentBackground().in(this));
        for (int n = 1; n <= 9; ++n) {
            QList<UserID> members;
            // The high half of the byte holds the group's size and the low half the member, so no
            // id repeats across the board: a group of three uses 48, 49 and 50.
            for (int i = 0; i < n; ++i)
                members.append(UserID::fromBytes(QByteArray(16, char(n * 16 + i))));
            // Pictures are 60 wide with gaps of 10: the first starts at x = 10, the ninth at 570,
            // and the assistant's icon follows at 640.
            m_source.paintMosaic(p, QRectF(10 + (n - 1) * 70, 15, 60, 60), members, 5);
        }
        FileTransferAssistantAvatar::paint(p, QRectF(10 + 9 * 70, 15, 60, 60), std::nullopt);
    }

private:
    // Given null for both of its sources, so the board can be drawn without a model.
    ConversationAvatarSource m_source{nullptr, nullptr};
};

// Names and ids follow from the index alone, so repeated calls give the same people and the
// pictures stay alike from run to run.
std::vector<ContactRecord> sampleContacts(int count)
{
    const QStringList names{QStringLiteral("陈小雨"), QStringLiteral("李明"), QStringLiteral("王芳"), QStringLiteral("赵磊"),
                            QStringLiteral("Alice"), QStringLiteral("Bob"), QStringLiteral("周杰"), QStringLiteral("吴敏")};
    std::vector<ContactRecord> contacts;
    for (int i = 0; i < count; ++i) {
        ContactRecord c;
        c.userID = UserID::fromBytes(QByteArray(16, char(0x40 + i)));
        // Past the eighth contact the names start over with the index added: contact 8 is the
        // first name followed by 8.
        c.username = names[i % names.size()] + (i >= names.size() ? QString::number(i) : QString());
        contacts.push_back(c);
    }
    return contacts;
}

// Describes a group seen by one of its admins, with a member in each state a row can show here:
// the creator, oneself, a verified contact, one whose identity changed, and plain ones. It reads
// contacts 0 to 6 without checking, so the caller must pass at least seven.
GroupInfoPanel::Inputs panelInputs(AppModel* model, const std::vector<ContactRecord>& contacts)
{
    GroupInfoPanel::Inputs in;
    in.title = QStringLiteral("周末爬山小分队");
    // Without an identity a random id stands in, so the panel still has a row for oneself.
    in.myUserID = model->identity() ? model->identity()->userID : UserID::random();
    in.creatorUserID = contacts[0].userID;
    in.isAdmin = true;
    in.members.push_back({contacts[0], {{}, contacts[0].userID, 0, std::nullopt, true}});
    // One's own row carries no contact record, just the membership.
    in.members.push_back({std::nullopt, {{}, in.myUserID, 1, std::nullopt, true}});
    // A copy, so marking it verified leaves the caller's contact as it was.
    ContactRecord verified = contacts[1];
    verified.verified = true;
    in.members.push_back({verified, {{}, verified.userID, 1, std::nullopt, false}});
    ContactRecord changed = contacts[2];
    changed.identityChangedAt = 1;
    in.members.push_back({changed, {{}, changed.userID, 2, std::nullopt, false}});
    for (size_t i = 3; i < 7; ++i)
        in.members.push_back({contacts[i], {{}, contacts[i].userID, 3, std::nullopt, false}});
    return in;
}

} // namespace

// The main window part comes first and returns the window to its default size and to the chats, so
// that later shots do not depend on it. The order of the blocks differs from the numbers in the
// names.
void shootContactsScreens(const TourShot& shoot, MainWindow* window, AppModel* model)
{
    // The list inside the window: pin the first conversation, then fold and unfold the section.
    ConversationListView* list = window->findChild<ConversationListView*>();
    if (list && !model->conversations().empty()) {
        // The id is kept instead of a position, because pinning can change the order of the list.
        // The one taken is the last in the model's list.
        const ConversationID first = model->conversations().back().convID;
        model->toggleConversationPinned(first);
        // The model may show the pin only after events have run, so the record is looked up again
        // by id on each turn.
        waitBriefly([&] {
            for (const ConversationRecord& c : model->conversations())
                if (c.convID == first)
                    return c.pinned;
            return false;
        });
        // With nothing selected, the shots show the list without an open conversation beside it.
        model->setSelectedConversation(std::nullopt);
        // The section may have been left folded, so it is opened first; the two toggles after that
        // fold it and leave it open again.
        if (list->collapsedPinned())
            list->toggleCollapsedPinned();
        shoot(QStringLiteral("contacts-01-list-pinned-open"), window);
        list->toggleCollapsedPinned();
        shoot(QStringLiteral("contacts-02-list-pinned-folded"), window);
        list->toggleCollapsedPinned();
        // A second toggle undoes the pin made for these shots.
        model->toggleConversationPinned(first);

        list->searchField()->lineEdit()->insert(QStringLiteral("饭"));
        waitBriefly([&] { return !model->search().isSearching(); });
        shoot(QStringLiteral("contacts-03-list-search-hits"), window);
        // Inserting adds to the text already there, so the search is now for both pieces together,
        // which is meant to match nothing.
        list->searchField()->lineEdit()->insert(QStringLiteral("没有这个"));
        waitBriefly([&] { return !model->search().isSearching(); });
        shoot(QStringLiteral("contacts-04-list-search-nothing"), window);
        // Ends the search so that the list is back to normal for the shots that follow.
        model->search().clear();
    }
    if (RootView* root = window->rootView()) {
        // The pane is looked up after the rail has switched to it, and this block is skipped if
        // there is no pane or no contact.
        root->rail()->select(RootSection::contacts);
        if (auto* contacts = window->findChild<ContactsView*>(); contacts && !model->contacts().isEmpty()) {
            // By name: the ids are new each run, and the first in the map may be a stranger the pane
            // does not list.
            UserID shown = model->contacts().begin()->userID;
            for (const ContactRecord& contact : model->contacts())
                if (contact.username == QLatin1String("carol"))
                    shown = contact.userID;
            contacts->selectContact(shown);
            shoot(QStringLiteral("contacts-16-contacts-pane"), window);
            window->resize(700, 720);
            // There is no condition to wait for after a resize, so this is a plain pause of 100 ms
            // for the new layout.
            waitBriefly([] { return false; }, 100);
            shoot(QStringLiteral("contacts-17-contacts-pane-compact"), window);
            contacts->showList();
            shoot(QStringLiteral("contacts-18-contacts-pane-compact-list"), window);
            window->resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        }
        // Runs even when the contacts pane was skipped, as the rail has been switched by then.
        root->rail()->select(RootSection::chats);
    }
    if (!model->contacts().isEmpty()) {
        // A copy, because the contacts are reloaded further down and a reference into the model's
        // map might not survive that.
        const ContactRecord known = *model->contacts().begin();
        auto* card = new ContactProfilePopover(model, nullptr, known, [] {}, {}, window);
        card->show();
        // The card fills in its preferences after it is shown; shot too early, it would lack them.
        waitBriefly([&] { return card->preferences().has_value(); });
        shoot(QStringLiteral("contacts-19-popover"), card);
        card->beginEditing();
        card->tagsField()->setText(QString::fromUtf8("同事，羽毛球"));
        shoot(QStringLiteral("contacts-20-popover-editor"), card);
        // Read before the card is closed, because these tags are written back at the end of the
        // next block. If the preferences never arrived, the list is empty.
        const QStringList knownTags = card->preferences() ? card->preferences()->tags : QStringList();
        card->close();
        {
            // A remark and tags as long as people write them wrap inside the card; then the
            // contact gets back what it had.
            const std::optional<QString> note = known.note;
            const QString longNote = QString::fromUtf8("王小明 大学同学 北京海淀 计算机系 篮球队 老乡");
            // Writes to the store, reloads the model and waits until the model reports the new
            // remark. The tags are not part of that check, so whoever needs them has to wait for
            // them separately.
            const auto storeAndWait = [&](const std::optional<QString>& n, const QStringList& t) {
                model->store().updateContactNoteAndTags(known.userID, n, t);
                model->reloadContacts();
                waitBriefly([&] { return model->contacts().value(known.userID).note == n; });
            };
            storeAndWait(longNote, {QString::fromUtf8("同事"), QString::fromUtf8("羽毛球"), QString::fromUtf8("大学同学"),
                                    QString::fromUtf8("北京"), QString::fromUtf8("篮球队老乡"), QString::fromUtf8("邻居"),
                                    QStringLiteral("LongTagWithoutSpaces_32_chars_xx")});
            auto* wrapped = new ContactProfilePopover(model, nullptr, known, [] {}, {}, window);
            wrapped->show();
            // Loaded preferences are not enough here: the tags must be in them too, since the shot
            // is about how they wrap.
            waitBriefly([&] { return wrapped->preferences().has_value() && !wrapped->preferences()->tags.isEmpty(); });
            shoot(QStringLiteral("contacts-24-popover-long-remark-and-tags"), wrapped);
            wrapped->close();
            // Puts the remark and tags back before the next card is built for the same contact.
            storeAndWait(note, knownTags);
        }
        {
            // Shared groups whose names run long: a default name of many members and a peer's
            // name of thousands of characters, each in at most two lines of its row.
            QString huge;
            // Whole copies of a seven-character piece are added, so the name ends slightly over
            // the limit: 1429 copies make 10003 characters.
            while (huge.size() < 10000)
                huge += QString::fromUtf8("周末爬山小组 ");
            // Starts from the model's real services and replaces just the shared groups, so the
            // rest of the card still loads as usual.
            ContactsServices services = ContactsServices::forModel(model);
            // The long name is captured by the lambda, not stored in the coroutine's frame. The
            // body reads it without awaiting anything first; with a co_await before that, the
            // lambda would have to outlive the wait.
            services.sharedGroups = [huge](UserID, TaskHandle) -> QCoro::Task<ContactSharedGroups> {
                co_return ContactSharedGroups{
                    {{ConversationID::random(), QString::fromUtf8("家人")},
                     {ConversationID::random(), QString::fromUtf8("王小明、李雷、韩梅梅、Lily、老王、小张等12人")},
                     {ConversationID::random(), huge}},
                    false};
            };
            auto* groups = new ContactProfilePopover(model, nullptr, known, [] {}, services, window);
            groups->show();
            waitBriefly([&] { return groups->sharedGroups()->isLoaded(); });
            // The section starts folded and is opened by a click on its own toggle, once the
            // groups have loaded.
            groups->sharedGroups()->toggle()->click();
            waitBriefly([] { return false; }, 100);
            // Scrolled after the pause, when the opened rows count towards the range; earlier, the
            // maximum could still be that of the folded card.
            if (auto* scroll = groups->findChild<QScrollArea*>())
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            shoot(QStringLiteral("contacts-25-popover-shared-groups"), groups);
            shootSwitchedToDark(shoot, QStringLiteral("contacts-25b-popover-shared-groups-dark"), groups);
            groups->close();
        }
        // A made-up person who is not taken from the model's contacts. The card is expected to
        // report an error, and the wait below is for that message.
        ContactRecord stranger;
        stranger.userID = UserID::fromBytes(QByteArray(16, char(0x5a)));
        stranger.username = QStringLiteral("visitor");
        auto* unknown = new ContactProfilePopover(model, nullptr, stranger, [] {}, {}, window);
        unknown->show();
        waitBriefly([&] { return unknown->errorMessage().has_value(); });
        shoot(QStringLiteral("contacts-21-popover-unknown-contact"), unknown);
        unknown->close();
    }
    {
        // Null pointers in place of the app's objects leave the list with nothing to show.
        ConversationListView empty(nullptr, nullptr, [] {});
        empty.resize(260, 500);
        empty.show();
        shoot(QStringLiteral("contacts-05-list-empty"), &empty);
    }
    {
        NewConversationSheet sheet(model);
        sheet.show();
        shoot(QStringLiteral("contacts-06-add-friend"), &sheet);
        // Entering one's own id brings up the sheet's answer to that case. Without an identity the
        // field stays empty and the shot is taken all the same.
        if (model->identity())
            sheet.field()->setText(model->identity()->userID.hex());
        shoot(QStringLiteral("contacts-07-add-friend-own-id"), &sheet);
    }
    {
        const std::vector<ContactRecord> contacts = sampleContacts(12);
        // Two of the twelve are chosen from the start, at indexes 1 and 4, so the sheet shows
        // ticked and unticked people together.
        NewGroupSheet sheet(nullptr, contacts, NewGroupSheet::Mode::create, {contacts[1].userID, contacts[4].userID}, {});
        sheet.show();
        shoot(QStringLiteral("contacts-08-new-group"), &sheet);
        NewGroupSheet members(nullptr, contacts, NewGroupSheet::Mode::addMembers, {}, {});
        // None of the sample names contains this text, so the list of people to add comes up
        // empty.
        members.setQuery(QStringLiteral("没有"));
        members.show();
        shoot(QStringLiteral("contacts-09-add-members-no-match"), &members);
    }
    {
        const std::vector<ContactRecord> contacts = sampleContacts(8);
        GroupInfoPanel panel(nullptr, panelInputs(model, contacts), {}, false);
        panel.show();
        shoot(QStringLiteral("contacts-11-group-panel-admin"), &panel);
        // The same panel as in the shot before, switched to removing, so the two pictures differ
        // in that mode alone.
        panel.setRemovingMembers(true);
        shoot(QStringLiteral("contacts-12-group-panel-removing"), &panel);
        // Built afresh with one flag changed, so any difference from the first panel comes from
        // the unhealthy chain.
        GroupInfoPanel::Inputs broken = panelInputs(model, contacts);
        broken.chainIsHealthy = false;
        GroupInfoPanel unhealthy(nullptr, broken, {}, false);
        unhealthy.show();
        shoot(QStringLiteral("contacts-13-group-panel-unhealthy"), &unhealthy);
        QWidget sidebar;
        sidebar.resize(280, 640);
        auto* column = new QVBoxLayout(&sidebar);
        column->setContentsMargins(0, 0, 0, 0);
        // The last argument asks for the compact form. Adding the panel to the layout makes the
        // sidebar its parent, and the sidebar deletes it at the end of the block.
        column->addWidget(new GroupInfoPanel(nullptr, panelInputs(model, contacts), {}, true));
        sidebar.show();
        shoot(QStringLiteral("contacts-14-group-panel-compact"), &sidebar);
    }
    // The notices name the user both as the one acting and as the one removed, so without an
    // identity they are skipped.
    if (model->identity()) {
        const UserID me = model->identity()->userID;
        const std::vector<ContactRecord> contacts = sampleContacts(3);
        QWidget timeline;
        timeline.resize(520, 220);
        auto* column = new QVBoxLayout(&timeline);
        using Op = GroupNotice::Operation;
        // One notice for each of four operations. The first two are done by the user, the last two
        // by others, and the final one removes the user, so the wording for both sides is seen.
        for (const GroupNotice& notice :
             {GroupNotice{Op::create, me, {}, std::nullopt, 1}, GroupNotice{Op::add, me, {contacts[0].userID, contacts[1].userID}, std::nullopt, 2},
              GroupNotice{Op::rename, contacts[2].userID, {}, QStringLiteral("周末爬山小分队"), 3},
              GroupNotice{Op::remove, contacts[0].userID, {me}, std::nullopt, 4}}) {
            MessageRecord message;
            message.kind = QStringLiteral("groupNotice");
            message.payload = notice.toJson();
            column->addWidget(new GroupNoticeRow(model, message));
        }
        MessageRecord malformed;
        malformed.kind = QStringLiteral("groupNotice");
        // A lone brace is not complete JSON, so this row shows what appears when a notice cannot
        // be read.
        malformed.payload = QByteArray("{");
        column->addWidget(new GroupNoticeRow(model, malformed));
        // Takes up the spare height, so the rows stay together at the top.
        column->addStretch(1);
        timeline.show();
        shoot(QStringLiteral("contacts-15-group-notices"), &timeline);
    }
    {
        // Needs neither the model nor the window, so it is shot even when the earlier parts had no
        // data.
        AvatarBoard board;
        board.show();
        shoot(QStringLiteral("contacts-10-avatars"), &board);
    }
}

} // namespace tessarin
