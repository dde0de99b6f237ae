/*
 * Runs device linking in both roles through DeviceLinkModel on top of a fake engine. The new
 * device shows a code, compares digits with the other side and imports an account; the signed-in
 * device scans, compares, needs a platform chosen and sends its history. The fake engine pauses at
 * the gates hello, authorization, import and send until a test releases or fails them, which lets
 * a test cancel or switch roles in the middle of a wait. What should happen is awaited with
 * waitUntil; what should not happen is checked after drainEvents, and expectClosed states what an
 * ended flow leaves behind.
 */
#include "tests/model/ModelFixture.h"

#include "Tessarin/Model/DeviceLinkModel.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Protocol/ContactCard.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/DeviceLink/LinkError.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

namespace tessarin::test {
namespace {

using Stage = LinkDeviceStage;

// Lets queued resumptions and reports run, so that a write that should not happen would.
void drainEvents()
{
    // One handled event may queue the next, so a single pass would not carry a chain of
    // resumptions to its end.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

QString freshLinkText()
{
    // Plays the other device: makes a new offer dated now and returns the text its QR code would
    // carry.
    return DeviceLinkSession::makeOffer(QDateTime::currentDateTimeUtc(), 604800).offer.qrString();
}

class DeviceLinkTest : public ModelFixture {
protected:
    void SetUp() override
    {
        // Registers no account, so tests begin at onboarding as a new device. Tests of the
        // signed-in role call registerReady themselves.
        makeModel();
        runTask(model->start());
        link = &model->deviceLink();
        engine = &fake->link;
        // The import leaves the engine holding the linked account, as the real one does.
        engine->onImported = [this] {
            // Without this the engine would report a finished import while holding no account.
            fake->identity = LocalIdentity::generate(QStringLiteral("ann"));
            fake->storedIdentity = fake->identity;
            model->store().open(FakeSessionEngine::storeKey());
        };
    }

    // Compares the complete stage, including its code, progress and message.
    bool stageIs(const Stage& stage) const { return link->linkStage() == stage; }
    // Compares the kind alone, for stages whose code or text the test does not know in advance. No
    // stage at all counts as no match.
    bool stageKindIs(Stage::Kind kind) const { return link->linkStage() && link->linkStage()->is(kind); }
    void expectClosed() const
    {
        // All five have to be cleared together. Tests call this right after a flow ends and again
        // once late answers have been let through, to see that nothing is written back.
        EXPECT_FALSE(link->linkStage());
        EXPECT_FALSE(link->hasLinkAttempt());
        EXPECT_FALSE(link->linkAuthorization());
        EXPECT_FALSE(link->linkTargetPlatform());
        EXPECT_FALSE(link->linkTask());
    }

    // Signed in, scanned a new device's link, at the code comparison.
    QString scanToConfirmation()
    {
        registerReady();
        link->beginDeviceLink(false);
        const QString text = freshLinkText();
        link->handleScannedCode(text);
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(waitUntil([&] { return stageKindIs(Stage::Kind::confirmingAsAuthorizer); }));
        return text;
    }

    // A new device at its code, waiting for the user's confirmation.
    void newDeviceToConfirmation()
    {
        link->beginDeviceLink(true);
        // Ends the wait for the other device's first message, after which there is a code to
        // compare.
        engine->hello.release();
        ASSERT_TRUE(waitUntil([&] { return stageKindIs(Stage::Kind::confirmingAsNewDevice); }));
    }

    // Both point into objects that TearDown discards and are set again by SetUp, so a table test
    // must not keep a copy across rows.
    DeviceLinkModel* link = nullptr;
    FakeDeviceLinkEngine* engine = nullptr;
};

TEST_F(DeviceLinkTest, NewDeviceShowsItsLinkComparesTheCodeImportsAndBecomesReady)
{
    ASSERT_EQ(model->phase(), AppPhase::onboarding());
    link->beginDeviceLink(true);
    // At once, before the engine answers.
    EXPECT_TRUE(stageIs(Stage::showingQR(QString(), QStringLiteral("电脑"))));
    // The stage has this kind before and after the engine's answer. Only the payload, empty at
    // first, tells the two apart.
    ASSERT_TRUE(waitUntil([&] { return stageKindIs(Stage::Kind::showingQR) && !link->linkStage()->payload.isEmpty(); }));
    EXPECT_TRUE(link->linkStage()->payload.startsWith(QStringLiteral("tessarin-link:1:")));
    EXPECT_EQ(link->linkStage()->platformLabel, QStringLiteral("电脑"));
    EXPECT_TRUE(link->hasLinkAttempt());

    engine->hello.release();
    ASSERT_TRUE(waitUntil([&] { return stageIs(Stage::confirmingAsNewDevice(QStringLiteral("123456"))); }));
    // Nothing runs while the user compares the digits; the next step begins with
    // confirmDeviceLink.
    EXPECT_FALSE(link->linkTask());

    link->confirmDeviceLink();
    EXPECT_TRUE(stageIs(Stage::waitingForPeerConfirmation(QStringLiteral("123456"))));
    engine->authorization.release();
    ASSERT_TRUE(waitUntil([&] { return stageKindIs(Stage::Kind::transferring); }));
    // The new device's transfer stage carries no code, unlike the one on the sending side.
    EXPECT_TRUE(stageIs(Stage::transferring(0.5, QStringLiteral("正在导入聊天记录…"), std::nullopt)));

    // Set before the gate opens, because this count is what the finished import hands to the done
    // stage.
    engine->importedMessages = 42;
    engine->import.release();
    ASSERT_TRUE(waitUntil([&] { return model->phase() == AppPhase::ready(); }));
    EXPECT_TRUE(stageIs(Stage::done(42)));
    // The account arrived while the app was running, so the session counts as established in this
    // process and not as restored at launch.
    EXPECT_FALSE(model->restoredSessionOnLaunch());
    EXPECT_TRUE(model->establishedSessionInProcess());
    EXPECT_TRUE(model->identity());
    EXPECT_EQ(engine->timeouts, (std::vector<double>{600, 600}));
    ASSERT_TRUE(waitUntil([&] { return !model->connectionAttempt(); }));
}

TEST_F(DeviceLinkTest, SignedInDeviceScansChoosesThePlatformAndSendsAYearOfHistory)
{
    registerReady();
    // Chosen before the flow begins, to show that beginning drops an earlier choice; otherwise a
    // new device could be given the platform picked for a previous one.
    link->setLinkTargetPlatform(Proto::Platform::android);
    link->beginDeviceLink(false);
    EXPECT_TRUE(stageIs(Stage::scanning()));
    // Scanning waits for the user and not for the engine, so no task exists yet.
    EXPECT_FALSE(link->linkTask());
    EXPECT_FALSE(link->linkTargetPlatform());

    // The offer itself is kept, since the label checked below contains the first eight digits of
    // its device ID.
    const DeviceLinkSession::Attempt offer = DeviceLinkSession::makeOffer(QDateTime::currentDateTimeUtc(), 604800);
    link->handleScannedCode(offer.offer.qrString());
    ASSERT_TRUE(waitUntil([&] { return stageKindIs(Stage::Kind::confirmingAsAuthorizer); }));
    // The digits depend on this offer, so only their number is checked here; the value is compared
    // later, in the transfer stage.
    const QString code = link->linkAuthorization()->code();
    EXPECT_EQ(code.size(), 6);
    EXPECT_EQ(link->linkStage()->peerDevice, QStringLiteral("新设备 ") + offer.offer.deviceID.hex().left(8));

    // No platform chosen yet: nothing happens.
    const std::optional<Stage> before = link->linkStage();
    link->confirmDeviceLink();
    // Gives a send started by mistake the chance to reach the engine, so that the empty list below
    // means something.
    drainEvents();
    EXPECT_EQ(link->linkStage(), before);
    EXPECT_TRUE(engine->sends.empty());

    link->setLinkTargetPlatform(Proto::Platform::windows);
    link->confirmDeviceLink();
    // The engine's first report arrives before the first await; the stage starts at zero.
    EXPECT_TRUE(stageIs(Stage::transferring(0.1, QStringLiteral("正在打包聊天记录…"), code))
                || stageIs(Stage::transferring(0, QStringLiteral("正在准备…"), code)));
    ASSERT_TRUE(waitUntil([&] { return !engine->sends.empty(); }));
    EXPECT_TRUE(engine->sends[0].confirmed);
    EXPECT_EQ(engine->sends[0].platform, Proto::Platform::windows);
    // The year of history is passed to the engine as a number of days.
    EXPECT_EQ(engine->sends[0].historyDays, std::optional<int>(365));

    engine->sentMessages = 12;
    engine->send.release();
    ASSERT_TRUE(waitUntil([&] { return stageIs(Stage::sent(12)); }));
    EXPECT_TRUE(engine->posted);
    // A report that arrives after the end does not bring the transfer back.
    engine->lastProgress(1.0, QStringLiteral("已发送，等待对方导入"));
    // The report may travel through the event queue, so the queue has to run before the stage is
    // checked.
    drainEvents();
    EXPECT_TRUE(stageIs(Stage::sent(12)));
}

TEST_F(DeviceLinkTest, EveryScanFailureHasItsText)
{
    registerReady();
    struct Case {
        // Null stands for scanned text that is not a link, which fails in parsing and needs no
        // engine error.
        std::exception_ptr error;
        const char* text;
        // True when only the beginning of the message is fixed and the rest is the parser's own
        // wording.
        bool prefixed;
    };
    // The first two errors have sentences of their own. The others put the general error text
    // after a common prefix.
    const Case cases[] = {
        {std::make_exception_ptr(LinkError::qrAlreadyUsed()), "这个二维码已经用过，请在新设备上重新生成", false},
        {std::make_exception_ptr(LinkError::peerTooOld()), "新设备版本过旧，请先升级再链接", false},
        {std::make_exception_ptr(LinkError::timedOut()), "二维码无法识别：等待超时，请重新扫码链接。", false},
        {std::make_exception_ptr(std::runtime_error("x")), "二维码无法识别：操作未完成，请重试。", false},
        {nullptr, "二维码无法识别：", true}, // not a link at all: the parser's own text follows
    };
    for (const Case& c : cases) {
        engine->acceptError = c.error;
        // Beginning again replaces the failed stage of the previous row with scanning; otherwise
        // the wait below would be satisfied at once by the old failure.
        link->beginDeviceLink(false);
        link->handleScannedCode(c.error ? freshLinkText() : QStringLiteral("hello"));
        ASSERT_TRUE(waitUntil([&] { return stageKindIs(Stage::Kind::failed); })) << c.text;
        const QString message = link->linkStage()->message;
        // The prefix has eight characters, so a size above nine demands at least two more from the
        // parser.
        if (c.prefixed)
            EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.text)) && message.size() > 9) << message.toStdString();
        else
            EXPECT_EQ(message, QString::fromUtf8(c.text));
        EXPECT_FALSE(link->linkAuthorization());
    }
}

TEST_F(DeviceLinkTest, AContactCardClosesTheFlowAndAddsTheFriend)
{
    scanToConfirmation();
    // Chosen only so that expectClosed can show it being cleared along with the rest.
    link->setLinkTargetPlatform(Proto::Platform::iOS);
    const UserID friendID = UserID::random();
    // A card is recognised although the flow is at the code comparison and not scanning, and
    // blanks around it do not matter.
    link->handleScannedCode(QStringLiteral("  ") + ContactCard::encode(friendID) + QStringLiteral("\n"));
    expectClosed();
    const ConversationID direct = Conversation::directID(model->identity()->userID, friendID);
    EXPECT_TRUE(waitUntil([&] { return model->selectedConversation() == direct; }));
}

// The cancel of every path the model offers, in the middle of the hand-over on the signed-in
// device: the material is never posted, the stage stays closed and the keys are gone.
TEST_F(DeviceLinkTest, ACancelMidTransferPostsNothingWhicheverWayItComes)
{
    // Each entry receives the model as an argument, because the loop builds a new one for every
    // row.
    const std::vector<std::pair<const char*, std::function<void(AppModel&)>>> cancels = {
        {"sheet", [](AppModel& m) { m.deviceLink().cancelDeviceLink(); }},
        {"lock", [](AppModel& m) { m.lock(); }},
        {"logout", [](AppModel& m) { runTask(m.performLogout(AppModel::LogoutOptions{})); }},
        {"quit", [](AppModel& m) { runTask(m.prepareForTermination()); }},
    };
    for (const auto& [name, cancel] : cancels) {
        SCOPED_TRACE(name);
        TearDown();
        // New preferences keep anything an earlier row saved from reaching the next one.
        preferences = std::make_shared<MemoryPreferences>();
        SetUp();
        scanToConfirmation();
        link->setLinkTargetPlatform(Proto::Platform::macOS);
        link->confirmDeviceLink();
        // The cancel has to hit a transfer the engine is already working on, not one that is still
        // to start.
        ASSERT_TRUE(waitUntil([&] { return !engine->sends.empty(); }));
        cancel(*model);
        expectClosed();
        // Opens the gate after the cancel. A send that had survived would now go on and post its
        // material, which the next checks would catch.
        engine->send.release();
        drainEvents();
        EXPECT_FALSE(engine->posted);
        expectClosed();
    }
}

TEST_F(DeviceLinkTest, ACancelWhileImportingLeavesTheNewDeviceWithoutTheAccount)
{
    newDeviceToConfirmation();
    link->confirmDeviceLink();
    engine->authorization.release();
    // This stage means the import is under way and held at its gate, the latest point at which a
    // cancel can still keep the account out.
    ASSERT_TRUE(waitUntil([&] { return stageKindIs(Stage::Kind::transferring); }));
    link->cancelDeviceLink();
    expectClosed();
    // An import that had survived the cancel would now finish and give the engine an identity, so
    // the empty identities below show that it was stopped.
    engine->import.release();
    drainEvents();
    EXPECT_FALSE(fake->identity);
    EXPECT_FALSE(model->identity());
    EXPECT_EQ(model->phase(), AppPhase::onboarding());
    expectClosed();
}

TEST_F(DeviceLinkTest, ACancelledWaitWritesNoStageWhenItsAnswerComesLate)
{
    link->beginDeviceLink(true);
    // An attempt exists once the engine has made its offer, so the cancel falls into the wait for
    // the other device.
    ASSERT_TRUE(waitUntil([&] { return link->hasLinkAttempt(); }));
    link->cancelDeviceLink();
    engine->hello.release();
    drainEvents();
    expectClosed();
}

TEST_F(DeviceLinkTest, BeginAndScanDropTheOtherRole)
{
    scanToConfirmation();
    ASSERT_TRUE(link->linkAuthorization());
    // The authorization from the scan is dropped at once, while the attempt for the new role
    // appears only when the engine has answered.
    link->beginDeviceLink(true);
    EXPECT_FALSE(link->linkAuthorization());
    ASSERT_TRUE(waitUntil([&] { return link->hasLinkAttempt(); }));

    // No beginDeviceLink comes first: scanning a code is enough to leave the new-device role and
    // discard its attempt.
    link->handleScannedCode(freshLinkText());
    EXPECT_FALSE(link->hasLinkAttempt());
    ASSERT_TRUE(waitUntil([&] { return stageKindIs(Stage::Kind::confirmingAsAuthorizer); }));
    link->beginDeviceLink(false);
    EXPECT_FALSE(link->hasLinkAttempt());
    EXPECT_TRUE(stageIs(Stage::scanning()));
}

TEST_F(DeviceLinkTest, AConfirmWithNothingToConfirmLeavesAWaitingFlowRunning)
{
    link->beginDeviceLink(true);
    ASSERT_TRUE(waitUntil([&] { return link->hasLinkAttempt(); }));
    // Kept for comparison: the same handle afterwards proves that the confirmation neither
    // cancelled the wait nor started another.
    const TaskHandle waiting = link->linkTask();
    link->confirmDeviceLink();
    EXPECT_EQ(link->linkTask(), waiting);
    // Having the same task is not enough; it must also still react when the other device answers.
    engine->hello.release();
    EXPECT_TRUE(waitUntil([&] { return stageKindIs(Stage::Kind::confirmingAsNewDevice); }));
}

TEST_F(DeviceLinkTest, EngineFailuresEndInTheFailedStage)
{
    // Fails before there is an offer, so the flow goes to the failed stage without ever showing a
    // code.
    engine->offerError = std::make_exception_ptr(LinkError::alreadyRegistered());
    link->beginDeviceLink(true);
    EXPECT_TRUE(waitUntil([&] { return stageIs(Stage::failed(QStringLiteral("本机已有账号，无法作为新设备链接。"))); }));

    engine->offerError = nullptr;
    // A new flow can begin straight from the failed stage, without a cancel in between.
    link->beginDeviceLink(true);
    engine->hello.fail(std::make_exception_ptr(LinkError::timedOut()));
    EXPECT_TRUE(waitUntil([&] { return stageIs(Stage::failed(QStringLiteral("等待超时，请重新扫码链接。"))); }));
    // A failed wait keeps its attempt, so failing differs from cancelling, after which
    // expectClosed finds none.
    EXPECT_TRUE(link->hasLinkAttempt());
}

TEST_F(DeviceLinkTest, TheDeviceListKeepsItsLastGoodStateAndAFailedSignOutWarns)
{
    registerReady();
    DeviceLinkEngine::LinkedDevice phone;
    phone.deviceID = DeviceID::random();
    engine->devices = {phone};
    runTask(link->reloadLinkedDevices());
    EXPECT_EQ(link->linkedDevices(), engine->devices);
    EXPECT_FALSE(link->linkedDevicesError());

    // Each reload takes one outcome from the front: first a network failure, then a cancellation.
    // With the queue empty, listings succeed again.
    engine->listingOutcomes = {std::make_exception_ptr(APIClient::APIError::transport(QStringLiteral("down"))),
                               std::make_exception_ptr(OperationCancelled())};
    // The engine now has no devices, so the one still shown below can only be the last good list.
    engine->devices = {};
    runTask(link->reloadLinkedDevices());
    EXPECT_EQ(link->linkedDevices().size(), 1);
    EXPECT_EQ(link->linkedDevicesError(), std::optional<QString>(QStringLiteral("当前网络不可用，请检查网络设置。")));
    runTask(link->reloadLinkedDevices()); // cancelled: nothing changes
    EXPECT_TRUE(link->linkedDevicesError());

    engine->revokeError = std::make_exception_ptr(APIClient::APIError::transport(QStringLiteral("down")));
    // Remembered to show that a failed sign-out does not fetch the list again.
    const int listings = engine->listings;
    runTask(link->revokeLinkedDevice(phone.deviceID));
    EXPECT_EQ(model->banner()->text, QStringLiteral("退出登录失败：当前网络不可用，请检查网络设置。"));
    EXPECT_EQ(model->banner()->kind, AppBanner::Kind::warning);
    EXPECT_EQ(engine->listings, listings);

    engine->revokeError = nullptr;
    runTask(link->revokeLinkedDevice(phone.deviceID));
    // The fake notes the failed request too, hence the same device twice. Only the successful one
    // reloads the list, which is then empty and clears the earlier error.
    EXPECT_EQ(engine->revoked, (QList<DeviceID>{phone.deviceID, phone.deviceID}));
    EXPECT_TRUE(link->linkedDevices().isEmpty());
    EXPECT_FALSE(link->linkedDevicesError());
}

// Where a flow stood when a registration on the first-run page succeeded meanwhile.
struct FlowAtRegistration {
    const char* name;
    // Brings a new flow to the point in question; it receives link and engine because the table
    // has no access to the fixture.
    std::function<void(DeviceLinkModel&, FakeDeviceLinkEngine&)> reach;
    // True when the flow must survive the registration unchanged.
    bool stays;
};

// A free function counterpart of newDeviceToConfirmation: the parameter table is built outside any
// fixture, so it cannot call a member.
void reachCodeComparison(DeviceLinkModel& link, FakeDeviceLinkEngine& engine)
{
    link.beginDeviceLink(true);
    engine.hello.release();
    ASSERT_TRUE(waitUntil([&] { return link.linkStage() && link.linkStage()->is(Stage::Kind::confirmingAsNewDevice); }));
}

// GoogleTest finds this by overload and prints the name in its messages; without it, the parameter
// would be shown as raw bytes.
void PrintTo(const FlowAtRegistration& flow, std::ostream* out) { *out << flow.name; }

class LinkDuringRegistrationTest : public DeviceLinkTest, public ::testing::WithParamInterface<FlowAtRegistration> {};

TEST_P(LinkDuringRegistrationTest, ARegistrationEndsTheLinkThatWouldHaveBroughtTheAccount)
{
    GetParam().reach(*link, *engine);
    const std::optional<Stage> before = link->linkStage();
    // Without an open flow the checks after the registration would prove nothing.
    ASSERT_TRUE(before);
    registerReady();
    if (GetParam().stays) {
        EXPECT_EQ(link->linkStage(), before);
        return;
    }
    expectClosed();
    // The wait it was in ends silently, also when its answer comes after all.
    engine->hello.release();
    // Both gates are opened because the rows stop at different ones: ShowingItsCode waits at
    // hello, WaitingForTheSignedInDevice at authorization.
    engine->authorization.release();
    drainEvents();
    expectClosed();
    // Nothing may be imported over the account that has just been registered.
    EXPECT_TRUE(engine->importedPayloads.isEmpty());
}

// The last argument turns each row's name into part of the test's name, so names must be unique
// and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Flows, LinkDuringRegistrationTest,
    ::testing::Values(
        FlowAtRegistration{"ShowingItsCode",
                           [](DeviceLinkModel& link, FakeDeviceLinkEngine&) {
                               link.beginDeviceLink(true);
                               // Waits for the offer, so that the registration meets a flow
                               // already waiting for the other device.
                               ASSERT_TRUE(waitUntil([&] { return link.hasLinkAttempt(); }));
                           },
                           false},
        FlowAtRegistration{"ComparingTheCode", reachCodeComparison, false},
        FlowAtRegistration{"WaitingForTheSignedInDevice",
                           [](DeviceLinkModel& link, FakeDeviceLinkEngine& engine) {
                               reachCodeComparison(link, engine);
                               // Takes the flow one step past the comparison, to where this device
                               // has confirmed and the other has not.
                               link.confirmDeviceLink();
                           },
                           false},
        // Scanning another device's link is what a signed-in device does: it still applies.
        FlowAtRegistration{"Scanning", [](DeviceLinkModel& link, FakeDeviceLinkEngine&) { link.beginDeviceLink(false); },
                           true}),
    [](const ::testing::TestParamInfo<FlowAtRegistration>& info) { return std::string(info.param.name); });

} // namespace
} // namespace tessarin::test
