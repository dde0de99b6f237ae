/*
 * Fills the signed-in account's store with made-up messages, then drives real widgets into chosen
 * states and hands them to the shoot callback. A step changes the store, the preferences or a
 * widget, waits with tourWaitUntil for the model or timeline to catch up, turns the loop again
 * with pump, and shoots. The main window comes first, then widgets built here for one shot:
 * quotes, sidebars and the history window, which read the conversations seeded earlier. Appearance
 * and palette are shared by the whole application, so dark shots are followed by a switch back
 * before the next step.
 */
#include "tools/screenshot-tour/TimelineTour.h"
#include "tools/screenshot-tour/TourWait.h"

#include "Tessarin/Chat/Conversation/ChatTimelineController.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/History/ChatHistoryWindow.h"
#include "Tessarin/Chat/Sidebar/ChatInfoSidebar.h"
#include "Tessarin/Chat/Timeline/NativeChatTimeline.h"
#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Chat/Timeline/QuotePreviewPopover.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QWheelEvent>

#include <stdexcept>

namespace tessarin {

namespace {

// Handling one event often posts others, such as queued calls, layout and repaints, so a single
// round would leave work undone. It doesn't block: with nothing pending the thirty rounds pass at
// once, so work on timers or other threads needs tourWaitUntil first.
void pump()
{
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents();
}

// Two hundred messages of mixed lengths, both ways, a few minutes apart.
void seedLongConversation(AppModel* model, const ConversationRecord& conversation)
{
    // The body is picked with i % 8 and the side with i % 3. As 8 and 3 share no factor, the same
    // text on the same side at the same point of the cycle comes back only after 24 messages. The
    // 8 below must follow the length of this list.
    static const char* const lines[] = {
        "早上好！", "今天的会议改到下午三点了，记得带上周的数据。", "收到 👍",
        "我看了一下报表，第二季度的增长主要来自新用户，老用户的留存比去年同期略低，我们可能需要在下个月的活动里多做一些回访。",
        "好的，我晚点整理一份详细的说明发给你。", "链接在这里 https://example.com/report", "哈哈哈", "周末一起去爬山吗？"};
    // 200 steps of 7 minutes put the first message 23 hours 20 minutes back and the last, i = 199,
    // 7 minutes before now, so none lies in the future.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 200LL * 7 * 60 * 1000;
    for (int i = 0; i < 200; ++i) {
        MessageRecord m;
        m.msgID = MessageID::random();
        m.convID = conversation.convID;
        // Messages 1, 4, 7 and so on are the user's own: 67 of the 200, with two received ones
        // between them.
        const bool outgoing = i % 3 == 1;
        // Both dereferences rely on the caller, which returns early without an identity and picks
        // a direct chat only if it has a peer.
        m.senderUserID = outgoing ? model->identity()->userID : *conversation.peerUserID;
        m.senderDeviceID = DeviceID::random();
        m.sentAt = start + qint64(i) * 7 * 60 * 1000;
        m.receivedAt = m.sentAt;
        // Numbers 10,000 to 10,199 rise with the time sent and stay clear of the self chat's
        // batch, which starts at 100,000.
        m.envID = 10'000 + i;
        m.kind = QStringLiteral("text");
        m.body = QString::fromUtf8(lines[i % 8]);
        m.state = MessageState::delivered;
        m.outgoing = outgoing;
        model->store().storeMessage(m, false, m.body);
    }
}

// The layout makes the content a child of the frame, so the caller owns just the frame and
// deleting it deletes both. The stretch below takes the spare height, which keeps the content at
// the top.
QWidget* framed(QWidget* content, QSize size)
{
    auto* frame = new QWidget;
    frame->setAutoFillBackground(true);
    frame->resize(size);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(content);
    layout->addStretch(1);
    return frame;
}

// The co_return after the throw is not reached, but it makes this function a coroutine. The error
// is therefore kept in the task and comes out where the history window awaits it; without that
// line it would be thrown straight at the call.
QCoro::Task<std::vector<MessageRecord>> failingPage(ChatHistoryPageRequest)
{
    throw std::runtime_error("数据库尚未打开");
    co_return {};
}

} // namespace

void shootTimelineScreens(const TourShot& shoot, QWidget* window, AppModel* model, AppPreferences* preferences)
{
    if (!model->identity())
        return;
    // The self chat is tested first, so it can't be taken for the direct one whatever its kind.
    // The first direct chat with a known peer is kept. Either may stay empty, and the steps that
    // need it are then skipped.
    std::optional<ConversationRecord> direct, self;
    for (const ConversationRecord& record : model->conversations()) {
        if (model->isSelfConversation(record.convID))
            self = record;
        else if (record.kind == ConversationKind::direct && record.peerUserID && !direct)
            direct = record;
    }
    if (direct) {
        seedLongConversation(model, *direct);
        model->setSelectedConversation(direct->convID);
        // Fifty loaded rows are enough for the first picture, while the older ones come in by
        // scrolling. The wait reports no timeout: once its time is up, the tour goes on and shoots
        // what is there.
        tourWaitUntil([&] { return model->messages().size() >= 50 && !model->isLoadingMessagePage(); });
        pump();
        shoot(QStringLiteral("timeline-01-long-conversation"), window);
        // A page is read within a turn or two of the loop: the indicator is shown here as it
        // stands over the list while one is read.
        if (auto* chat = window->findChild<ChatView*>()) {
            chat->loadingIndicator()->show();
            shoot(QStringLiteral("timeline-01d-loading-older-messages"), window);
            preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
            pump();
            // Turning the loop after the switch gives the chat a chance to hide the indicator
            // again, as no page is being read, so it is shown once more right before the shot.
            chat->loadingIndicator()->show();
            shoot(QStringLiteral("timeline-01e-dark-loading-older-messages"), window);
            preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::system; });
            pump();
            // The indicator was forced on behind the controller's back; this returns it to the
            // state the controller holds.
            chat->loadingIndicator()->setVisible(chat->timelineController()->showsLoadingIndicator());
        }
        // Up through the loaded rows and the page of older ones to the first message, and back:
        // the rows shown again sit on widgets other rows had.
        if (auto* timeline = window->findChild<NativeChatTimeline*>()) {
            // Reaching offset 0 isn't enough to stop: while a page is being read, older rows can
            // still be added above. The limit of 200 steps, 60,000 pixels at 300 a step, ends the
            // loop if the top is never reached. Close to the top the requested offset is negative,
            // for example -180 from 120.
            for (int step = 0; step < 200 && (timeline->scrollOffset() > 0 || model->isLoadingMessagePage()); ++step) {
                timeline->scrollToOffset(timeline->scrollOffset() - 300, false);
                pump();
            }
            tourWaitUntil([&] { return timeline->isSettled() && !model->isLoadingMessagePage(); });
            pump();
            shoot(QStringLiteral("timeline-01a-long-conversation-first-message"), window);
            preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
            // Row widgets take the new appearance over several turns of the loop, so the timeline
            // has to settle again before the dark shot.
            tourWaitUntil([&] { return timeline->isSettled(); });
            pump();
            shoot(QStringLiteral("timeline-01c-dark-long-conversation-first-message"), window);
            preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::system; });
            timeline->scrollToBottom();
            tourWaitUntil([&] { return timeline->isSettled(); });
            pump();
            shoot(QStringLiteral("timeline-01b-long-conversation-scrolled-back"), window);
            // Read above the latest, the page stays open while the appearance switches: the
            // back-to-latest button's text and icon take the new blue together.
            auto* chat = window->findChild<ChatView*>();
            if (chat) {
                const QPointF at(100, 100);
                // A wheel turn of 2400 is twenty notches of 120, and a positive value scrolls up,
                // away from the latest message. A real wheel event is sent rather than an offset
                // set, so the timeline sees it as the user's own reading back.
                QWheelEvent up(at, timeline->viewport()->mapToGlobal(at), {}, QPoint(0, 2400), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(timeline->viewport(), &up);
                tourWaitUntil([&] { return timeline->isSettled(); });
                pump();
                shoot(QStringLiteral("timeline-01f-back-to-latest"), window);
                preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
                tourWaitUntil([&] { return timeline->isSettled(); });
                pump();
                shoot(QStringLiteral("timeline-01g-back-to-latest-switched-to-dark"), window);
                preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::system; });
                chat->backToLatestButton()->click();
                tourWaitUntil([&] { return timeline->isSettled(); });
                pump();
            }
        }
    }
    // The start of a chat of 20,000 messages, one Ctrl+Home away.
    if (self) {
        // One message a minute puts the first 13 days, 21 hours and 20 minutes back and the last a
        // minute before now.
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - 20'000LL * 60 * 1000;
        std::vector<IncomingMessage> batch;
        for (int i = 0; i < 20'000; ++i) {
            IncomingMessage incoming;
            MessageRecord& m = incoming.record;
            m.msgID = MessageID::random();
            m.convID = self->convID;
            m.senderUserID = model->identity()->userID;
            m.senderDeviceID = DeviceID::random();
            m.sentAt = start + qint64(i) * 60 * 1000;
            m.receivedAt = m.sentAt;
            m.envID = 100'000 + i;
            m.kind = QStringLiteral("text");
            // Padding to five digits gives P-00001 for i = 0 and P-20000 for the last. The wait
            // after Ctrl+Home looks for P-00001, so the two must change together.
            m.body = QStringLiteral("P-%1").arg(i + 1, 5, 10, QLatin1Char('0'));
            m.state = MessageState::delivered;
            m.outgoing = true;
            incoming.countsUnread = false;
            incoming.preview = m.body;
            incoming.peer = self->peerUserID;
            batch.push_back(std::move(incoming));
            // Rows go in ten batches of 2,000. The total is a multiple of the batch size, so
            // nothing is left over after the loop; with another total, the remainder would have to
            // be inserted too.
            if (batch.size() == 2'000) {
                model->store().insertIncomingMessages(batch);
                batch.clear();
            }
        }
        model->setSelectedConversation(self->convID);
        tourWaitUntil([&] { return !model->messages().empty() && !model->isLoadingMessagePage(); }, 10'000);
        pump();
        if (auto* chat = window->findChild<ChatView*>()) {
            // The key goes straight to the chat view, so the shot doesn't depend on which widget
            // has the keyboard focus.
            QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::ControlModifier);
            QCoreApplication::sendEvent(chat, &home);
            auto* timeline = window->findChild<NativeChatTimeline*>();
            // The jump is done when the loaded rows begin with the very first message, no page is
            // being read and the timeline is at rest. The empty check must stay ahead of front().
            tourWaitUntil([&] {
                return !model->messages().empty() && model->messages().front().body == QStringLiteral("P-00001")
                    && !model->isLoadingMessagePage() && timeline && timeline->isSettled();
            }, 10'000);
            pump();
            shoot(QStringLiteral("timeline-01h-ctrl-home-first-of-20000"), window);
            preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
            tourWaitUntil([&] { return timeline && timeline->isSettled(); });
            pump();
            shoot(QStringLiteral("timeline-01i-dark-ctrl-home-first-of-20000"), window);
            preferences->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::system; });
            chat->backToLatestButton()->click();
            pump();
        }
    }

    {
        // The frame owns the quote, and both go at the end of this block.
        std::unique_ptr<QWidget> bar(framed(new QuoteBlock(QStringLiteral("bob"),
                                                           QStringLiteral("我看了一下报表，第二季度的增长主要来自新用户，老用户的留存比去年同期略低，我们可能需要在下个月的活动里多做一些回访。"),
                                                           false, false, {}, [] {}),
                                            {460, 110}));
        bar->show();
        pump();
        shoot(QStringLiteral("timeline-02-quote-bar"), bar.get());
    }
    // The popover is a window of its own and takes the application's palette.
    const QPalette appPalette = QApplication::palette();
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        QApplication::setPalette(DesignTokens::palette(appearance));
        auto* inlineQuote = new QuoteBlock(QStringLiteral("bob"), QStringLiteral("周末一起去爬山吗？早上八点在地铁站集合。"),
                                           false, false, [] {}, {});
        std::unique_ptr<QWidget> bubble(framed(inlineQuote, {420, 80}));
        bubble->show();
        pump();
        // The preview is opened by a direct call, with no pointer involved. The popover belongs to
        // the quote, so it has to be shot while the bubble still exists.
        inlineQuote->setShowingPreview(true);
        pump();
        if (inlineQuote->previewPopover())
            shoot(appearance == Appearance::light ? QStringLiteral("timeline-03-quote-popover")
                                                  : QStringLiteral("timeline-03-quote-popover-dark"),
                  inlineQuote->previewPopover());
    }
    // The loop ends on the dark palette, and the windows built below would otherwise inherit it.
    QApplication::setPalette(appPalette);

    const ConversationID group = ConversationID::random();
    model->store().saveConversation(ConversationRecord::make(group, ConversationKind::group, std::nullopt));
    // The group was written to the store alone, so the model needs time to list it. Shot earlier,
    // its sidebar would show the dimmed controls of an unlisted conversation.
    tourWaitUntil([&] {
        return std::any_of(model->conversations().cbegin(), model->conversations().cend(),
                           [&](const ConversationRecord& r) { return r.convID == group; });
    });
    // A new sidebar is built for each picture, so it starts in the current appearance, and it is
    // gone when the call returns. Without an id no picture is made.
    const auto shootSidebar = [&](std::optional<ConversationID> id, const QString& name) {
        if (!id)
            return;
        ChatInfoSidebar sidebar(model, nullptr, *id, [] {}, [] {}, [] {});
        sidebar.resize(ChatInfoSidebar::sidebarWidth, 560);
        sidebar.show();
        pump();
        shoot(name, &sidebar);
    };
    const std::optional<ConversationID> selfID = self ? std::optional(self->convID) : std::nullopt;
    shootSidebar(direct ? std::optional(direct->convID) : std::nullopt, QStringLiteral("timeline-04-sidebar-direct"));
    shootSidebar(group, QStringLiteral("timeline-05-sidebar-group"));
    shootSidebar(selfID, QStringLiteral("timeline-06-sidebar-self"));
    // The controls that cannot be pressed are dimmed: the add cell of the chat with oneself, and
    // all of them for a conversation that is not listed (one another device has just removed).
    const ConversationID unlisted = ConversationID::random();
    shootSidebar(unlisted, QStringLiteral("timeline-06c-sidebar-unlisted"));
    switchAppearance(Appearance::dark);
    shootSidebar(selfID, QStringLiteral("timeline-06b-sidebar-self-dark"));
    shootSidebar(unlisted, QStringLiteral("timeline-06d-sidebar-unlisted-dark"));
    switchAppearance(Appearance::light);

    if (direct) {
        ChatHistoryWindow history(model, nullptr, direct->convID, [](MessageRecord) -> QCoro::Task<bool> { co_return true; });
        history.resize(560, 660);
        history.show();
        history.start();
        tourWaitUntil([&] { return !history.isLoading(); });
        pump();
        shoot(QStringLiteral("timeline-07-history-results"), &history);
        // None of the seeded lines contains this text, which leads to the empty result.
        history.setQuery(QStringLiteral("没有这句话"));
        tourWaitUntil([&] { return !history.isLoading(); });
        pump();
        shoot(QStringLiteral("timeline-08-history-empty"), &history);
        // The failing source has to be in place before the query is cleared, because it is the
        // change of query that starts the next read.
        history.setPageSource(failingPage);
        history.setQuery(QString());
        tourWaitUntil([&] { return !history.isLoading(); });
        pump();
        shoot(QStringLiteral("timeline-09-history-error"), &history);
    }

    // A group made with the friends: the sidebar shows its panel from the model's group view.
    QList<UserID> friends;
    // The user is left out of the friends, since the creator joins the group anyway.
    for (const ContactRecord& contact : model->contacts())
        if (contact.userID != model->identity()->userID)
            friends.append(contact.userID);
    if (!friends.isEmpty()) {
        // Creating a group can move the selection, so the present one is kept and put back, even
        // if the group never came.
        const std::optional<ConversationID> previous = model->selectedConversation();
        model->createGroup(QStringLiteral("周末爬山"), friends);
        // The creator counts as a member too: with 2 friends the wait is for more than 2, that is
        // 3. If the time runs out before there is a group state, the picture is skipped.
        tourWaitUntil([&] { return model->groupState() && model->groupMembers().size() > size_t(friends.size()); }, 15000);
        if (model->groupState()) {
            ChatInfoSidebar sidebar(model, nullptr, model->groupState()->convID, [] {}, [] {}, [] {});
            sidebar.resize(ChatInfoSidebar::sidebarWidth, 780);
            sidebar.show();
            pump();
            shoot(QStringLiteral("timeline-10-sidebar-group-panel"), &sidebar);
        }
        model->setSelectedConversation(previous);
    }
}

} // namespace tessarin
