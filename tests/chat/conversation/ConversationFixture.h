/*
 * Builds a chat page over a started model, with the features around it replaced by recorders.
 * SetUp leaves a ready model and one saved conversation; a test then stores messages, opens the
 * conversation, makes the view, and checks the model's window or what the recorders hold. Reads
 * finish asynchronously, so a wait has to stand between an action and its check. Unless a test
 * passes its own schedule, delayed page actions collect in a queue and run when the test asks. The
 * view borrows the services and the model, so it has to go first.
 */
#pragma once

#include "Tessarin/Chat/Composer/ComposerAttachmentStrip.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"
#include "Tessarin/Chat/ReadAloud/MessageReadAloud.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Platform/Speech/SpeechSynthesizer.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/model/ModelFixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <functional>
#include <memory>

namespace tessarin::test {

// Speech that only records what it was asked to say.
class SilentSpeech final : public SpeechSynthesizer {
public:
    void speak(const QString& text, const QString&) override { spoken.append(text); }
    void stop() override {}
    // Stays false even right after speak, so a test can check what was said but not speech in
    // progress.
    bool isSpeaking() const override { return false; }
    QStringList spoken;
};

// The features outside the model core, recorded.
class FakeConversationServices : public ConversationServices {
public:
    explicit FakeConversationServices(AppModel* model) : ConversationServices(model, nullptr, nullptr)
    {
        auto speech = std::make_unique<SilentSpeech>();
        // Has to be read before the move below, which leaves `speech` empty.
        spoken = speech.get();
        reader = std::make_unique<MessageReadAloud>(std::move(speech), DelayScheduler::timers(),
                                                    [](const QString&) { return std::optional<QString>(); });
    }
    MessageReadAloud* readAloud() override { return reader.get(); }
    void noteComposerEntered(const ConversationID& id) override { entered.append(id); }
    void composerTextChanged(bool typing, const ConversationID&) override { typingReports.append(typing); }
    void updateOutgoingTyping(const ConversationID&) override { ++typingEnds; }
    void resetTypingActivation(const ConversationID&) override { ++activationResets; }
    bool isPeerTyping(const ConversationID&) const override { return peerTyping; }
    std::optional<bool> groupIsHealthy() const override { return groupHealthy; }
    bool hasCalls() const override { return true; }
    bool isCallInProgress() const override { return callInProgress; }
    void startCall(const UserID& user) override { calls.append(user); }
    bool hasHistoryWindow() const override { return true; }
    void showHistoryWindow(const ConversationID& id) override { historyWindows.append(id); }
    QCoro::Task<void> deleteMessages(QList<MessageID> ids) override
    {
        // One call adds one entry, so deleting two messages together gives one list of two, not
        // two lists.
        deleted.append(ids);
        co_return;
    }
    bool hasFavorites() const override { return true; }
    QCoro::Task<void> favoriteMessage(MessageRecord message) override
    {
        // Recorded before the hook runs, so the hook already finds the message in `favorited`.
        favorited.push_back(message);
        if (whileFavoriting)
            whileFavoriting(message);
        co_return;
    }
    bool hasForwarding() const override { return true; }
    // Replaces what an earlier call left, where the list recorders append: only the last forward
    // can be checked.
    void forwardMessages(const std::vector<MessageRecord>& messages) override { forwarded = messages; }

    QList<ConversationID> entered;
    QList<bool> typingReports;
    int typingEnds = 0;
    int activationResets = 0;
    bool peerTyping = false;
    // Starts without a verdict, which is a different answer from false.
    std::optional<bool> groupHealthy;
    bool callInProgress = false;
    QList<UserID> calls;
    QList<ConversationID> historyWindows;
    QList<QList<MessageID>> deleted;
    std::vector<MessageRecord> favorited;
    // Runs while a favorite is being saved.
    std::function<void(const MessageRecord&)> whileFavoriting;
    std::vector<MessageRecord> forwarded;
    std::unique_ptr<MessageReadAloud> reader;
    // Borrowed from the speech handed to `reader`; it must not be used once that speech is gone.
    SilentSpeech* spoken = nullptr;
};

// A ready model over the fake engine with one direct conversation with "bob" and a page on it.
class ConversationFixture : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
        services = std::make_unique<FakeConversationServices>(model.get());
        bob = addContact(QStringLiteral("bob"));
        conversation = ConversationID::random();
        model->store().saveConversation(ConversationRecord::make(conversation, ConversationKind::direct, bob));
        // The saved conversation reaches the model's list later, hence the wait. A fatal failure
        // here makes GoogleTest skip the test body.
        ASSERT_TRUE(waitUntil([&] { return !model->conversations().empty(); }));
        runTask(model->reloadContacts());
    }
    void TearDown() override
    {
        // The page holds raw pointers to the services and the model, and the services were built
        // on the model, so they end in this order.
        view.reset();
        services.reset();
        ModelFixture::TearDown();
    }

    // Writes to the store only; SetUp follows it with reloadContacts for bob. An empty note is
    // still stored as a note, while nullopt stores none.
    UserID addContact(const QString& name, std::optional<QString> note = std::nullopt)
    {
        const UserID user = UserID::random();
        // Each contact gets the same two 32-byte values, so contacts differ by id, name and note
        // alone.
        model->store().pinContactIdentity(user, name, QByteArray(32, 'a'), QByteArray(32, 'b'), std::nullopt,
                                          std::nullopt, QDateTime::currentDateTimeUtc());
        if (note)
            model->store().setContactNote(user, note);
        return user;
    }

    // A message of the conversation, `seconds` after a fixed start.
    MessageRecord message(double seconds, QString body, bool outgoing = false, std::optional<ConversationID> in = {})
    {
        MessageRecord m;
        // Fractions of a second count down to the millisecond: 1.5 gives 1'700'000'001'500.
        m.sentAt = 1'700'000'000'000 + qint64(seconds * 1000);
        m.msgID = MessageID::random();
        m.convID = in.value_or(conversation);
        // An outgoing message reads the model's identity, so the model has to be started first.
        m.senderUserID = outgoing ? model->identity()->userID : bob;
        m.senderDeviceID = DeviceID::random();
        // Rises with each message built, whatever its `seconds`, so messages made out of time
        // order still get distinct numbers.
        m.envID = ++envID;
        m.kind = QStringLiteral("text");
        m.body = std::move(body);
        m.state = MessageState::delivered;
        m.outgoing = outgoing;
        return m;
    }
    void store(const MessageRecord& m) { model->store().storeMessage(m, !m.outgoing, m.body); }
    // The count must match exactly and no read may be running, as the count alone could be right
    // while a page is still loading. A failed assertion leaves this helper only, not the calling
    // test.
    void waitForWindow(size_t count)
    {
        ASSERT_TRUE(waitUntil([&] { return model->messages().size() == count && !model->isLoadingMessagePage(); }));
        if (view)
            settle();
    }
    // Waits for the read to end but not for a number of messages, and makes no view.
    void open(std::optional<ConversationID> id = {})
    {
        model->setSelectedConversation(id.value_or(conversation));
        ASSERT_TRUE(waitUntil([&] { return !model->isLoadingMessagePage(); }));
    }

    // `count` stored messages (the i-th made by `make`) and the page open on the newest 200 of
    // them, two windows read.
    void openLongConversation(int count, const std::function<MessageRecord(int)>& make)
    {
        for (int i = 0; i < count; ++i)
            store(make(i));
        // The first read gives 100 messages and the second brings the window to 200, so `count`
        // must be at least 200. With 1,000 stored, 800 stay outside the window.
        open();
        waitForWindow(100);
        // Made between the two reads, so that the second wait also settles the timeline with the
        // older rows in it.
        makeView();
        model->loadMoreMessages(true);
        waitForWindow(200);
    }

    void makeView(QSize size = {800, 600}, ChatView::Environment environment = {})
    {
        if (!environment.thumbnails)
            environment.thumbnails = &thumbnails;
        if (!environment.schedule)
            environment.schedule = [this](int ms, QObject* context, std::function<void()> action) {
                // The QPointer turns null when the context is deleted, which lets runScheduled
                // drop the action.
                scheduled.push_back({ms, QPointer<QObject>(context), std::move(action)});
            };
        // The selected conversation wins over the fixture's own, so open another one before making
        // its page. On a second call the new page is built before the old one is destroyed.
        view = std::make_unique<ChatView>(model.get(), services.get(), model->selectedConversation().value_or(conversation),
                                          std::move(environment));
        view->resize(size);
        view->show();
        settle();
    }
    // Runs the loop until the page's timeline has applied, measured and settled.
    void settle()
    {
        for (int turn = 0; turn < 500; ++turn) {
            QCoreApplication::processEvents();
            // processEvents alone leaves deleteLater objects alive when no event loop is running,
            // so their deletion is sent by hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!view || view->timeline()->isSettled())
                return;
        }
        FAIL() << "the timeline did not settle";
    }
    // Chooses `title` in the menu of the page's chip for `url`.
    static void chooseOnChip(ChatView* page, const QUrl& url, const QString& title)
    {
        for (const auto& item : page->state().attachmentDraft.items) {
            if (item.url != url)
                continue;
            // The menu has no parent, so it is owned here and ends with this block.
            std::unique_ptr<QMenu> menu(page->composer()->attachmentStrip()->contextMenu(item.id, nullptr));
            for (QAction* action : menu->actions()) {
                if (action->text() == title)
                    action->trigger();
            }
            // Stops at the first chip with this address, and does not walk on over a list that the
            // action may have changed.
            return;
        }
        ADD_FAILURE() << "no chip for " << url.toString().toStdString();
    }
    // Runs the delayed actions as if their time had passed.
    void runScheduled()
    {
        // Taking the queue first lets an action schedule another without disturbing the loop; the
        // new one waits for the next call. Actions run in the order they were queued, not by `ms`,
        // and those whose context is null are dropped.
        auto due = std::exchange(scheduled, {});
        for (auto& item : due) {
            if (item.context)
                item.action();
        }
    }

    struct Scheduled {
        int ms = 0;
        QPointer<QObject> context;
        std::function<void()> action;
    };
    std::unique_ptr<FakeConversationServices> services;
    LocalImageThumbnailLoader thumbnails; // before the page: it ends after the rows that wait for it
    std::unique_ptr<ChatView> view;
    std::vector<Scheduled> scheduled;
    UserID bob;
    ConversationID conversation;
    qint64 envID = 0;
};

} // namespace tessarin::test
