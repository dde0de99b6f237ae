/*
 * Puts the conversation page into one state after another and passes the widget to `shoot` under a
 * fixed name each time. Pages come from one helper that shows them and runs the event loop until
 * the timeline settles. The pages share one model and one services object, so selection, messages
 * and drafts outlive a single page, and a block undoes what the next must not see. The direct chat
 * comes first, then a group made on the server, then bob's changed keys, which stay in the store
 * afterwards.
 */
#include "tools/screenshot-tour/ConversationTour.h"

#include "Tessarin/Chat/Conversation/ChatComposerController.h"
#include "Tessarin/Chat/Conversation/ChatPresentations.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/ReadAloud/MessageReadAloud.h"
#include "Tessarin/Chat/Selection/MacMessageSelection.h"
#include "Tessarin/Contacts/NewGroupSheet.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Platform/Speech/SpeechSynthesizer.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <memory>

namespace tessarin {

namespace {

// Returns nothing, so a caller cannot tell a met condition from a timeout; where that matters, it
// tests the state itself afterwards, as with `made` below.
void waitBriefly(const std::function<bool()>& condition, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    // Events are handled in short slices so that the condition and the deadline are looked at
    // again between them.
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // These twenty passes run even if the condition held at once, so that repaints and queued
    // calls set off by the last change are handled before a shot.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The page has no parent widget: the returned pointer owns it, and it is destroyed when the
// caller's block ends. A timeline that never settles delays the return by the default 5 seconds
// but does not prevent it.
std::unique_ptr<ChatView> page(AppModel* model, ConversationServices* services, const ConversationID& id, QSize size,
                               bool compact = false)
{
    ChatView::Environment environment;
    environment.compactWindow = compact;
    // Only a compact page gets a back handler, and this one does nothing when called.
    if (compact)
        environment.onBack = [] {};
    auto view = std::make_unique<ChatView>(model, services, id, environment);
    view->resize(size);
    view->show();
    waitBriefly([&] { return view->timeline()->isSettled(); });
    return view;
}

// The page's services with a reader that says nothing aloud.
class QuietServices : public ConversationServices {
public:
    // The reader is built here from the silent synthesizer and a callback that answers nullopt to
    // any string.
    explicit QuietServices(AppModel* model)
        : ConversationServices(model, nullptr, nullptr),
          m_reader(std::make_unique<QuietSpeech>(), DelayScheduler::timers(),
                   [](const QString&) { return std::optional<QString>(); })
    {
    }
    // The pointer leads into this object, so the services have to outlive any page that uses the
    // reader.
    MessageReadAloud* readAloud() override { return &m_reader; }

private:
    class QuietSpeech final : public SpeechSynthesizer {
    public:
        // Drops the text and signals nothing back; `isSpeaking` stays false even after this call.
        void speak(const QString&, const QString&) override {}
        void stop() override {}
        bool isSpeaking() const override { return false; }
    };
    MessageReadAloud m_reader;
};

} // namespace

// Compares the title as the model shows it, exactly and with case, and takes the first match. The
// record is returned as a copy, so it stays usable when the model's list changes later.
std::optional<ConversationRecord> tourDirectConversation(AppModel* model, const QString& name)
{
    for (const ConversationRecord& c : model->conversations()) {
        if (c.kind == ConversationKind::direct && model->conversationTitle(c.convID) == name)
            return c;
    }
    return std::nullopt;
}

// Without a direct chat titled bob, or without his user id, no shot is taken at all, since the
// typing and key-change steps need that id.
void shootConversationScreens(const TourShot& shoot, AppModel* model)
{
    const auto bob = tourDirectConversation(model, QStringLiteral("bob"));
    if (!bob || !bob->peerUserID)
        return;
    // Declared ahead of the pages so that it is destroyed after them.
    QuietServices services(model);
    model->setSelectedConversation(bob->convID);
    // Both halves are needed: a model that is not loading may simply have no messages yet.
    waitBriefly([&] { return !model->isLoadingMessagePage() && !model->messages().empty(); });
    {
        auto view = page(model, &services, bob->convID, {900, 640});
        view->composerController()->editDraft(QStringLiteral("好的，马上下来"));
        view->composerController()->send();
        // With two messages already in the chat, the sent one makes three. If the count is never
        // reached, the tour goes on after the timeout.
        waitBriefly([&] { return model->messages().size() >= 3 && view->timeline()->isSettled(); });
        view->composerController()->editDraft(QStringLiteral("记得带伞"));
        shoot(QStringLiteral("conversation-01-direct"), view.get());

        // Bob is typing: the title gives way to the notice until he stops.
        const DeviceID bobsDevice = DeviceID::random();
        // The start and the stop carry the same random device id, so they concern one and the same
        // typist.
        model->handleTypingEvent(*bob->peerUserID, bobsDevice, bob->convID, true);
        shoot(QStringLiteral("conversation-09-typing"), view.get());
        model->handleTypingEvent(*bob->peerUserID, bobsDevice, bob->convID, false);

        services.readAloud()->start({QStringLiteral("晚上一起吃饭吗？")}, bob->convID);
        shoot(QStringLiteral("conversation-11-read-aloud"), view.get());
        services.readAloud()->stop();

        // The panel's add action in a direct chat: a new group with bob ticked.
        view->presentations()->requestAddMembers();
        // If no sheet opened, this shot is skipped and the tour continues.
        if (QWidget* sheet = view->presentations()->openGroupSheet()) {
            // The condition is never true, so this is a plain pause of at least 200 ms.
            waitBriefly([] { return false; }, 200);
            shoot(QStringLiteral("conversation-10-new-group-sheet"), sheet);
            sheet->close();
        }

        view->selection()->setActive(true);
        view->selection()->setSelected({model->messages().front().msgID});
        waitBriefly([&] { return view->timeline()->isSettled(); });
        shoot(QStringLiteral("conversation-02-selection"), view.get());
        // Selection mode ends here so that the drop highlight is shot on an ordinary page.
        view->selection()->end();

        view->setDropTarget(true);
        shoot(QStringLiteral("conversation-03-drop-highlight"), view.get());
        view->setDropTarget(false);

        view->setShowingChatInfo(true);
        shoot(QStringLiteral("conversation-04-information-inline"), view.get());
        // The panel stays open while the page narrows from 900 to 600, so the same panel is shot
        // inline and then as a drawer.
        view->resize(600, 640);
        waitBriefly([&] { return view->timeline()->isSettled(); });
        shoot(QStringLiteral("conversation-05-information-drawer"), view.get());
        view->setShowingChatInfo(false);
        // Empties the composer before the compact page opens the same conversation.
        view->composerController()->editDraft(QString());
    }
    {
        auto view = page(model, &services, bob->convID, {600, 640}, true);
        shoot(QStringLiteral("conversation-06-compact"), view.get());
    }

    // A group of the two friends, made on the server as the user makes one: the picker offers
    // the members of a group whose chain the model has read.
    QList<UserID> friends;
    // The user's own id is left out; with no identity loaded, every contact is taken.
    for (const auto& [id, contact] : model->contacts().asKeyValueRange()) {
        if (!model->identity() || id != model->identity()->userID)
            friends.append(id);
    }
    std::optional<ConversationID> made;
    bool created = false;
    // The lambda captures nothing and takes its values as parameters: a coroutine keeps its
    // parameters across a suspension, while captures would die with the temporary lambda. The
    // separate flag marks the end of the call whatever it returned.
    [](AppModel* m, QList<UserID> members, std::optional<ConversationID>* id, bool* done) -> QCoro::Task<void> {
        *id = co_await m->createGroup(QStringLiteral("周末爬山"), members);
        *done = true;
    }(model, friends, &made, &created);
    // The server has to answer here, so the limit is 15 seconds instead of 5.
    waitBriefly([&] { return created; }, 15000);
    if (made) {
        model->setSelectedConversation(*made);
        waitBriefly([&] { return !model->groupMembersForSelected().empty(); });
        auto view = page(model, &services, *made, {900, 640});
        // The trailing @ is what brings up the mention picker.
        view->composerController()->editDraft(QStringLiteral("周六几点出发？@"));
        waitBriefly([&] { return view->composerController()->mentionPickerVisible(); });
        shoot(QStringLiteral("conversation-07-group-mention"), view.get());
    }

    // Bob's keys change: the warning stands above the timeline until it is acknowledged.
    model->setSelectedConversation(bob->convID);
    // Two filler keys of 32 bytes each are pinned in place of bob's own. This writes to the store
    // only; the reload below lets the model take it up.
    model->store().pinContactIdentity(*bob->peerUserID, QStringLiteral("bob"), QByteArray(32, 'x'), QByteArray(32, 'y'),
                                      std::nullopt, std::nullopt, QDateTime::currentDateTimeUtc());
    bool reloaded = false;
    [](AppModel* m, bool* done) -> QCoro::Task<void> {
        co_await m->reloadContacts();
        *done = true;
    }(model, &reloaded);
    waitBriefly([&] { return reloaded; });
    {
        auto view = page(model, &services, bob->convID, {900, 640});
        shoot(QStringLiteral("conversation-08-safety-warning"), view.get());
    }
    // Leaves the model with no conversation selected for whatever runs next.
    model->setSelectedConversation(std::nullopt);
}

} // namespace tessarin
