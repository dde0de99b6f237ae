/*
 * Shoots screens in English by two routes. The live main window is first switched through the
 * preferences, with a draft open, and switched back; after that the language is applied directly
 * and new widgets are built under it. Language, appearance and the selected conversation are
 * shared state, so the order of the steps matters and the last ones put language and appearance
 * back.
 */
#include "tools/screenshot-tour/EnglishTour.h"

#include "Tessarin/Account/OnboardingView.h"
#include "Tessarin/App/AppFeatureSections.h"
#include "Tessarin/App/MainWindow.h"
#include "Tessarin/Chat/ChatsSection.h"
#include "Tessarin/Chat/Conversation/ChatComposerController.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/MomentsView.h"
#include "Tessarin/Preferences/AppInterfaceLanguage.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Shell/DeviceRevokedView.h"
#include "Tessarin/Shell/NavigationRail.h"
#include "Tessarin/Shell/RootView.h"
#include "tools/screenshot-tour/SettingsTour.h"
#include "tools/screenshot-tour/TourWait.h"

namespace tessarin {

namespace {

// Screens read their texts when they are built: the language is switched before building them.
void useLanguage(AppInterfaceLanguage language)
{
    // Applies the language directly, without the `AppPreferences` object that
    // `shootSwitchedWindow` goes through.
    InterfaceLanguage::apply(language);
    tourSettleLanguage();
}

// Looks the page up afresh on each call, because a language switch replaces it. The result is null
// if any step on the way is missing or the chats section shows some other widget.
ChatView* openPage(MainWindow* window)
{
    RootView* root = window->rootView();
    ChatsSection* chats = root ? root->chatsSection() : nullptr;
    return chats ? qobject_cast<ChatView*>(chats->conversationPage()) : nullptr;
}

// The main window as the settings leave it when English is picked while a reply is being
// written: the same chat, the draft and its quote kept.
void shootSwitchedWindow(const TourShot& shoot, MainWindow* window, AppPreferences* preferences, AppModel* model)
{
    if (!window->rootView() || model->conversations().empty())
        return;
    window->rootView()->setSection(RootSection::chats);
    model->setSelectedConversation(model->conversations().front().convID);
    // The wait can run out, hence the null check that follows.
    tourWaitUntil([&] { return openPage(window) && !model->isLoadingMessagePage(); });
    ChatView* page = openPage(window);
    if (!page)
        return;
    // A chat without messages has nothing to quote, so the shot then shows the draft alone.
    if (!model->messages().empty())
        page->composerController()->quote(model->messages().back());
    page->composerController()->editDraft(QStringLiteral("好的，七点楼下见"));
    // QPointer turns null when its widget is destroyed, which is how the wait below learns that
    // the old page is gone.
    const QPointer<ChatView> old = page;
    const AppInterfaceLanguage before = preferences->values().interfaceLanguage;
    preferences->update([](AppPreferenceValues& v) { v.interfaceLanguage = AppInterfaceLanguage::english; });
    tourSettleLanguage();
    tourWaitUntil([&] {
        // Deferred deletes posted at this loop level are not delivered by nested event processing,
        // so they are sent by hand; otherwise the old page could linger and the wait run out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The old page must be gone first, or `openPage` could still return it.
        return !old && openPage(window) && !model->isLoadingMessagePage();
    });
    shoot(QStringLiteral("98-english-after-switch"), window);
    // `page` points to a destroyed widget by now, so the new page is fetched before its quote and
    // draft are cleared.
    if (ChatView* now = openPage(window)) {
        now->composerController()->cancelQuote();
        now->composerController()->editDraft(QString());
    }
    // Returns to the language saved above, whichever it was.
    preferences->update([before](AppPreferenceValues& v) { v.interfaceLanguage = before; });
    tourSettleLanguage();
}

// Posts of the last week: their times read as English weekday names, each shown whole.
void shootEnglishMoments(const TourShot& shoot, AppModel* model)
{
    QList<MomentItem> items;
    // Two to six days back gives five posts on five different weekdays, none of them today or
    // yesterday.
    for (int days = 2; days <= 6; ++days) {
        MomentItem item;
        // Pads the number with zeros to 32 characters: for 2, thirty-one zeros and a 2. Each post
        // thus gets its own id.
        item.id = QStringLiteral("%1").arg(days, 32, 10, QLatin1Char('0'));
        item.authorName = QStringLiteral("bob");
        item.createdAt = QDateTime::currentDateTime().addDays(-days);
        item.text = QStringLiteral("A walk by the river, %1 days ago.").arg(days);
        // The posts are made up here with no signature to check, so the flag is set by hand.
        item.signatureVerified = true;
        items.append(item);
    }
    // A new feed is built after each switch, so both shots show a feed made in its own appearance.
    // The thumbnail loader is declared before the feed and so outlives it.
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        switchAppearance(appearance);
        LocalImageThumbnailLoader thumbnails;
        MomentsView feed(model, &thumbnails, nullptr);
        feed.resize(720, 720);
        if (const auto& identity = model->identity())
            feed.setProfile(identity->username, identity->userID);
        feed.setItems(items);
        feed.show();
        tourWaitUntil([] { return false; }, 150);
        shoot(appearance == Appearance::light ? QStringLiteral("97-english-moments-weekdays")
                                              : QStringLiteral("97-english-moments-weekdays-dark"),
              &feed);
    }
    switchAppearance(Appearance::light);
}

} // namespace

// The main window goes first because it must start in its earlier language for the switch to show.
void shootEnglishScreens(const TourShot& shoot, MainWindow* window, AppPreferences* preferences, AppModel* model)
{
    shootSwitchedWindow(shoot, window, preferences, model);
    useLanguage(AppInterfaceLanguage::english);
    {
        // A second root view beside the main window's, on the same model, built after the language
        // was applied. It is gone at the end of the block.
        RootView root(model, nullptr, appFeatureSections({.model = model}), nullptr, nullptr, nullptr);
        root.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        root.show();
        // `shootSwitchedWindow` may have left a conversation selected; clearing it gives the list
        // with no chat open.
        model->setSelectedConversation(std::nullopt);
        shoot(QStringLiteral("90-english-chats"), &root);
        if (!model->conversations().empty()) {
            model->setSelectedConversation(model->conversations().front().convID);
            shoot(QStringLiteral("91-english-chats-open"), &root);
        }
        // Without a rail the contacts shot is left out.
        if (NavigationRail* rail = root.rail()) {
            rail->select(RootSection::contacts);
            shoot(QStringLiteral("92-english-contacts"), &root);
            rail->select(RootSection::chats);
        }
    }
    {
        // The form is built directly on the signed-in model, so no sign-out is needed to show it.
        OnboardingView onboarding(model);
        onboarding.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        onboarding.show();
        shoot(QStringLiteral("93-english-onboarding"), &onboarding);
    }
    {
        // Likewise shown without any device being removed.
        DeviceRevokedView revoked(model);
        revoked.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        revoked.show();
        shoot(QStringLiteral("94-english-device-removed"), &revoked);
    }
    // Has to run before Chinese is applied again, as does the feed below.
    shootEnglishSettingsPages(shoot, model);
    shootEnglishMoments(shoot, model);
    // Sets simplified Chinese outright, not the language that was in use before.
    useLanguage(AppInterfaceLanguage::simplifiedChinese);
}

} // namespace tessarin
