#include "Tessarin/Account/LockedAccountView.h"
#include "Tessarin/Account/OnboardingView.h"
#include "Tessarin/Account/ReloginView.h"
#include "Tessarin/App/AppFeatureSections.h"
#include "Tessarin/Chat/Bubbles/MessageBubble.h"
#include "Tessarin/Chat/Bubbles/TextBubble.h"
#include "Tessarin/Chat/ChatsSection.h"
#include "Tessarin/Chat/Conversation/ChatComposerController.h"
#include "Tessarin/Chat/Conversation/ChatMessageRow.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/List/ConnectionNotice.h"
#include "Tessarin/Chat/List/ConversationListView.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Model/GroupChainWarning.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/MomentMediaOverlay.h"
#include "Tessarin/Preferences/AppInterfaceLanguage.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Services/UIPerformanceMonitor.h"
#include "Tessarin/Shell/BannerView.h"
#include "Tessarin/Shell/DeviceRevokedView.h"
#include "Tessarin/Shell/NavigationRail.h"
#include "Tessarin/Shell/RootView.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/APIError.h"
#include "tests/chat/conversation/ConversationFixture.h"
#include "tests/model/ModelFixture.h"
#include "tests/support/EncodedPicture.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/SwitchedScreens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>

using namespace tessarin;
using namespace tessarin::test;

namespace {

class RootViewTest : public ModelFixture {
protected:
    void SetUp() override { makeModel(); }
    void TearDown() override
    {
        root.reset();
        ModelFixture::TearDown();
    }
    void makeRoot(QSize size = {1000, 720})
    {
        root = std::make_unique<RootView>(model.get(), nullptr, appFeatureSections({.model = model.get()}), nullptr, nullptr);
        root->resize(size);
        root->show();
    }
    std::unique_ptr<RootView> root;
};

// The shell over a ready model with a conversation with bob, and one preferences object.
class RootViewChatTest : public ConversationFixture {
protected:
    void TearDown() override
    {
        root.reset();
        ConversationFixture::TearDown();
    }
    ChatView* openPage()
    {
        root = std::make_unique<RootView>(model.get(), &preferences,
                                          appFeatureSections({.model = model.get(), .preferences = &preferences}),
                                          nullptr, nullptr);
        root->resize(1000, 720);
        root->show();
        open();
        auto* page = qobject_cast<ChatView*>(root->chatsSection()->conversationPage());
        settlePage(page);
        return page;
    }
    void settlePage(ChatView* page)
    {
        for (int turn = 0; turn < 500 && page; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (page->timeline()->isSettled())
                return;
        }
        ADD_FAILURE() << "the timeline did not settle";
    }

    // The open page once what replaced `old` has settled.
    ChatView* pageAfterRebuild(QPointer<QWidget> old)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !old && root->chatsSection() && root->chatsSection()->conversationPage();
        }));
        auto* page = root->chatsSection() ? qobject_cast<ChatView*>(root->chatsSection()->conversationPage()) : nullptr;
        settlePage(page);
        return page;
    }
    std::optional<QString> storedDraft() const
    {
        const auto record = model->store().fetchConversation(conversation);
        return record ? record->draft : std::nullopt;
    }

    QSettings settings{folder.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat};
    AppPreferences preferences{&settings, std::nullopt};
    std::unique_ptr<RootView> root;
};

} // namespace

TEST_F(RootViewTest, ShowsOneScreenPerPhase)
{
    makeRoot();
    EXPECT_FALSE(qobject_cast<ContentUnavailableView*>(root->phaseScreen())); // loading
    runTask(model->start());
    EXPECT_TRUE(qobject_cast<OnboardingView*>(root->phaseScreen()));
    registerReady();
    ASSERT_TRUE(root->rail());
    EXPECT_TRUE(root->chatsSection());
    model->lock();
    EXPECT_EQ(model->phase(), AppPhase::locked());
    EXPECT_TRUE(qobject_cast<LockedAccountView*>(root->phaseScreen()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(root->rail()); // leaving ready discards the ready layout
    model->handleSessionRevoked();
    EXPECT_TRUE(qobject_cast<DeviceRevokedView*>(root->phaseScreen()));
}

TEST_F(RootViewTest, LockingLeavesNothingOfTheAccountOnScreenAndUnlockingBringsItBack)
{
    makeRoot();
    runTask(model->start());
    registerReady();
    model->api().setToken(QStringLiteral("token"));

    MomentMediaPresentation picture;
    picture.postID = QString(32, QLatin1Char('a'));
    picture.media.append({QStringLiteral("p"), QUrl(QStringLiteral("file:///nowhere/p.png")), MomentPreviewMedia::Kind::image});
    model->moments().setMomentMediaPresentation(picture);
    ASSERT_TRUE(root->findChild<MomentMediaOverlay*>());
    auto* sheet = new QDialog(root.get());
    sheet->open();
    QWidget viewer;
    viewer.show();
    auto* menu = new QMenu(root.get());
    menu->addAction(QStringLiteral("x"));
    menu->popup(root->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QApplication::activePopupWidget());

    model->lock();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(model->moments().momentMediaPresentation());
    for (MomentMediaOverlay* overlay : root->findChildren<MomentMediaOverlay*>())
        EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(QApplication::activePopupWidget());
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_TRUE(root->isVisible());

    runTask(model->unlockWithDeviceAuthentication());
    ASSERT_EQ(model->phase(), AppPhase::ready());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(viewer.isVisible());

    // Signing out from the lock closes what was hidden instead.
    model->lock();
    EXPECT_FALSE(viewer.isVisible());
    runTask(model->performLogout(AppModel::LogoutOptions{}));
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_FALSE(sheet->isVisible());
}

// Signing in again erases the account keys, so it is never one click away: the button asks,
// naming the keys, and only the destructive answer logs out.
TEST_F(RootViewTest, RelinkFromTheRevokedScreenAsksBeforeErasingTheKeys)
{
    makeRoot();
    runTask(model->start());
    registerReady();
    model->handleSessionRevoked();
    auto* screen = qobject_cast<DeviceRevokedView*>(root->phaseScreen());
    ASSERT_TRUE(screen);
    const auto question = [&] { return screen->relinkConfirmation(); };
    const auto press = [&](const QString& label) {
        QMessageBox* box = question();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->informativeText().contains(QString::fromUtf8("账号密钥会被删除，无法恢复")));
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == label) {
                button->click();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return;
            }
        }
        ADD_FAILURE() << "no button " << label.toStdString();
    };

    screen->reloginButton()->click();
    press(QString::fromUtf8("取消"));
    EXPECT_FALSE(question());
    EXPECT_FALSE(screen->working());
    EXPECT_TRUE(fake->logoutOptions.empty());
    EXPECT_EQ(model->phase(), AppPhase::revoked());

    screen->reloginButton()->click();
    press(QString::fromUtf8("删除密钥并重新登入"));
    ASSERT_TRUE(waitUntil([&] { return model->phase() == AppPhase::relogin(); }));
    ASSERT_EQ(fake->logoutOptions.size(), 1u);
    EXPECT_TRUE(fake->logoutOptions[0].preserveHistory);
}

TEST_F(RootViewTest, CompactLayoutBelow780Points)
{
    EXPECT_TRUE(RootView::isCompactWidth(779.5));
    EXPECT_FALSE(RootView::isCompactWidth(780));
    makeRoot({780, 720});
    runTask(model->start());
    registerReady();
    EXPECT_FALSE(root->state().compact);
    ChatsSection* chats = root->chatsSection();
    ASSERT_TRUE(chats);
    EXPECT_TRUE(chats->showsList());
    EXPECT_TRUE(chats->showsDivider());
    EXPECT_TRUE(chats->showsEmptyPlaceholder());
    root->resize(779, 720);
    EXPECT_TRUE(root->state().compact);
    EXPECT_TRUE(chats->showsList());
    EXPECT_FALSE(chats->showsDivider());
    EXPECT_FALSE(chats->showsEmptyPlaceholder());
    // Opening a conversation replaces the list; back brings the list without clearing it.
    const ConversationID conversation = ConversationID::random();
    model->setSelectedConversation(conversation);
    EXPECT_FALSE(chats->showsList());
    EXPECT_TRUE(chats->showsConversation());
    emit chats->backRequested();
    EXPECT_TRUE(chats->showsList());
    EXPECT_EQ(model->selectedConversation(), conversation);
    // Reselecting the shown section in the compact layout resets the sections' navigation.
    const qint64 before = root->state().compactNavigationReset;
    model->setSelectedConversation(ConversationID::random());
    root->rail()->select(RootSection::chats);
    EXPECT_EQ(root->state().compactNavigationReset, before + 1);
    EXPECT_TRUE(root->state().compactShowsChatList);
    root->resize(1000, 720);
    EXPECT_FALSE(root->state().compact);
    root->rail()->select(RootSection::chats);
    EXPECT_EQ(root->state().compactNavigationReset, before + 1);
}

TEST_F(RootViewTest, SectionsAreCachedAndOnlyTheShownOneIsActive)
{
    makeRoot();
    runTask(model->start());
    registerReady();
    CachedSectionView* sections = root->sections();
    QWidget* chats = sections->host(QStringLiteral("chats"));
    root->rail()->select(RootSection::contacts);
    EXPECT_EQ(sections->activeKey(), QStringLiteral("contacts"));
    EXPECT_FALSE(sections->activity(QStringLiteral("chats"))->isActive);
    EXPECT_TRUE(sections->activity(QStringLiteral("contacts"))->isActive);
    root->rail()->select(RootSection::chats);
    EXPECT_EQ(sections->host(QStringLiteral("chats")), chats);
    const qint64 updates = sections->rootUpdates();
    root->setSection(RootSection::chats);
    EXPECT_EQ(sections->rootUpdates(), updates);
    model->setSelectedConversation(ConversationID::random());
    EXPECT_EQ(sections->rootUpdates(), updates + 1);
    // Favorites refresh on every update.
    root->setSection(RootSection::favorites);
    const qint64 favorites = sections->rootUpdates();
    root->setSection(RootSection::favorites);
    EXPECT_EQ(sections->rootUpdates(), favorites + 1);
}

TEST_F(RootViewTest, BannerShowsTheModelsNoticeAndCloses)
{
    makeRoot();
    runTask(model->start());
    registerReady();
    model->setBanner(AppBanner::danger(QStringLiteral("对方的安全码已变化。")));
    BannerView* banner = root->banner();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->textLabel()->text(), QStringLiteral("对方的安全码已变化。"));
    EXPECT_EQ(banner->kind(), AppBanner::Kind::danger);
    // It leaves the header row's controls free: the list's ⊕ stays visible and clickable.
    QToolButton* add = nullptr;
    for (QToolButton* button : root->findChildren<QToolButton*>()) {
        if (button->accessibleName() == QStringLiteral("发起会话或群聊") && button->isVisible())
            add = button;
    }
    ASSERT_TRUE(add);
    EXPECT_FALSE(banner->geometry().intersects(QRect(add->mapTo(root.get(), QPoint()), add->size())));
    QTest::mouseClick(banner->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(model->banner());
    EXPECT_FALSE(banner->isVisible());
}

// A member may name the group at any length: the chain warning still shows whole in its three
// lines, the name cut before it.
TEST_F(RootViewTest, AGroupsLongNameLeavesTheChainWarningWholeInItsBanner)
{
    const QString tail = QString::fromUtf8("」的成员记录校验不通过：第 12 条操作签名无效。在恢复之前请勿发送敏感内容。");
    const struct {
        const char* name;
        QString title;
    } names[] = {
        {"ideographs", QString(150, QChar(0x7FA4))},
        {"emoji", QString::fromUtf8("😀").repeated(150)},
        {"one latin word", QString(150, QLatin1Char('W'))},
        {"latin words", QStringLiteral("Wolf ").repeated(30)},
        {"an override", QChar(0x202E) + QString(149, QChar(0x7FA4))},
    };
    runTask(model->start());
    registerReady();
    for (const int width : {1000, 560}) {
        makeRoot({width, 720});
        for (const auto& n : names) {
            SCOPED_TRACE(testing::Message() << n.name << " at " << width);
            model->setBanner(AppBanner::danger(groupChainWarning(n.title, QString::fromUtf8("第 12 条操作签名无效"))));
            QLabel* label = root->banner()->textLabel();
            ASSERT_TRUE(label->isVisible());
            const QString shown = label->text();
            EXPECT_TRUE(shown.startsWith(QString::fromUtf8("⚠️ 群「"))) << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(tail)) << shown.toStdString();
            const QRect needed = label->fontMetrics().boundingRect(QRect(0, 0, label->contentsRect().width(), 1 << 20),
                                                                   Qt::TextWordWrap, shown);
            EXPECT_LE(needed.width(), label->contentsRect().width());
            EXPECT_LE(needed.height(), label->maximumHeight());
        }
    }
}

// A done action must not look like trouble: each kind has its own colour and icon.
TEST_F(RootViewTest, BannerColourAndIconFollowTheKind)
{
    makeRoot();
    runTask(model->start());
    registerReady();
    struct Case {
        AppBanner banner;
        const ColorToken& background;
        AppIcon icon;
    };
    const std::vector<Case> cases{
        {AppBanner::warning(QStringLiteral("下载失败：")), DesignTokens::systemOrange(), AppIcon::infoCircle},
        {AppBanner::danger(QStringLiteral("对方的安全码已变化。")), DesignTokens::systemRed(), AppIcon::alertTriangle},
        {AppBanner::success(QStringLiteral("已收藏")), DesignTokens::brandGreen(), AppIcon::checkCircle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner.text.toStdString());
        model->setBanner(c.banner);
        BannerView* banner = root->banner();
        ASSERT_TRUE(banner->isVisible());
        const QImage image = banner->grab().toImage();
        // Left of the icon, inside the rounded corners: only the background is painted there.
        EXPECT_EQ(image.pixelColor(4, image.height() / 2).rgb(), c.background.in(banner).rgb());
        EXPECT_EQ(BannerView::icon(c.banner.kind), c.icon);
    }
}

// The connection notice stays in the chats section and the removed-device screen stays up while
// the appearance switches: their texts then look as in ones made in the new appearance (the
// network warning and the removed screen's captions kept the old shade).
TEST_F(RootViewTest, NoticeAndRemovedScreenSwitchedToAnAppearanceLookLikeOnesMadeInIt)
{
    runTask(model->start());
    registerReady();
    runTask(model->handle(SessionEvents::ConnectionState{ChatConnectionState::waitingToReconnect(1)}));
    model->setBanner(AppBanner::danger(QStringLiteral("无法重新登入。")));
    const auto textColours = [](QWidget& screen) {
        QList<QRgb> colours;
        for (const QLabel* label : screen.findChildren<QLabel*>())
            colours.append(label->palette().color(QPalette::WindowText).rgba());
        return colours;
    };
    const ScreenMakers screens{
        {"connection notice", [&] { return std::make_unique<ConnectionNotice>(model.get(), true, true); }},
        {"removed device", [&] { return std::make_unique<DeviceRevokedView>(model.get()); }},
    };
    compareSwitchedWithMade(screens, [&](QWidget& switched, QWidget& made) {
        EXPECT_EQ(textColours(switched), textColours(made));
    });
}

// A server's message reaches the banner cut to 120 characters, but one character can be a letter
// under tens of thousands of marks: every screen that shows the banner (onboarding shows a
// registration's refusal), or a failed start-up's reason, lays out only its head.
TEST_F(RootViewTest, AServersHugeCharacterInTheBannerIsCutBeforeItIsLaidOut)
{
    makeRoot();
    const QString marked = QString(QChar(0x6D88)) + QString(20000, QChar(0x0301));
    const auto refusal = APIClient::APIError::http(500, QStringLiteral("x"), marked);
    const auto shownHead = [&](const QWidget& screen) {
        int heads = 0;
        for (const QLabel* label : screen.findChildren<QLabel*>()) {
            EXPECT_LE(label->text().size(), previewCharacterLimit + 1) << label->text().left(20).toStdString();
            heads += label->text().startsWith(marked.left(100)) ? 1 : 0;
        }
        return heads;
    };
    // A start-up that fails with it shows it as its reason.
    fake->restoreError = std::make_exception_ptr(refusal);
    runTask(model->start());
    ASSERT_EQ(model->phase().kind, AppPhase::Kind::failed);
    EXPECT_EQ(shownHead(*root->phaseScreen()), 1);
    fake->restoreError = nullptr;
    runTask(model->start());
    registerReady();
    // Held whole here, as a banner of any other source may be: each screen cuts what it lays out.
    model->setBanner(AppBanner::warning(marked));
    ASSERT_EQ(model->banner()->text, marked);
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> screens{
        {"onboarding", [&] { return std::make_unique<OnboardingView>(model.get()); }},
        {"locked", [&] { return std::make_unique<LockedAccountView>(model.get()); }},
        {"sign in again", [&] { return std::make_unique<ReloginView>(model.get()); }},
        {"removed device", [&] { return std::make_unique<DeviceRevokedView>(model.get()); }},
    };
    EXPECT_EQ(shownHead(*root), 1);
    for (const auto& [name, make] : screens) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QWidget> screen = make();
        EXPECT_EQ(shownHead(*screen), 1);
    }
}

TEST_F(RootViewTest, RailSelectionReselectAndBadges)
{
    makeRoot();
    runTask(model->start());
    registerReady();
    NavigationRail* rail = root->rail();
    int reselects = 0;
    QObject::connect(rail, &NavigationRail::reselected, [&] { ++reselects; });
    rail->select(RootSection::chats);
    EXPECT_EQ(reselects, 1);
    rail->select(RootSection::discover);
    EXPECT_EQ(root->section(), RootSection::discover);
    EXPECT_TRUE(rail->sectionButton(RootSection::discover)->selectedLook());
    EXPECT_FALSE(rail->sectionButton(RootSection::chats)->selectedLook());
    EXPECT_EQ(rail->sectionButton(RootSection::chats)->badge(), RailButton::Badge::none);
    EXPECT_EQ(rail->avatar()->name(), QStringLiteral("ann"));

    std::vector<ConversationRecord> conversations(3);
    EXPECT_EQ(NavigationRail::totalUnreadCount({}), 0);
    EXPECT_EQ(NavigationRail::totalUnreadCount(conversations), 0);
    conversations[1].unreadCount = 1;
    EXPECT_EQ(NavigationRail::totalUnreadCount(conversations), 1);
    conversations[2].unreadCount = 249;
    conversations[2].muted = true;
    EXPECT_EQ(NavigationRail::totalUnreadCount(conversations), 250);

    EXPECT_EQ(NavigationRail::connectionStateText(ChatConnectionState::waitingToReconnect(2)), QStringLiteral("连接中…"));
    EXPECT_EQ(NavigationRail::connectionStateText(ChatConnectionState::connecting()), QStringLiteral("连接中…"));
    EXPECT_EQ(NavigationRail::connectionStateText(ChatConnectionState::idle()), QStringLiteral("未连接"));
    EXPECT_EQ(NavigationRail::connectionStateText(ChatConnectionState::connected()), QStringLiteral("已连接"));
    EXPECT_EQ(NavigationRail::connectionStateText(ChatConnectionState::stopped()), QStringLiteral("已停止"));
}

// The rail's switches are timed by the monitor the root view was handed, and by none when it
// was handed none.
TEST_F(RootViewTest, TheHandedMonitorTimesTheRailsSwitches)
{
    UIPerformanceMonitor monitor;
    monitor.setRecorder([](const UIPerformanceEvent&) {});
    runTask(model->start());
    registerReady();
    for (const bool handed : {false, true}) {
        root = std::make_unique<RootView>(model.get(), nullptr, appFeatureSections({.model = model.get()}),
                                          handed ? &monitor : nullptr, nullptr);
        root->resize(1000, 720);
        root->show();
        monitor.configure(root.get(), true);
        root->rail()->select(RootSection::contacts);
        EXPECT_EQ(monitor.transitionRunning(), handed) << "handed: " << handed;
        monitor.configure(nullptr, false);
    }
    monitor.setRecorder({});
}

TEST(RootViewLinksTest, WebLinksStayInTheAppOnlyWhenTheDefaultBrowserIsOff)
{
    // Where the page's engine can start (as root, only without its sandbox).
    test::EnvironmentOverride environment;
    environment.set("QTWEBENGINE_DISABLE_SANDBOX", QStringLiteral("1"));
    EXPECT_TRUE(RootView::opensInApp(QUrl(QStringLiteral("HTTPS://example.com/a")), false));
    EXPECT_TRUE(RootView::opensInApp(QUrl(QStringLiteral("http://example.com")), false));
    EXPECT_FALSE(RootView::opensInApp(QUrl(QStringLiteral("https://example.com")), true));
    EXPECT_FALSE(RootView::opensInApp(QUrl(QStringLiteral("mailto:a@example.com")), false));
    EXPECT_FALSE(RootView::opensInApp(QUrl(QStringLiteral("example.com")), false));
    EXPECT_FALSE(RootView::opensInApp(QUrl(QStringLiteral("file:///etc/passwd")), false));
    EXPECT_FALSE(RootView::opensInApp(QUrl(QStringLiteral("https://")), false));
}

// The send key chosen in the settings applies to the open chat at once.
TEST_F(RootViewChatTest, TheSendKeyPreferenceDecidesWhatSendsInTheOpenChat)
{
    ChatView* page = openPage();
    ASSERT_TRUE(page);
    preferences.update([](AppPreferenceValues& v) { v.sendKey = MessageSendKey::commandReturn; });
    MessageEditor* editor = page->composer()->editor();
    QTest::keyClicks(editor, QStringLiteral("hi"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(page->state().draft, QStringLiteral("hi\n"));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !fake->savedTexts.empty(); }));
    EXPECT_EQ(fake->savedTexts.size(), 1u);
    EXPECT_EQ(fake->savedTexts.front().text.trimmed(), QStringLiteral("hi"));
}

// The bubbles of the open chat follow the preferences they read, as they change.
TEST_F(RootViewChatTest, BubblesFollowTranslationAndFontSizePreferences)
{
    const MessageRecord received = message(1, QStringLiteral("good morning"));
    store(received);
    ChatView* page = openPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->row(received.msgID));
    EXPECT_FALSE(page->row(received.msgID)->bubble()->translationWidget());

    preferences.update([](AppPreferenceValues& v) {
        v.translateReceivedMessages = true;
        v.fontStep = 5;
    });
    settlePage(page);
    MessageBubble* bubble = page->row(received.msgID)->bubble();
    EXPECT_TRUE(bubble->showsTranslation());
    EXPECT_TRUE(bubble->translationWidget());
    auto* text = qobject_cast<TextBubble*>(bubble->contentWidget());
    ASSERT_TRUE(text);
    EXPECT_DOUBLE_EQ(text->text()->content().fontSize, 15 * chatTextScale(5));
    EXPECT_EQ(page->composer()->editor()->font().pixelSize(), std::lround(15 * chatTextScale(5)));
}

// Switching the interface language builds the window again in the new language, on the same
// conversation, with what was being written carried over and stored.
TEST_F(RootViewChatTest, ALanguageSwitchRebuildsTheWindowKeepingTheOpenChatAndItsDraft)
{
    const MessageRecord received = message(1, QStringLiteral("good morning"));
    store(received);
    ASSERT_TRUE(InterfaceLanguage::apply(AppInterfaceLanguage::simplifiedChinese));
    const auto backToChinese = qScopeGuard([] { InterfaceLanguage::apply(AppInterfaceLanguage::simplifiedChinese); });
    ChatView* page = openPage();
    ASSERT_TRUE(page);
    QTest::keyClicks(page->composer()->editor(), QStringLiteral("hello"));
    page->composerController()->quote(received);
    ASSERT_EQ(page->state().draft, QStringLiteral("hello"));
    EXPECT_EQ(page->composer()->sendButton()->text(), QStringLiteral("发送"));

    const struct {
        AppInterfaceLanguage language;
        const char* chats;
        const char* send;
        const char* search;
    } cases[] = {{AppInterfaceLanguage::english, "Chats", "Send", "Search"},
                 {AppInterfaceLanguage::simplifiedChinese, "聊天", "发送", "搜索"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chats);
        QPointer<QWidget> old = page;
        ASSERT_TRUE(InterfaceLanguage::apply(c.language));
        page = pageAfterRebuild(old);
        ASSERT_TRUE(page);
        EXPECT_EQ(root->section(), RootSection::chats);
        EXPECT_EQ(root->rail()->selection(), RootSection::chats);
        EXPECT_EQ(page->conversationID(), conversation);
        EXPECT_EQ(model->selectedConversation(), conversation);
        EXPECT_EQ(model->visibleConversation(), conversation); // the replaced page did not take it back
        EXPECT_EQ(page->state().draft, QStringLiteral("hello"));
        EXPECT_EQ(page->composer()->editor()->text(), QStringLiteral("hello"));
        ASSERT_TRUE(page->state().quoting);
        EXPECT_EQ(page->state().quoting->msgID, received.msgID);
        EXPECT_EQ(page->composer()->sendButton()->text(), QString::fromUtf8(c.send));
        const auto rail = root->rail()->findChildren<QWidget*>();
        EXPECT_TRUE(std::any_of(rail.begin(), rail.end(),
                                [&](QWidget* w) { return w->toolTip() == QString::fromUtf8(c.chats); }));
        const auto texts = root->chatsSection()->list()->findChildren<QWidget*>();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](QWidget* w) {
            return w->accessibleName() == QString::fromUtf8(c.search) ||
                   w->property("placeholderText").toString() == QString::fromUtf8(c.search);
        }));
    }
    ASSERT_TRUE(waitUntil([&] { return storedDraft() == QStringLiteral("hello"); }));

    // Typing goes on in the new page and is stored from there.
    QTest::keyClicks(page->composer()->editor(), QStringLiteral("!"));
    EXPECT_TRUE(waitUntil([&] { return storedDraft() == QStringLiteral("hello!"); }));
}

// Crossing the compact width makes the page again for the other layout: the text being
// written, its files and its quote go on in the new page.
TEST_F(RootViewChatTest, ThePageMadeForTheCompactLayoutKeepsTheDraft)
{
    const MessageRecord received = message(1, QStringLiteral("good morning"));
    store(received);
    ChatView* page = openPage();
    ASSERT_TRUE(page);
    QTest::keyClicks(page->composer()->editor(), QStringLiteral("draft"));
    page->composerController()->quote(received);
    QPointer<QWidget> old = page;
    root->resize(600, 720);
    ASSERT_TRUE(root->state().compact);
    page = qobject_cast<ChatView*>(root->chatsSection()->conversationPage());
    ASSERT_TRUE(page);
    EXPECT_FALSE(old);
    settlePage(page);
    EXPECT_EQ(page->state().draft, QStringLiteral("draft"));
    EXPECT_EQ(page->composer()->editor()->text(), QStringLiteral("draft"));
    ASSERT_TRUE(page->state().quoting);
    EXPECT_EQ(page->state().quoting->msgID, received.msgID);
    EXPECT_EQ(model->visibleConversation(), conversation);
    EXPECT_TRUE(waitUntil([&] { return storedDraft() == QStringLiteral("draft"); }));
}

namespace {

// A picture dropped or pasted just before the page is made again for the other layout is
// still being made a file then: it reaches the new page's composer all the same.
TEST_F(RootViewChatTest, APictureStillBeingMadeAFileReachesThePageMadeForTheOtherLayout)
{
    const QByteArray png = encodedPicture(4, 4, "PNG");
    const struct {
        const char* label;
        bool pasted;
        std::vector<int> widths; // the window's widths, one after the other in the same turn
    } cases[] = {
        {"dropped on the page, then compact", false, {600}},
        {"pasted in the editor, then compact", true, {600}},
        {"dropped, then compact and back", false, {600, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ChatView* page = openPage();
        ASSERT_TRUE(page);
        if (c.pasted) {
            auto* data = new QMimeData;
            data->setData(QStringLiteral("image/png"), png);
            QApplication::clipboard()->setMimeData(data);
            page->composer()->editor()->paste();
        } else {
            QMimeData drop;
            drop.setData(QStringLiteral("image/png"), png);
            ASSERT_TRUE(page->composerController()->handleDrop(&drop));
        }
        QPointer<QWidget> old = page;
        for (const int width : c.widths)
            root->resize(width, 720);
        page = qobject_cast<ChatView*>(root->chatsSection()->conversationPage());
        ASSERT_TRUE(page);
        EXPECT_FALSE(old);
        ASSERT_TRUE(waitUntil([&] { return !page->state().attachmentDraft.isEmpty(); }));
        const auto items = page->state().attachmentDraft.items;
        ASSERT_EQ(items.size(), 1);
        EXPECT_TRUE(page->composer()->attachments().urls().contains(items.front().url));
        QFile file(items.front().url.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), png);
        root.reset(); // unsent, the file goes with the page
        EXPECT_FALSE(QFile::exists(items.front().url.toLocalFile()));
    }
}

// A picture whose chip was cut or copied keeps its file while the clipboard names it, also when
// the page is made again for the other layout: pasted back there and deleted, its file was
// deleted too, and the clipboard named a file that was gone.
TEST_F(RootViewChatTest, ACutPictureKeepsItsFileOnThePageMadeForTheOtherLayout)
{
    ChatView* page = openPage();
    ASSERT_TRUE(page);
    QMimeData drop;
    drop.setData(QStringLiteral("image/png"), encodedPicture(4, 4, "PNG"));
    ASSERT_TRUE(page->composerController()->handleDrop(&drop));
    ASSERT_TRUE(waitUntil([&] { return !page->state().attachmentDraft.isEmpty(); }));
    const QUrl picture = page->state().attachmentDraft.items.front().url;
    chooseOnChip(page, picture, QStringLiteral("剪切"));
    ASSERT_TRUE(page->state().attachmentDraft.isEmpty());

    root->resize(600, 720);
    page = qobject_cast<ChatView*>(root->chatsSection()->conversationPage());
    ASSERT_TRUE(page);
    settlePage(page);
    page->composer()->editor()->paste();
    ASSERT_EQ(page->state().attachmentDraft.urls(), QList<QUrl>{picture});
    chooseOnChip(page, picture, QStringLiteral("删除"));
    EXPECT_TRUE(page->state().attachmentDraft.isEmpty());
    EXPECT_TRUE(QFile::exists(picture.toLocalFile()));

    // Copied and still in the draft, it stays too when what was handed over is let go.
    page->composer()->editor()->paste();
    chooseOnChip(page, picture, QStringLiteral("复制"));
    root->chatsSection()->handOverComposer().reset();
    EXPECT_TRUE(QFile::exists(picture.toLocalFile()));
}

// A picture pasted with a text that the draft does not take (it gives no file, or the draft is
// full) leaves the text where it was pasted, also when the page is made again meanwhile: the text
// was lost, with the picture, when the draft was full or the page was replaced.
TEST_F(RootViewChatTest, APastedPictureTheDraftDoesNotTakeLeavesItsText)
{
    QTemporaryDir files;
    QList<QUrl> many;
    for (int i = 0; i < ComposerAttachmentDraft::maximumItems; ++i) {
        QFile file(files.filePath(QStringLiteral("f%1.txt").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        many.append(QUrl::fromLocalFile(file.fileName()));
    }
    const struct {
        const char* label;
        bool full;
        const char* type; // the picture's entry: a PNG is taken as it is, a TIFF is decoded
        QByteArray data;
        std::vector<int> widths;
    } cases[] = {
        {"a full draft", true, "image/png", encodedPicture(4, 4, "PNG"), {}},
        {"a full draft, then compact", true, "image/png", encodedPicture(4, 4, "PNG"), {600}},
        {"a picture that cannot be read, then compact", false, "image/tiff", "not a picture", {600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ChatView* page = openPage();
        ASSERT_TRUE(page);
        page->composer()->editor()->clear(); // the case before stored its text as the draft
        if (c.full) {
            ASSERT_TRUE(page->composerController()->receiveFiles(many));
        }
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(c.type), c.data);
        data->setText(QStringLiteral("caption"));
        QApplication::clipboard()->setMimeData(data);
        page->composer()->editor()->paste();
        for (const int width : c.widths)
            root->resize(width, 720);
        page = qobject_cast<ChatView*>(root->chatsSection()->conversationPage());
        ASSERT_TRUE(page);
        EXPECT_TRUE(waitUntil([&] { return page->state().draft == QStringLiteral("caption"); }));
        EXPECT_EQ(page->composer()->editor()->text(), QStringLiteral("caption"));
        EXPECT_EQ(page->state().attachmentDraft.urls(), c.full ? many : QList<QUrl>());
        root.reset();
    }
}

} // namespace
