// The conversation page between two installations over the reference server: ann drives her
// pages as a user would, bob's side is read from his model and his own page.

#include "Tessarin/Chat/Bubbles/MessageBubble.h"
#include "Tessarin/Chat/Conversation/ChatComposerController.h"
#include "Tessarin/Chat/Conversation/ChatMessageRow.h"
#include "Tessarin/Chat/Conversation/ChatPresentations.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"
#include "Tessarin/Contacts/NewGroupSheet.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "tests/chat/ChatInstallation.h"

#include <QPushButton>
#include <QTest>

namespace tessarin::test {
namespace {

// Plays a group conversation through real chat pages: ann makes the group from her direct chat,
// bob asks a question, and ann's reply carries a quote and a mention that are then read on bob's
// side. openPage builds a page for whatever conversation the installation has selected, so the
// selection must be set first. Pages and their services are kept in the fixture, which lets
// several stay open during a test. Waits on the models cover delivery, while settle covers the
// layout of a page.
class ConversationGroupEndToEndTest : public ChatPairTest {
protected:
    void TearDown() override
    {
        // Pages hold raw pointers to their services, so they go first.
        pages.clear();
        services.clear();
    }
    // A page as the chats section makes it, for the installation's selected conversation.
    ChatView* openPage(ChatInstallation& user)
    {
        services.push_back(std::make_unique<ConversationServices>(user.model.get(), nullptr, nullptr));
        // The selection is dereferenced, so the user must have a conversation selected. A growing
        // vector moves only the owning pointers; the pages and services themselves stay where they
        // are.
        pages.push_back(std::make_unique<ChatView>(user.model.get(), services.back().get(),
                                                   *user.model->selectedConversation(), ChatView::Environment{}));
        ChatView* page = pages.back().get();
        page->resize(800, 560);
        page->show();
        settle(page);
        return page;
    }
    static void settle(ChatView* page)
    {
        // Gives up silently after 500 turns. Deferred deletions are sent by hand because
        // processEvents does not deliver them when no event loop is running.
        for (int turn = 0; turn < 500 && !page->timeline()->isSettled(); ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Id and kind must both match, so the direct chat never counts as the new group.
    static bool isGroup(const ChatInstallation& user, const ConversationID& id)
    {
        return std::any_of(user.model->conversations().cbegin(), user.model->conversations().cend(),
                           [&](const ConversationRecord& c) { return c.convID == id && c.kind == ConversationKind::group; });
    }

    // Declared before the pages, so that the pages are also destroyed first when the fixture
    // itself goes.
    std::vector<std::unique_ptr<ConversationServices>> services;
    std::vector<std::unique_ptr<ChatView>> pages;
};

TEST_F(ConversationGroupEndToEndTest, AQuotedReplyWithAMentionInAGroupArrivesWithBoth)
{
    const UserID bobID = bob.model->identity()->userID;
    // Ann starts the group from the panel of her chat with bob, who is already ticked.
    ChatView* direct = openPage(ann);
    direct->toggleChatInfo();
    auto* add = direct->chatInfoPanel()->findChild<QPushButton*>(QStringLiteral("addCell"));
    ASSERT_TRUE(add);
    add->click();
    ASSERT_TRUE(direct->presentations()->openGroupSheet());
    // Compared as a whole set: bob is ticked and nobody else is.
    EXPECT_EQ(direct->presentations()->openGroupSheet()->selectedIDs(), QSet<UserID>{bobID});
    direct->presentations()->openGroupSheet()->confirm();
    // Ann's direct chat stays selected until the group exists, so the kind is checked and not just
    // that something is selected.
    ASSERT_TRUE(waitUntil([&] {
        const auto selected = ann.model->selectedConversation();
        return selected && isGroup(ann, *selected);
    }, 30000)) << ann.model->banner().value_or(AppBanner{}).text.toStdString();
    const ConversationID group = *ann.model->selectedConversation();

    // Bob asks in the group.
    ASSERT_TRUE(waitUntil([&] { return isGroup(bob, group); }, 30000));
    // sendText names no conversation; the message goes to the selected one.
    bob.model->setSelectedConversation(group);
    const QString question = QStringLiteral("周末去哪？");
    runTask(bob.model->sendText(question));

    // Ann answers on the group's page: quotes the question, mentions bob from the picker, Return.
    ChatView* page = openPage(ann);
    ASSERT_TRUE(waitUntil([&] { return ann.find(question).has_value(); }, 30000));
    // The picker below has to offer bob, so typing waits until the group's members are loaded.
    ASSERT_TRUE(waitUntil([&] { return ann.model->groupMembersForSelected().size() == 1; }, 30000));
    settle(page);
    const MessageRecord asked = *ann.find(question);
    ChatMessageRow* row = page->row(asked.msgID);
    ASSERT_TRUE(row);
    // The action is found by its visible title. Without this flag, a menu lacking that title would
    // pass through the loop unnoticed.
    bool quoted = false;
    for (const MessageTextAction& action : row->bubble()->messageActions()) {
        if (action.title == QStringLiteral("引用")) {
            action.perform();
            quoted = true;
        }
    }
    ASSERT_TRUE(quoted);
    ASSERT_TRUE(page->state().quoting);
    MessageEditor* editor = page->composer()->editor();
    QTest::keyClicks(editor, QStringLiteral("@b"));
    ASSERT_TRUE(page->composerController()->mentionPickerVisible());
    QTest::keyClick(editor, Qt::Key_Return); // picks bob
    QTest::keyClicks(editor, QStringLiteral("hiking"));
    // The pick replaced the typed "@b" with "@bob" and a space, so adding "hiking" gives "@bob
    // hiking".
    EXPECT_EQ(page->state().draft, QStringLiteral("@bob hiking"));
    // The picker has closed, so the same key that chose bob now sends the message.
    QTest::keyClick(editor, Qt::Key_Return);

    const QString answer = QStringLiteral("@bob hiking");
    ASSERT_TRUE(waitUntil([&] { return bob.find(answer).has_value(); }, 30000));
    const MessageRecord received = *bob.find(answer);
    // The expected id comes from bob's own copy of the question, which shows that the reference
    // holds on the receiving side.
    EXPECT_EQ(received.replyTo, bob.find(question)->msgID);
    // The field equals bob's id exactly, so he is the only one mentioned.
    EXPECT_EQ(received.mentions, bobID.hex());
    EXPECT_EQ(ann.stored(answer), 1);
    // Sending must clear both the quote and the draft, or the next message would carry them again.
    EXPECT_FALSE(page->state().quoting);
    EXPECT_TRUE(page->state().draft.isEmpty());

    // Bob's page shows the reply with its quote.
    ChatView* bobsPage = openPage(bob);
    ChatMessageRow* reply = bobsPage->row(received.msgID);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->bubble()->quoteWidget());
}

} // namespace
} // namespace tessarin::test
