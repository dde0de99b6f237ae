// screenshot-tour <folder>: starts the application offscreen against an in-process reference
// server with seeded accounts and writes one PNG per screen and state into <folder>.
#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/App/MainWindow.h"
#include "Tessarin/App/TessarinApp.h"
#include "Tessarin/Chat/ChatsSection.h"
#include "Tessarin/Chat/List/ConnectionNotice.h"
#include "Tessarin/Chat/List/ConversationListView.h"
#include "Tessarin/Contacts/ConversationAvatar.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/GroupChainWarning.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Services/ClientVersionAdmission.h"
#include "Tessarin/Services/ClientVersionGateView.h"
#include "Tessarin/Services/DirectUpdater.h"
#include "Tessarin/Shell/DeviceRevokedView.h"
#include "Tessarin/Shell/DevicesPopover.h"
#include "Tessarin/Shell/RootView.h"
#include "tests/support/LinkedWebEngine.h"
#include "tests/support/WebEngineAsRoot.h"
#include "tools/screenshot-tour/AccountLinkTour.h"
#include "tools/screenshot-tour/AccountTour.h"
#include "tools/screenshot-tour/AppearanceSwitchTour.h"
#include "tools/screenshot-tour/BubblesTour.h"
#include "tools/screenshot-tour/CallTour.h"
#include "tools/screenshot-tour/CaptureOverlayTour.h"
#include "tools/screenshot-tour/ComposerTour.h"
#include "tools/screenshot-tour/ContactsTour.h"
#include "tools/screenshot-tour/ConversationTour.h"
#include "tools/screenshot-tour/EnglishTour.h"
#include "tools/screenshot-tour/FavoritesTour.h"
#include "tools/screenshot-tour/FileCardsTour.h"
#include "tools/screenshot-tour/FilePreviewTour.h"
#include "tools/screenshot-tour/GalleryTour.h"
#include "tools/screenshot-tour/HistoryWindowTour.h"
#include "tools/screenshot-tour/HostilePeerTour.h"
#include "tools/screenshot-tour/LinkPreviewTour.h"
#include "tools/screenshot-tour/LongScreenshotReviewTour.h"
#include "tools/screenshot-tour/MediaTour.h"
#include "tools/screenshot-tour/MediaViewerTour.h"
#include "tools/screenshot-tour/MomentComposerTour.h"
#include "tools/screenshot-tour/MomentCoverTour.h"
#include "tools/screenshot-tour/MomentMediaTour.h"
#include "tools/screenshot-tour/MomentsTour.h"
#include "tools/screenshot-tour/OwnMomentsTour.h"
#include "tools/screenshot-tour/PinnedScreenshotTour.h"
#include "tools/screenshot-tour/ProfileTour.h"
#include "tools/screenshot-tour/ScreenshotAnnotationTour.h"
#include "tools/screenshot-tour/ScreenshotResultsTour.h"
#include "tools/screenshot-tour/ScreenshotTextTour.h"
#include "tools/screenshot-tour/ScreenshotToolbarTour.h"
#include "tools/screenshot-tour/ScrollingCaptureTour.h"
#include "tools/screenshot-tour/SettingsTour.h"
#include "tools/screenshot-tour/TimelineTour.h"
#include "tools/screenshot-tour/VoiceTour.h"
#include "tools/testserver/TestServer.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <functional>

using namespace tessarin;

namespace {

// Tests the condition first and the deadline second, so a condition that already holds returns
// true even when the time is up. Events are handled between tests, in passes of about 20 ms, which
// lets sockets, timers and coroutines on this thread move the condition along. False means the
// time ran out; several callers drop that result and let the tour go on.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 20000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A group's name a member made 150 characters long.
QString longGroupName()
{
    // The phrase has 20 characters, so eight copies give 160 and the cut to 150 leaves seven whole
    // copies and the first ten characters of the eighth.
    return QString::fromUtf8("周末一起去爬山的老同学们和他们的家人朋友").repeated(8).left(150);
}

// Handling one event often posts others, as a resize posts a layout and then a paint, so ten
// passes let such chains run out. It does not wait for replies from a server; callers that need
// one use waitFor on the model's state.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Lets the plain code of the tour wait for a coroutine: a small wrapper coroutine awaits the task
// and raises a flag, while waitFor keeps the event loop turning for up to 60 seconds. An exception
// is swallowed and leaves the optional empty, so the caller sees no reason for the failure.
template <typename T>
std::optional<T> run(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    // The lambda captures nothing and takes pointers as parameters on purpose. Parameters are
    // copied into the coroutine's frame, whereas captures live in the lambda object, a temporary
    // that is gone once this statement ends, while the coroutine may still be suspended.
    [](QCoro::Task<T> t, std::optional<T>* out, bool* finished) -> QCoro::Task<void> {
        try {
            out->emplace(co_await std::move(t));
        } catch (...) {
        }
        *finished = true;
    }(std::move(task), &result, &done);
    waitFor([&] { return done; }, 60000);
    return result;
}

// The overload for tasks without a value, needed because std::optional cannot hold void. It
// returns true only if the task finished without throwing; an exception and a timeout both give
// false. The calls in main ignore this and look at the model's phase or identity instead.
bool run(QCoro::Task<void> task)
{
    bool done = false, ok = false;
    [](QCoro::Task<void> t, bool* finished, bool* succeeded) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
            *succeeded = true;
        } catch (...) {
        }
        *finished = true;
    }(std::move(task), &done, &ok);
    waitFor([&] { return done; }, 60000);
    return ok;
}

// Writes the pictures and keeps the tally of what went wrong. Neither a picture that cannot be
// saved nor a failed check stops the run, so one call of the tool reports as many problems as it
// can.
class Tour {
public:
    explicit Tour(QString folder) : m_folder(std::move(folder)) {}
    // Raised by shoot and check; main turns any value other than zero into exit code 1.
    int failures = 0;

    // Lets pending layout and paint events run, grabs the widget and saves it under the given
    // name. A popup is a window of its own and is missing from the widget's grab, so it is grabbed
    // separately and painted on top. A name used twice overwrites the earlier picture.
    void shoot(const QString& name, QWidget* widget, QWidget* popup = nullptr)
    {
        settle();
        QImage image = widget->grab().toImage();
        if (popup) {
            QPainter painter(&image);
            // Both corners are taken in global coordinates, so their difference is the popup's
            // place inside the picture. With the widget at (100, 50) and the popup at (900, 110),
            // it is drawn at (800, 60); what falls beyond the picture's edge is cut off.
            const QPoint at = popup->mapToGlobal(QPoint()) - widget->mapToGlobal(QPoint());
            painter.drawPixmap(at, popup->grab());
        }
        const QString path = QDir(m_folder).filePath(name + QStringLiteral(".png"));
        if (!image.save(path)) {
            std::fprintf(stderr, "screenshot-tour: cannot write %s\n", qPrintable(path));
            ++failures;
            return;
        }
        std::printf("screenshot-tour: %s\n", qPrintable(path));
    }

    // The text describes the failure, not the expectation, since it is printed only when ok is
    // false.
    void check(bool ok, const char* what)
    {
        if (!ok) {
            std::fprintf(stderr, "screenshot-tour: %s\n", what);
            ++failures;
        }
    }

private:
    QString m_folder;
};

// A second user who writes to the first, so the first has a conversation with unread messages.
struct Peer {
    // Declared before the model because members are destroyed in reverse order: the model goes
    // first, and only then is the folder with its data removed.
    QTemporaryDir root;
    std::unique_ptr<AppModel> model;
};

// Gives each account its own data folder and its own in-memory keychain, so several users can live
// in one process without sharing state. The outcome of starting and registering is not reported
// here; callers check for the ready phase or an identity before they use the model.
std::unique_ptr<Peer> makePeer(const QUrl& server, const QString& name)
{
    auto peer = std::make_unique<Peer>();
    AppModelEnvironment env;
    env.dataRoot = peer->root.path();
    env.keychain = std::make_shared<MemoryKeychainBackend>();
    peer->model = std::make_unique<AppModel>(server, env);
    run(peer->model->start());
    run(peer->model->registerAccount(QStringLiteral("tour"), name));
    return peer;
}

} // namespace

// Runs the whole tour in one process and mostly on one window and one model, so a step that
// changes the selection, size, section, banner or appearance affects the pictures after it unless
// it is put back. Exit codes: 0 for a run without failures or a request for help, 1 when a server
// or the model is missing or a failure was counted, 2 for wrong arguments.
int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    // QApplication picks its platform plugin while it is constructed, so this has to come earlier.
    // A platform the caller has already set is kept, for example to watch the tour on a real
    // screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Stays ahead of the QApplication constructor, because Qt WebEngine expects its process-wide
    // preparation before the application object exists.
    tessarin::test::allowWebEngineAsRoot();
    tessarin::test::prepareLinkedWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarin Screenshot Tour"));
    // An option is not a folder: "--help" wrote a whole tour into a folder of that name.
    if (argc != 2 || argv[1][0] == '-') {
        // The count is tested first, so argv[1] is read only when it exists. "--help" prints the
        // usage to standard output and returns 0; another option such as "--out", or no argument
        // at all, prints it to standard error and returns 2.
        const bool asked = argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
        std::fprintf(asked ? stdout : stderr, "usage: screenshot-tour <folder>\n");
        return asked ? 0 : 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too, and an existing folder is fine. If it cannot be made,
    // the failure shows later, when shoot cannot save into it.
    QDir().mkpath(folder);
    Tour tour(folder);

    // Both servers are declared before the application and the peer models, so they are destroyed
    // after them and outlive their clients.
    testserver::TestServer server(testserver::ServerOptions{});
    // A second server is needed because the version gate is to be shown as blocked, while the
    // accounts of the tour must be able to use the first one.
    testserver::ServerOptions blockedOptions;
    blockedOptions.blocked = true;
    blockedOptions.updateUrl = QStringLiteral("https://example.invalid/tessarin");
    testserver::TestServer blockedServer(blockedOptions);
    if (!server.listen() || !blockedServer.listen()) {
        std::fprintf(stderr, "screenshot-tour: the reference server did not start\n");
        return 1;
    }
    const QUrl serverURL(server.baseUrl());
    // The options below carry no server address, while the peers get theirs as a constructor
    // argument. The environment therefore has to be settled before TessarinApp is constructed,
    // including the removal of an instance name inherited from the shell.
    qputenv("TESSARIN_SERVER", serverURL.toString().toUtf8());
    qunsetenv("TESSARIN_INSTANCE");

    // Holds the settings file and the application's data, so a run starts from nothing and leaves
    // the user's own settings alone. It is declared before its users and therefore deleted after
    // them.
    QTemporaryDir scratch;
    QSettings settings(QDir(scratch.path()).filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    {
        // The tour shows the Chinese interface whatever the machine's languages are.
        AppPreferences chinese(&settings, std::nullopt);
        // Written through the same QSettings object that the application receives, and before the
        // application is built, so that even the first picture is in Chinese.
        chinese.update([](AppPreferenceValues& v) { v.interfaceLanguage = AppInterfaceLanguage::simplifiedChinese; });
    }
    TessarinApp::Options options;
    options.settings = &settings;
    options.modelEnvironment.dataRoot = QDir(scratch.path()).filePath(QStringLiteral("data"));
    options.modelEnvironment.keychain = std::make_shared<MemoryKeychainBackend>();
    options.refreshPolicyPeriodically = false;
    TessarinApp tessarin(options);
    tessarin.start();
    MainWindow* window = tessarin.mainWindow();
    // The model is tested for null inside the condition because it may not exist yet right after
    // start. If the phase does not come, the failure is counted, and the tour ends early only when
    // there is no model at all.
    tour.check(waitFor([&] { return tessarin.model() && tessarin.model()->phase().is(AppPhase::Kind::onboarding); }),
               "the onboarding phase did not come");
    AppModel* model = tessarin.model();
    if (!model)
        return 1;
    tour.shoot(QStringLiteral("01-onboarding"), window);

    // The connection notice, while no connection runs yet.
    {
        QWidget frame;
        frame.resize(480, 140);
        auto* layout = new QVBoxLayout(&frame);
        // The layout makes the frame the notice's parent, so the notice is deleted with the frame
        // at the end of this block. The stretch below it keeps it at the top at its natural
        // height.
        layout->addWidget(new ConnectionNotice(model, true, true));
        layout->addStretch(1);
        frame.show();
        tour.shoot(QStringLiteral("02-connection-notice"), &frame);
    }

    // Adapts the three-argument shoot to the callback the other tours take, without a popup. It
    // refers to the one Tour object, so a picture they fail to save counts towards the exit code
    // as well.
    const TourShot shoot = [&tour](const QString& name, QWidget* widget) { tour.shoot(name, widget); };
    // The second wait is skipped when the onboarding pages report failure, so a failed sign-up
    // does not cost another 20 seconds.
    tour.check(shootOnboarding(shoot, window, model, QStringLiteral("ann"))
                   && waitFor([&] { return model->phase().is(AppPhase::Kind::ready); }),
               "the ready phase did not come");
    waitFor([&] { return model->connection().kind == ChatConnectionState::Kind::connected; });
    // The counts waited for below leave room for this chat as the first conversation: bob's
    // message brings the list to two and carol's to three.
    run(model->openOwnChat());
    const auto peer = makePeer(serverURL, QStringLiteral("bob"));
    if (model->identity() && peer->model->phase().is(AppPhase::Kind::ready)) {
        // Has to come before the texts: sendText names no recipient, and this friend is the only
        // one the new account has.
        run(peer->model->addFriend(model->identity()->userID.hex()));
        waitFor([&] { return peer->model->connection().kind == ChatConnectionState::Kind::connected; });
        run(peer->model->sendText(QStringLiteral("晚上一起吃饭吗？")));
        run(peer->model->sendText(QStringLiteral("我在楼下等你。")));
        waitFor([&] { return model->conversations().size() >= 2; });
    }
    // Carol's model stays alive under this name because she creates the group near the end of the
    // tour.
    const auto group = makePeer(serverURL, QStringLiteral("carol"));
    if (model->identity() && group->model->phase().is(AppPhase::Kind::ready)) {
        run(group->model->addFriend(model->identity()->userID.hex()));
        run(group->model->sendText(QStringLiteral("周末的照片发你了")));
        waitFor([&] { return model->conversations().size() >= 3; }, 10000);
    }
    // With nothing selected the next picture shows the list alone; the one after it opens the
    // front conversation.
    model->setSelectedConversation(std::nullopt);
    RootView* root = window->rootView();
    tour.shoot(QStringLiteral("03-ready-chats"), window);

    // Calling front() on an empty list is undefined, so the pictures with an open conversation are
    // left out if no conversation arrived.
    if (!model->conversations().empty()) {
        model->setSelectedConversation(model->conversations().front().convID);
        tour.shoot(QStringLiteral("04-ready-chats-open"), window);
        // The smallest window a person can make: every section still fits.
        window->resize(window->minimumSize());
        // The resize has to take effect before the size is printed. The call to shoot settles too,
        // but that comes after the printf.
        settle();
        std::printf("screenshot-tour: minimum window %dx%d\n", window->width(), window->height());
        tour.shoot(QStringLiteral("04m-minimum-window"), window);
        for (const auto& [section, name] : {std::pair{RootSection::contacts, "04n-minimum-contacts"},
                                            std::pair{RootSection::favorites, "04o-minimum-favorites"},
                                            std::pair{RootSection::discover, "04p-minimum-discover"}}) {
            window->rootView()->rail()->select(section);
            tour.shoot(QString::fromLatin1(name), window);
        }
        // Section and size are put back, so the pictures that follow start from the standard
        // window.
        window->rootView()->rail()->select(RootSection::chats);
        window->resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
    }
    for (const auto& [section, name] : {std::pair{RootSection::contacts, "05-ready-contacts"},
                                        std::pair{RootSection::favorites, "06-ready-favorites"},
                                        std::pair{RootSection::discover, "07-ready-discover"}}) {
        root->rail()->select(section);
        tour.shoot(QString::fromLatin1(name), window);
    }
    root->rail()->select(RootSection::chats);

    model->setBanner(AppBanner::warning(QStringLiteral("消息未能保存，请重试。")));
    tour.shoot(QStringLiteral("08-banner-warning"), window);
    model->setBanner(AppBanner::danger(QStringLiteral("对方的安全码已变化，请核对后再发送消息。")));
    tour.shoot(QStringLiteral("09-banner-danger"), window);
    model->setBanner(AppBanner::success(QStringLiteral("已收藏")));
    tour.shoot(QStringLiteral("09-banner-success"), window);
    // A server's refusal whose one character carries 200,000 marks: only its head is laid out.
    model->setBanner(AppBanner::warning(QString::fromUtf8("发送失败：") + QStringLiteral("a") + QString(200000, QChar(0x0301))));
    // The text is 200,006 UTF-16 units long: five of prefix, the letter, and 200,000 times U+0301,
    // a combining accent. All the accents attach to that one letter.
    tour.shoot(QStringLiteral("09-banner-hostile-server-text"), window);
    // A group a member named with 150 characters: the warning after the name still shows.
    model->setBanner(AppBanner::danger(groupChainWarning(longGroupName(), QString::fromUtf8("第 12 条操作签名无效"))));
    tour.shoot(QStringLiteral("09-banner-chain-warning-long-group-name"), window);
    model->setBanner(std::nullopt);

    root->showDevicesPopover();
    // The rows may arrive after the popover opens, so the picture waits up to 10 seconds for the
    // first one. An empty popover is still photographed and not counted as a failure.
    waitFor([&] { return root->devicesPopover() && !root->devicesPopover()->rows().isEmpty(); }, 10000);
    tour.shoot(QStringLiteral("10-devices-popover"), window, root->devicesPopover());
    root->devicesPopover()->hide();

    window->resize(700, 720);
    settle();
    // The two narrow pictures differ in the selection alone: first none, then the front
    // conversation.
    model->setSelectedConversation(std::nullopt);
    tour.shoot(QStringLiteral("11-compact-list"), window);
    if (!model->conversations().empty()) {
        model->setSelectedConversation(model->conversations().front().convID);
        tour.shoot(QStringLiteral("12-compact-conversation"), window);
    }
    window->resize(MainWindow::defaultWidth, MainWindow::defaultHeight);

    {
        // The gate is declared last because it is given pointers to the admission and the updater,
        // and so is destroyed before them. The refresh runs first, so the answer is known when the
        // gate is built.
        ClientVersionAdmission admission;
        run(admission.refresh(QUrl(blockedServer.baseUrl())));
        DirectUpdater updater(&settings, [&] { return QUrl(blockedServer.baseUrl()); });
        ClientVersionGateView gate(&admission, &updater, [] {});
        gate.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        gate.show();
        tour.check(admission.blocked(), "the version gate did not block");
        tour.shoot(QStringLiteral("13-version-gate"), &gate);
    }
    {
        DeviceRevokedView revoked(model);
        revoked.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        revoked.show();
        tour.shoot(QStringLiteral("14-device-removed"), &revoked);
        revoked.reloginButton()->click();
        // The click returns while the question is still open, which is what makes it possible to
        // photograph it here. Rejecting it afterwards leaves the device as it was, with the view
        // still open for the next picture.
        if (QMessageBox* question = revoked.relinkConfirmation()) {
            tour.shoot(QStringLiteral("14-device-removed-confirm"), question);
            question->reject();
        }
        // Left open while the appearance switches, with the notice of a failed sign-in again.
        model->setBanner(AppBanner::warning(QString::fromUtf8("连不上服务器，请联网后重试")));
        tessarin.preferences()->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
        tour.shoot(QStringLiteral("14-device-removed-switched-to-dark"), &revoked);
        // Back to the system appearance, so the dark pictures below switch from the same starting
        // point as the rest.
        tessarin.preferences()->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::system; });
        model->setBanner(std::nullopt);
    }

    tessarin.preferences()->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::dark; });
    model->setSelectedConversation(std::nullopt);
    tour.shoot(QStringLiteral("15-dark-chats"), window);
    if (!model->conversations().empty()) {
        model->setSelectedConversation(model->conversations().front().convID);
        tour.shoot(QStringLiteral("16-dark-chats-open"), window);
        // Each kind of banner over the dark window.
        model->setBanner(AppBanner::warning(QStringLiteral("消息未能保存，请重试。")));
        tour.shoot(QStringLiteral("16-dark-banner-warning"), window);
        model->setBanner(AppBanner::danger(QStringLiteral("对方的安全码已变化，请核对后再发送消息。")));
        tour.shoot(QStringLiteral("16-dark-banner-danger"), window);
        model->setBanner(AppBanner::success(QStringLiteral("已收藏")));
        tour.shoot(QStringLiteral("16-dark-banner-success"), window);
        model->setBanner(AppBanner::danger(groupChainWarning(longGroupName(), QString::fromUtf8("第 12 条操作签名无效"))));
        tour.shoot(QStringLiteral("16-dark-banner-chain-warning-long-group-name"), window);
        model->setBanner(std::nullopt);
    }
    // Ends the dark stretch begun above; the tours that follow start from the system appearance
    // and without a banner.
    tessarin.preferences()->update([](AppPreferenceValues& v) { v.appearance = AppAppearance::system; });

    // No result of these tours is looked at here; a picture that fails to save still counts
    // through the shared callback. The tours for moments and voice messages also get bob's model,
    // since they need a second account.
    shootSettingsScreens(shoot, window, tessarin.preferences());
    shootShortcutAndAboutSettings(shoot, window, tessarin.preferences());
    shootReleaseNotesCards(shoot, window, tessarin.preferences());
    shootMomentsScreens(shoot, window, model, peer->model.get());
    shootMomentCoverScreens(shoot, window, model);
    shootEnglishScreens(shoot, window, tessarin.preferences(), model);
    shootContactsScreens(shoot, window, model);
    shootFavoritesScreens(shoot, window, model);
    shootConversationScreens(shoot, model);
    shootVoiceScreens(shoot, model, peer->model.get());
    shootScreenshotAnnotationScreens(shoot);
    shootPinnedScreenshots(shoot, window);
    shootCaptureOverlay(shoot, window);
    shootScrollingCaptureScreens(shoot, window);
    shootLongScreenshotReviewScreens(shoot);
    shootTimelineScreens(shoot, window, model, tessarin.preferences());
    shootAppearanceSwitch(shoot, window, model, tessarin.preferences());
    shootBubbleScreens(shoot, model);
    shootFileCardScreens(shoot);
    shootFilePreviewScreens(shoot);
    shootDocumentPageScreens(shoot);
    shootLinkPreviewScreens(shoot);
    shootMediaScreens(shoot);
    shootMediaViewerScreens(shoot);
    shootMomentMediaScreens(shoot, model);
    shootGalleryScreens(shoot, model);
    shootAccountScreens(shoot, window, model);
    shootLinkSheetStages(shoot);
    shootComposerScreens(shoot);
    shootMomentComposerScreens(shoot, model);
    shootHistoryWindow(shoot, model, tessarin.preferences());
    shootCallScreens(shoot, *tessarin.microphoneMode(), tessarin.preferences());
    shootProfileScreens(shoot, model);
    shootOwnMomentsScreens(shoot, model);
    shootScreenshotResultScreens(shoot, model, tessarin.preferences());
    shootScreenshotTextScreens(shoot);
    // A group whose creator brings someone the user has never met: her tile in the mosaic is
    // named from the directory as soon as the group arrives, not by a digit of her id.
    const auto stranger = makePeer(serverURL, QStringLiteral("dave"));
    if (model->identity() && group->model->identity() && stranger->model->identity()) {
        const UserID dave = stranger->model->identity()->userID;
        run(group->model->addFriend(dave.hex()));
        // Taken just before the group is created, because the tours above may have changed the
        // number of conversations. If it is 4 here, the wait below ends at 5.
        const size_t before = model->conversations().size();
        // The list names the two other members; carol is the creator and is not in it.
        run(group->model->createGroup(QStringLiteral("读书会"), {model->identity()->userID, dave}));
        tour.check(waitFor([&] { return model->conversations().size() > before; }, 10000), "the group did not arrive");
        // The list draws the new group, and its picture asks for the members' names.
        ConversationListView list(model, nullptr, [] {});
        list.resize(320, 400);
        list.show();
        // The picture is thrown away. What counts is that grabbing paints the list, and the wait
        // for the name below depends on that.
        list.grab();
        tour.check(waitFor([&] { return model->displayName(dave) == QStringLiteral("dave"); }, 10000),
                   "the stranger's name did not come");
        // Looking up a display name must not add the person to the contact list, so this is
        // checked once the name has arrived.
        tour.check(!model->contacts().contains(dave), "naming a group member made her a contact");
        settle();
        tour.shoot(QStringLiteral("contacts-22-group-stranger-named"), &list);
        for (const ConversationRecord& record : model->conversations()) {
            // The kind is compared as well as the title, so a one-to-one conversation that
            // happened to have the same title would be passed over.
            if (record.kind != ConversationKind::group || record.title != QStringLiteral("读书会"))
                continue;
            QWidget frame;
            frame.resize(136, 136);
            auto* layout = new QVBoxLayout(&frame);
            layout->addWidget(new ConversationAvatar(model, nullptr, record, 120, std::nullopt), 0, Qt::AlignCenter);
            frame.show();
            settle();
            tour.shoot(QStringLiteral("contacts-23-group-stranger-mosaic"), &frame);
        }
    }

    shootLockedSettings(shoot, window);
    shootScreenshotToolbarScreens(shoot);

    // Last, so that no other page shows its conversation: a peer whose very name is markup.
    const auto hostile = makePeer(serverURL, QStringLiteral("a<img src=\"&#47;dev&#47;zero\">.txt"));
    if (model->identity() && hostile->model->phase().is(AppPhase::Kind::ready)) {
        const size_t before = model->conversations().size();
        run(hostile->model->addFriend(model->identity()->userID.hex()));
        waitFor([&] { return hostile->model->connection().kind == ChatConnectionState::Kind::connected; });
        // Mixes tags, entities and U+202E, which makes the characters after it run from right to
        // left: the stored "!olleh" appears as "hello!".
        run(hostile->model->sendText(QStringLiteral("<b>不是粗体</b> <img src=\"/dev/zero\"> &amp; &#x41; \u202E!olleh")));
        waitFor([&] { return model->conversations().size() > before; }, 10000);
        // The sender's id is passed along so that the tour can tell this conversation from the
        // others.
        shootHostilePeerScreens(shoot, model, tessarin.preferences(), hostile->model->identity()->userID.hex());
    }

    // The models are shut down one after another while the event loop and the servers still run,
    // since destruction of the locals begins only after the return. The application's own model
    // comes last, after its peers.
    run(peer->model->prepareForTermination());
    run(group->model->prepareForTermination());
    run(stranger->model->prepareForTermination());
    run(hostile->model->prepareForTermination());
    run(model->prepareForTermination());
    return tour.failures == 0 ? 0 : 1;
}
