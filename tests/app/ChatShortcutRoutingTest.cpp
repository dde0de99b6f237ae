/*
 * Sends the chat shortcuts by hand and checks that they act on the conversation open in a real
 * root view. The model is started first, the view is built over it, and routeChatShortcuts joins
 * the controller's signals to that view. A conversation must then be selected and the window
 * exposed before a signal is expected to land; the results are read from the page's state,
 * composer, recorder and capture.
 */
#include "Tessarin/App/AppFeatureSections.h"
#include "Tessarin/Chat/ChatsSection.h"
#include "Tessarin/Chat/Conversation/ChatRecordingController.h"
#include "Tessarin/Chat/Conversation/ChatScreenshots.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Screenshots/Editor/ScreenshotCaptureController.h"
#include "Tessarin/Screenshots/Results/ScreenshotResultPresenter.h"
#include "Tessarin/Services/AppShortcutController.h"
#include "Tessarin/Shell/ChatShortcutRouting.h"
#include "Tessarin/Shell/RootView.h"
#include "Tessarin/Voice/VoiceRecorder.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/model/ModelFixture.h"

#include <QSettings>
#include <QTest>

using namespace tessarin;
using namespace tessarin::test;

namespace {

class ChatShortcutRoutingTest : public ModelFixture {
protected:
    // The view holds a plain pointer to the model, so it has to go before the base fixture takes
    // the model down.
    void TearDown() override
    {
        root.reset();
        ModelFixture::TearDown();
    }
    // The order of these members matters: each of the next three is built on the one before, and
    // destruction runs the other way.
    TempFolder defaults;
    QSettings settings{defaults.filePath(QStringLiteral("d.ini")), QSettings::IniFormat};
    AppPreferences preferences{&settings, std::nullopt};
    AppShortcutController shortcuts{&preferences};
    std::unique_ptr<RootView> root;
};

TEST_F(ChatShortcutRoutingTest, ScreenshotHoldToTalkAndDictationReachTheOpenConversation)
{
    makeModel();
    runTask(model->start());
    registerReady();
    root = std::make_unique<RootView>(model.get(), nullptr, appFeatureSections({.model = model.get()}), nullptr, nullptr);
    root->resize(1000, 720);
    root->show();
    routeChatShortcuts(&shortcuts, root.get());
    emit shortcuts.chatVoiceShortcutPressed(); // no conversation open: nothing to reach

    const ConversationID conversation = ConversationID::random();
    model->store().saveConversation(ConversationRecord::make(conversation, ConversationKind::direct, UserID::random()));
    // A saved conversation reaches the model's list later, so it is selected only once it is
    // listed.
    ASSERT_TRUE(waitUntil([&] { return !model->conversations().empty(); }));
    model->setSelectedConversation(conversation);
    auto* page = qobject_cast<ChatView*>(root->chatsSection()->conversationPage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));

    emit shortcuts.chatVoiceShortcutPressed();
    // Read straight after the emit with no wait, so the press has to take effect synchronously.
    EXPECT_TRUE(page->state().recordingRequestID);
    EXPECT_TRUE(page->composer()->voiceMode());
    emit shortcuts.chatVoiceShortcutCancelled();
    EXPECT_FALSE(page->state().recordingRequestID);
    EXPECT_FALSE(page->recording()->recorder()->isStarting());
    EXPECT_FALSE(page->composer()->voiceMode());

    emit shortcuts.chatDictationShortcut();
    // No desktop dictation here: the composer says so.
    EXPECT_TRUE(waitUntil([&] { return page->composer()->dictationUnavailableShown(); }));

    // Nor a desktop to capture: the capture starts and ends in the failure alert.
    emit shortcuts.chatScreenshotShortcut();
    // Has to be read before the event loop turns, because the capture fails and ends soon after.
    EXPECT_TRUE(page->screenshots()->capture()->isCapturing());
    EXPECT_TRUE(waitUntil([&] { return page->screenshots()->results()->failureAlert() != nullptr; }));
    EXPECT_FALSE(page->screenshots()->capture()->isCapturing());
}

} // namespace
