/*
 * Fills the chat store with files, contacts and chats whose names are markup, direction overrides,
 * invisible characters or very long runs, then draws the screens that show them, in two passes.
 * The entry point finds the peer's direct chat, seeds everything once and runs the same shooting
 * routine for light and then for dark. Seeding writes to the store and then has the model read it
 * again, because the chat, the lists and the friend chooser draw from the model. The member grid
 * and the emoji previews are built from values in memory instead. Widgets are made anew in each
 * pass, so only the seeded data is shared between them.
 */
#include "tools/screenshot-tour/HostilePeerTour.h"
#include "tools/screenshot-tour/TourWait.h"

#include "Tessarin/Chat/Bubbles/AttachmentBubble.h"
#include "Tessarin/Chat/Bubbles/TextBubble.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"
#include "Tessarin/Chat/List/ConversationListView.h"
#include "Tessarin/Chat/List/SearchResultsSection.h"
#include "Tessarin/Chat/Sidebar/ChatInfoSidebar.h"
#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Contacts/ContactProfilePopover.h"
#include "Tessarin/Contacts/ContactsView.h"
#include "Tessarin/Contacts/GroupInfoPanel.h"
#include "Tessarin/Contacts/GroupMemberGrid.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/SectionState.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/Composer/MomentAudienceFriendsSheet.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentCell.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/NamesInSentences.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// Runs the event loop a fixed 30 rounds so that posted layout, polish and paint events, and the
// further events these post, are handled before a grab. It does not wait for time to pass; work
// that ends later needs tourWaitUntil with a condition.
void settleHostile()
{
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents();
}

// Four names, which seedHostileFiles stores as one message each. The wait at the start of
// shootAppearance counts on these four messages, so a shorter list needs a lower number there.
QStringList hostileFileNames()
{
    // The slashes of the path are written as the entity &#47;, so the name holds no real slash;
    // only a view that decodes the text as rich text would turn it into an image path.
    return {
        QStringLiteral("a<img src=\"&#47;dev&#47;zero\">.txt"),
        QStringLiteral("<b>不是粗体</b> &amp; &lt;i&gt;.pdf"),
        QStringLiteral("报告\u202Efdp.exe"),
        QStringLiteral("很长的文件名").repeated(30) + QStringLiteral(".docx"),
    };
}

// Files from the peer with hostile names, stored as received.
void seedHostileFiles(AppModel* model, const ConversationRecord& conversation)
{
    // All messages take their times from this one reading of the clock, so their order comes from
    // the counter below and not from how fast the loop runs.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // One counter keeps blob ids, times and envelope ids distinct and rising. It is raised before
    // use, so the first file gets 0x7001: a blob id of 28 zeros and 7001, a time of now + 1 ms and
    // envelope id 90,000 + 28,673 = 118,673. The fourth file ends at now + 4 ms and 118,676.
    int blob = 0x7000;
    for (const QString& name : hostileFileNames()) {
        MessagePayload::Attachment file;
        file.blobId = QString::number(++blob, 16).rightJustified(32, QLatin1Char('0'));
        file.key = file.noncePrefix = file.sha256 = QStringLiteral("AAAA");
        file.size = 24'000;
        file.name = name;
        MessagePayload payload;
        payload.t = MessagePayload::Kind::file;
        payload.att = QList<MessagePayload::Attachment>{file};
        MessageRecord m;
        m.msgID = MessageID::random();
        m.convID = conversation.convID;
        // The conversation must have a peer, as the optional is read unchecked;
        // shootHostilePeerScreens only picks records that have one.
        m.senderUserID = *conversation.peerUserID;
        m.senderDeviceID = DeviceID::random();
        m.sentAt = m.receivedAt = now + blob - 0x7000;
        m.envID = 90'000 + blob;
        m.kind = QStringLiteral("file");
        // The name goes in three times: inside the encoded payload, as the message body, and as
        // the last argument of storeMessage.
        m.body = name;
        m.payload = payload.encode();
        m.state = MessageState::delivered;
        model->store().storeMessage(m, false, m.body);
    }
}

// The model's contacts read again from the store, waited for.
void reloadContactsNow(AppModel* model)
{
    bool done = false;
    // The model and the flag are passed as parameters, not captured: a coroutine copies its
    // parameters into its frame, while captures would die with this temporary lambda at the end of
    // the statement, possibly with the reload still suspended.
    [](AppModel* m, bool* finished) -> QCoro::Task<void> {
        try {
            co_await m->reloadContacts();
        } catch (...) {
        }
        *finished = true;
    }(model, &done);
    tourWaitUntil([&] { return done; });
}

// Contacts whose names turn the text around, are markup, run on for lines, break the line or
// start with characters that draw nothing, as a hostile directory leaves them in the store.
QSet<UserID> seedHostileContacts(AppModel* model)
{
    // The ninth name uses the Unicode paragraph and line separators, which break a line in Qt text
    // just as the \n in the fifth does. The eighth is compared literally in shootAppearance to
    // find its card, so both strings must change together.
    const QStringList names{QStringLiteral("\u202Emallory"), QString::fromUtf8("مرحبا بالعالم"),
                            QStringLiteral("<b>管理员</b> <img src=\"/dev/zero\">"), QStringLiteral("超长的名字").repeated(40),
                            QStringLiteral("第一行\n第二行\n第三行"), QStringLiteral("\u2067\u202Bguest \u2069\u2069\u202Cend"),
                            QStringLiteral("\u200B\uFEFF\u3000零宽"), QStringLiteral("abcdefghijklmnopqrstuvwxyz_ABCDE"),
                            QStringLiteral("第一段\u2029第二段\u2028第三段")};
    QSet<UserID> seeded;
    for (int i = 0; i < names.size(); ++i) {
        // Each id is one byte repeated 16 times: 0x60 for the first name up to 0x68 for the ninth.
        // The group members use 0x50 upwards and the look-alikes 0x70 upwards, so the sets stay
        // apart while each list has at most 16 names.
        const UserID user = UserID::fromBytes(QByteArray(16, char(0x60 + i)));
        model->store().pinContactIdentity(user, names[i], QByteArray(32, 's'), QByteArray(32, 'd'), 1, std::nullopt,
                                          QDateTime::currentDateTimeUtc());
        seeded.insert(user);
    }
    // The store was written directly, so the model's own list has to be read again before the
    // friend chooser and the contact cards can show these people.
    reloadContactsNow(model);
    return seeded;
}

// `window` with the tooltip that resting the mouse on `target` at `at` brings up drawn over it.
QLabel* withToolTip(QWidget* window, QWidget* target, QPoint at = QPoint(20, 20))
{
    // The event is sent rather than posted, so the target handles it before the next line. `at` is
    // in the target's own coordinates and is mapped to global ones for the placing of the tooltip.
    QHelpEvent hover(QEvent::ToolTip, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &hover);
    settleHostile();
    // A tooltip is a top-level window of its own, so this grab of the window does not contain it;
    // it has to be grabbed apart and painted on.
    QImage image = window->grab().toImage();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Qt gives its private tooltip label this object name, which is the handle for finding it
        // among the top-level widgets. If no tooltip is visible, the loop paints nothing and the
        // plain picture of the window is returned.
        if (top->objectName() != QLatin1String("qtooltip_label") || !top->isVisible())
            continue;
        QPainter painter(&image);
        // The offset puts the tooltip a little below and to the right of the hovered point, as it
        // would sit beside a mouse pointer. For a point at (20, 20) of a target in the window's
        // corner, it starts at (32, 38).
        const QPoint inWindow = target->mapTo(window, at) + QPoint(12, 18);
        painter.drawPixmap(inWindow, top->grab());
    }
    // Hidden again so that the next call does not find this tooltip still visible and paint it
    // too.
    QToolTip::hideText();
    // The label has no parent, so the caller owns it; both callers hold it in a unique_ptr.
    auto* composed = new QLabel;
    composed->setPixmap(QPixmap::fromImage(image));
    composed->resize(image.size());
    return composed;
}

// Our sentences around a name with an override and one with Arabic letters, as the screens
// put them: the name turns, our words do not.
QWidget* namesInSentences()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    for (const QString& name : {QStringLiteral("\u202Emallory"), QString::fromUtf8("مرحبا")}) {
        for (const test::SentenceWithName& sentence : test::sentencesAround(name)) {
            auto* label = new QLabel(sentence.shown);
            // A QLabel guesses the format of its text by default; plain text keeps a sentence with
            // markup in it from being rendered.
            label->setTextFormat(Qt::PlainText);
            column->addWidget(label);
        }
    }
    return page;
}

// Builds the panel's input without touching the store. The user comes first, without a contact
// record, so names[i] ends up at members[i + 1]; shootAppearance relies on this when it picks a
// member by index.
GroupInfoPanel::Inputs hostileGroup(AppModel* model)
{
    // The emoji name is one man followed by 3,000 pairs of a zero-width joiner and another man,
    // 6,001 code points in all, before its last letter. Text segmentation treats the joined run as
    // a single character, so cutting after one character still leaves all of it.
    const QStringList names{QStringLiteral("a<img src=\"&#47;dev&#47;zero\">.txt"), QStringLiteral("<b>管理员</b>"),
                            QStringLiteral("&lt;script&gt;"), QStringLiteral("\u202Enimda"),
                            QStringLiteral("超长的名字").repeated(12), QStringLiteral("正常的朋友"),
                            // One character of thousands of joined emoji: the avatar shows its first.
                            QString::fromUcs4(U"\U0001F468") + QString::fromUcs4(U"\u200D\U0001F468").repeated(3000)
                                + QStringLiteral("链")};
    GroupInfoPanel::Inputs in;
    in.title = QStringLiteral("<i>群名</i> &amp; <img src=\"/dev/zero\">");
    // Without a signed-in identity a random id stands for the user, so the panel can still be
    // built.
    in.myUserID = model->identity() ? model->identity()->userID : UserID::random();
    in.isAdmin = true;
    in.chainIsHealthy = true;
    in.members.push_back({std::nullopt, {{}, in.myUserID, 1, std::nullopt, true}});
    for (int i = 0; i < names.size(); ++i) {
        ContactRecord contact;
        contact.userID = UserID::fromBytes(QByteArray(16, char(0x50 + i)));
        contact.username = names[i];
        in.members.push_back({contact, {{}, contact.userID, 2, std::nullopt, i == 1}});
    }
    // Index 1 is the first name of the list, as the user holds index 0.
    in.creatorUserID = in.members[1].member.userID;
    return in;
}

// Strangers under the names of a verified contact and of the user, built with characters that
// draw nothing, and a group named to pass for a file; direct chats with each of them.
struct LookAlikes {
    // Filled in step with `conversations`, which has one direct chat for each member at the same
    // index and then the group as an extra last entry.
    QList<ContactRecord> members; // the verified contact first
    QList<ConversationID> conversations;
};

// Writes five contacts, a direct chat with each and one group, then waits until the model shows
// them. The chats get random ids and nothing is removed afterwards, so a second call on the same
// store would add another set.
LookAlikes seedLookAlikes(AppModel* model)
{
    const QString own = model->identity() ? model->identity()->username : QStringLiteral("me");
    // The second name is the first with an invisible character added, and the third is the user's
    // own name with one in front. The family emoji also contains joiners, but there they are part
    // of the drawn character.
    const QStringList names{QString::fromUtf8("小明"), QString::fromUtf8("小明​"),
                            QString::fromUtf8("‍") + own, QStringLiteral("invoice‮fdp.exe"),
                            QString::fromUtf8("👨‍👩‍👧 一家")};
    LookAlikes seeded;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < names.size(); ++i) {
        const UserID user = UserID::fromBytes(QByteArray(16, char(0x70 + i)));
        // The key bytes differ for each contact, 'k' for the first, 'l' for the second and so on,
        // so two contacts that look the same still have different identities.
        model->store().pinContactIdentity(user, names[i], QByteArray(32, char('k' + i)), QByteArray(32, 'd'), 1,
                                          std::nullopt, QDateTime::currentDateTimeUtc());
        // Only the first contact is verified, with the same bytes that were just pinned for it:
        // 'k' + 0 is 'k'.
        if (i == 0)
            model->store().markContactVerified(user, QByteArray(32, 'k'), QByteArray(32, 'd'), QDateTime::currentDateTimeUtc());
        // The times rise by one millisecond per chat, now to now + 4, and the group follows at now
        // + 10, which gives the chats a definite order.
        ConversationRecord chat = ConversationRecord::make(ConversationID::random(), ConversationKind::direct, user, now + i);
        model->store().saveConversation(chat);
        seeded.conversations.append(chat.convID);
        // Read back after the pinning and the verifying, so the record of the first contact
        // already carries its verified state. The dereference relies on the contact having just
        // been pinned.
        seeded.members.append(*model->store().fetchContact(user));
    }
    ConversationRecord group = ConversationRecord::make(ConversationID::random(), ConversationKind::group, std::nullopt, now + 10);
    group.title = QStringLiteral("invoice‮fdp.exe");
    model->store().saveConversation(group);
    seeded.conversations.append(group.convID);
    reloadContactsNow(model);
    // The model picks up saved conversations later than the store does. The group was saved last,
    // so its id is the one to wait for.
    tourWaitUntil([&] {
        for (const ConversationRecord& record : model->conversations())
            if (record.convID == seeded.conversations.last())
                return true;
        return false;
    });
    return seeded;
}

// The conversation list and a group's members with the look-alikes: the names show without what
// draws nothing; the verified badge and the user's own （我） tell the copies apart.
QWidget* lookAlikePage(AppModel* model, const LookAlikes& lookAlikes)
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(page);
    // The list takes its rows from the model, so it also shows the chats that were there before
    // the look-alikes.
    auto* list = new ConversationListView(model, nullptr, [] {}, {}, page);
    list->setFixedSize(280, 560);
    row->addWidget(list);
    GroupInfoPanel::Inputs in;
    in.title = QStringLiteral("invoice‮fdp.exe");
    in.myUserID = model->identity() ? model->identity()->userID : UserID::random();
    in.chainIsHealthy = true;
    in.members.push_back({std::nullopt, {{}, in.myUserID, 1, std::nullopt, false}});
    for (const ContactRecord& contact : lookAlikes.members)
        in.members.push_back({contact, {{}, contact.userID, 2, std::nullopt, false}});
    // The creator is the unverified copy of the verified contact's name, not the verified contact
    // at index 0.
    in.creatorUserID = lookAlikes.members.value(1).userID;
    auto* panel = new GroupInfoPanel(nullptr, in, {}, false, page);
    panel->setFixedSize(ChatInfoSidebar::sidebarWidth, 560);
    row->addWidget(panel);
    return page;
}

// A friend's post with a link card of emoji, painted as the feed paints it.
class PostPage : public QWidget {
public:
    explicit PostPage(MomentItem item)
    {
        // The item has to be set before the cell is laid out, since the height of the widget comes
        // from that layout.
        m_cell.setItem(std::move(item));
        setFixedHeight(m_cell.layout(560).height);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_cell.paint(painter, width());
    }

private:
    // Declared before the cell, which is given its address: members are built in this order and
    // destroyed in reverse, so the state outlives the cell.
    MacMomentInteractionState m_interaction;
    MomentCell m_cell{nullptr, &m_interaction, this};
};

// Previews of a peer's texts of emoji: a post's link card whose title and summary are as long as
// a card allows, the quote in a bubble, the reply bar and a search hit of a message of 1,000.
QWidget* emojiPreviews()
{
    // One repeat is three visible emoji in four code points, because the heart needs a variation
    // selector. The division rounds down to whole repeats: 512 gives 170 repeats or 510 emoji,
    // 4096 gives 4,095 and 1000 gives 999.
    const auto emoji = [](int count) { return QString::fromUcs4(U"\U0001F600\u2764\uFE0F\U0001F389").repeated(count / 3); };
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    MomentItem post;
    post.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    post.authorName = QStringLiteral("小王");
    post.createdAt = QDateTime::currentDateTimeUtc();
    post.signatureVerified = true;
    post.link = MomentLinkPayload{QStringLiteral("https://example.com/a"), emoji(512), emoji(4096), std::nullopt};
    column->addWidget(new PostPage(post));
    column->addWidget(new QuoteBlock(QStringLiteral("小王"), emoji(1000), false, false, [] {}, nullptr));
    // Differs from the block above only in its last callback, which is null there; with one set,
    // the block is the form used in the reply bar.
    column->addWidget(new QuoteBlock(QStringLiteral("小王"), emoji(1000), false, false, [] {}, [] {}));
    MessageRecord message;
    message.kind = QStringLiteral("text");
    message.body = emoji(1000);
    // A fixed date keeps the time in this row independent of when the tour runs.
    message.sentAt = QDateTime(QDate(2026, 12, 1), QTime(9, 30)).toMSecsSinceEpoch();
    column->addWidget(new SearchResultRow(message, emoji(1000)));
    return page;
}

// One pass over all twelve screens in the appearance that is in force when it is called; `suffix`
// only names the pictures. It changes the model's selected conversation and leaves it changed, so
// the caller has to restore it.
void shootAppearance(const TourShot& shoot, AppModel* model, const ConversationRecord& conversation,
                     const QSet<UserID>& hostileContacts, const LookAlikes& lookAlikes, const QString& suffix)
{
    model->setSelectedConversation(conversation.convID);
    // Four is the number of seeded file messages. Waiting for the page load as well keeps the view
    // from being built over a half-filled list.
    tourWaitUntil([&] { return model->messages().size() >= 4 && !model->isLoadingMessagePage(); });
    ConversationServices services(model, nullptr, nullptr);
    ChatView view(model, &services, conversation.convID, ChatView::Environment{});
    view.resize(900, 720);
    view.show();
    tourWaitUntil([&] { return view.timeline()->isSettled(); });
    settleHostile();
    shoot(QStringLiteral("hostile-01-chat-") + suffix, &view);

    // Without a file card there is nothing to hover, and the tooltip picture is left out.
    const QList<AttachmentBubble*> cards = view.findChildren<AttachmentBubble*>();
    if (!cards.isEmpty()) {
        std::unique_ptr<QLabel> composed(withToolTip(&view, cards.first()));
        shoot(QStringLiteral("hostile-02-file-tooltip-") + suffix, composed.get());
    }

    ChatInfoSidebar sidebar(model, nullptr, conversation.convID, [] {}, [] {}, [] {});
    sidebar.resize(ChatInfoSidebar::sidebarWidth, 420);
    sidebar.show();
    settleHostile();
    shoot(QStringLiteral("hostile-03-sidebar-") + suffix, &sidebar);

    GroupInfoPanel::Inputs group = hostileGroup(model);
    GroupInfoPanel panel(nullptr, group, {}, false);
    panel.resize(ChatInfoSidebar::sidebarWidth, 640);
    panel.show();
    settleHostile();
    QAbstractItemView* grid = panel.grid();
    // visualRect answers in viewport coordinates, which is why the hover goes to the viewport and
    // not to the grid itself.
    const QRect tile = grid->visualRect(grid->model()->index(1, 0));
    std::unique_ptr<QLabel> composed(withToolTip(&panel, grid->viewport(), tile.center()));
    shoot(QStringLiteral("hostile-04-member-grid-") + suffix, composed.get());
    panel.setRemovingMembers(true);
    // Removing mode is switched on first, so that choosing a member asks for the removal. Index 2
    // is the second hostile name, the one in <b> tags, which then appears in the question.
    panel.chooseMember(group.members[2].member.userID);
    settleHostile();
    if (QMessageBox* question = panel.removeConfirmation())
        shoot(QStringLiteral("hostile-05-removal-question-") + suffix, question);

    std::unique_ptr<QWidget> sentences(namesInSentences());
    sentences->resize(420, sentences->sizeHint().height());
    sentences->show();
    settleHostile();
    shoot(QStringLiteral("hostile-06-names-in-sentences-") + suffix, sentences.get());

    // The friend chooser of a post's audience with those contacts listed and chosen: each name
    // stays on its row's one line, cut with …, and the marks and buttons stay where they are.
    MomentAudienceFriendsSheet chooser(model, nullptr, MomentAudienceMode::included, hostileContacts, [] {},
                                       [](const QSet<UserID>&) {});
    chooser.show();
    const QList<UserID> listed = chooser.shownContacts();
    const QList<UserID> chosen = chooser.shownChosen();
    // Brings the first chosen contact to the top of the list and hovers the second. With a single
    // one chosen, value(1) yields a default id instead of reading past the end.
    if (!chosen.isEmpty()) {
        QListView* list = chooser.contactList();
        list->scrollTo(list->model()->index(int(listed.indexOf(chosen.first())), 0), QAbstractItemView::PositionAtTop);
        chooser.setHoveredContact(chosen.value(1));
    }
    settleHostile();
    shoot(QStringLiteral("hostile-07-friend-chooser-") + suffix, &chooser);
    chooser.dismiss();

    // The card of a contact whose user name is one word as long as a server allows, without a
    // remark: the name wraps inside the word instead of running out of the card.
    for (const ContactRecord& contact : model->contacts()) {
        // Picks the one seeded contact whose name is this 32-character word: 26 letters, an
        // underscore and five capitals. If the contacts could not be reloaded, no name matches and
        // pictures 08 and 09 are skipped.
        if (contact.username != QLatin1String("abcdefghijklmnopqrstuvwxyz_ABCDE"))
            continue;
        // A popup that deletes itself when it closes, as showing another window closes it.
        auto* card = new ContactProfilePopover(model, nullptr, contact, [] {}, {});
        card->show();
        // The card loads its preferences after it opens; waiting for them gets the filled card
        // into the picture.
        tourWaitUntil([&] { return card->preferences().has_value(); });
        settleHostile();
        shoot(QStringLiteral("hostile-08-card-long-user-name-") + suffix, card);
        card->close();
        // Declared before the pane that receives its address, so it is destroyed after it.
        SectionState state;
        ContactsView pane(model, &state, nullptr, [] {});
        pane.resize(760, 520);
        pane.show();
        pane.selectContact(contact.userID);
        settleHostile();
        shoot(QStringLiteral("hostile-09-contacts-pane-long-user-name-") + suffix, &pane);
    }

    // A peer's message of 3,000 emoji: the bubble shows as many as the cost of 10,000 letters
    // allows, then …
    QWidget page;
    page.setAutoFillBackground(true);
    SelectableMessageText::Content content;
    content.text = QString::fromUcs4(U"\U0001F600\u2764\uFE0F\U0001F389").repeated(1000);
    // The colors are resolved against the page here and handed over as plain values, so the bubble
    // gets those of the current pass.
    content.color = DesignTokens::incomingBubbleText().in(&page);
    content.linkColor = content.color;
    // The bubble is a stack object with a parent, so it must be declared after the page: it is
    // then destroyed first and removes itself from the page, which would otherwise try to delete
    // it.
    TextBubble bubble(std::move(content), DesignTokens::incomingBubble().in(&page), &page);
    bubble.move(16, 16);
    bubble.resize(bubble.sizeForWidth(420));
    // The bubble sits at (16, 16), so 32 more in each direction leaves an equal margin on all four
    // sides.
    page.resize(bubble.width() + 32, bubble.height() + 32);
    page.show();
    settleHostile();
    shoot(QStringLiteral("hostile-10-emoji-message-") + suffix, &page);

    std::unique_ptr<QWidget> previews(emojiPreviews());
    // The width is set to the 560 for which the post measured its height, and the layout's size
    // hint supplies the height.
    previews->resize(560, previews->sizeHint().height());
    previews->show();
    settleHostile();
    shoot(QStringLiteral("hostile-11-emoji-previews-") + suffix, previews.get());

    std::unique_ptr<QWidget> lookAlike(lookAlikePage(model, lookAlikes));
    lookAlike->show();
    settleHostile();
    shoot(QStringLiteral("hostile-12-look-alike-names-") + suffix, lookAlike.get());
}

} // namespace

// Seeds once and shoots twice. The first pass sets no appearance, so the app must already be light
// when this is called. Without a direct chat with the given peer it returns before writing or
// shooting anything.
void shootHostilePeerScreens(const TourShot& shoot, AppModel* model, AppPreferences* preferences,
                             const QString& peerUserIDHex)
{
    std::optional<ConversationRecord> conversation;
    // There is no break, so if several direct chats have this peer, the last one is used.
    for (const ConversationRecord& record : model->conversations())
        if (record.kind == ConversationKind::direct && record.peerUserID && record.peerUserID->hex() == peerUserIDHex)
            conversation = record;
    if (!conversation)
        return;
    seedHostileFiles(model, *conversation);
    const QSet<UserID> hostileContacts = seedHostileContacts(model);
    const LookAlikes lookAlikes = seedLookAlikes(model);
    // Remembered before the first pass, because each pass selects the hostile chat.
    const std::optional<ConversationID> previous = model->selectedConversation();
    shootAppearance(shoot, model, *conversation, hostileContacts, lookAlikes, QStringLiteral("light"));
    preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
    // Lets the change of appearance reach the application before the widgets of the second pass
    // are built.
    settleHostile();
    shootAppearance(shoot, model, *conversation, hostileContacts, lookAlikes, QStringLiteral("dark"));
    preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::system; });
    model->setSelectedConversation(previous);
}

} // namespace tessarin
