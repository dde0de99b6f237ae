// Linking a second installation of one account through the link sheets of both, against the
// reference server: by the QR code the new device shows, read by the signed-in device's camera
// (a fake camera fed with the picture of that code), and by a pasted link.

#include "Tessarin/Account/LinkDeviceSheet.h"
#include "Tessarin/Account/LinkDeviceSheetPresenter.h"
#include "Tessarin/Account/QRCodeView.h"
#include "Tessarin/Account/QRScanner.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/DeviceLinkModel.h"
#include "Tessarin/Preferences/AppInterfaceLanguage.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/e2e/model/ModelInstallation.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RunTask.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QThreadPool>

namespace tessarin::test {
namespace {

using Stage = LinkDeviceStage;

// The camera of the signed-in device: it shows whatever picture the test holds up to it.
class HeldUpCamera final : public CameraFrameSource {
public:
    void start() override { Q_EMIT started(); }
    void stop() override {}
    void holdUp(const QImage& picture) { Q_EMIT frameArrived(picture); }
};

// An installation with its link sheets in a window of their own.
struct LinkingInstallation : ModelInstallation {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<LinkDeviceSheetPresenter> presenter;
    QPointer<HeldUpCamera> camera;
    double seconds = 0;

    void open(const QString& server)
    {
        start(server);
        window = std::make_unique<QWidget>();
        window->show();
        presenter = std::make_unique<LinkDeviceSheetPresenter>(model.get(), window.get(), [this] {
            auto fake = std::make_unique<HeldUpCamera>();
            camera = fake.get();
            // Every picture comes a second after the last, past the scanner's pace.
            return new QRScanner(std::move(fake), [this] { return seconds += 1; });
        });
    }
    DeviceLinkModel& link() { return model->deviceLink(); }
    LinkDeviceSheet* sheet() const { return presenter->sheet(); }
    bool at(Stage::Kind kind) { return link().linkStage() && link().linkStage()->is(kind); }
    QString shownCode() const { return sheet() && sheet()->codeBlock() ? sheet()->codeBlock()->accessibleName() : QString(); }
    ~LinkingInstallation()
    {
        presenter.reset();
        if (model && model->phase() == AppPhase::ready())
            waitUntil([&] { return !model->connectionAttempt(); }, 5000);
        close();
    }
};

class DeviceLinkUiEndToEndTest : public ::testing::Test {
protected:
    DeviceLinkUiEndToEndTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }

    void signIn(LinkingInstallation& user, const QString& name)
    {
        user.open(server.baseUrl());
        runTask(user.model->registerAccount(QStringLiteral("invite"), name));
        ASSERT_EQ(user.model->phase(), AppPhase::ready());
        ASSERT_TRUE(waitUntil([&] { return user.model->connection() == ChatConnectionState::connected(); }));
    }

    // Ann has written to Bob; the new installation starts at the first-run page.
    void prepare()
    {
        signIn(ann, QStringLiteral("ann"));
        signIn(bob, QStringLiteral("bob"));
        ASSERT_TRUE(runTask(ann.model->addFriend(bob.model->identity()->userID.hex())));
        runTask(ann.model->sendText(QStringLiteral("写在链接之前")));
        ASSERT_TRUE(waitUntil([&] { return ann.model->store().counts().messages == 1; }));
        laptop.open(server.baseUrl());
        ASSERT_EQ(laptop.model->phase(), AppPhase::onboarding());
    }

    // The new installation shows its QR code; returns the link it carries.
    QString showLaptopCode()
    {
        laptop.link().beginDeviceLink(true);
        EXPECT_TRUE(waitUntil([&] { return laptop.at(Stage::Kind::showingQR) && !laptop.link().linkStage()->payload.isEmpty(); }));
        return laptop.link().linkStage() ? laptop.link().linkStage()->payload : QString();
    }

    // Both compare the same code, choose the platform and confirm on their sheets.
    void confirmOnBoth()
    {
        ASSERT_TRUE(waitUntil([&] { return ann.at(Stage::Kind::confirmingAsAuthorizer); }, 30000));
        ASSERT_TRUE(waitUntil([&] { return laptop.at(Stage::Kind::confirmingAsNewDevice); }, 30000));
        EXPECT_EQ(ann.shownCode(), laptop.shownCode());
        const QString label = LinkDeviceSheet::tr("确认码 ");
        EXPECT_TRUE(ann.shownCode().startsWith(label));
        EXPECT_EQ(ann.shownCode().size(), label.size() + 11);
        QTest::mouseClick(ann.sheet()->platformButton(Proto::Platform::macOS), Qt::LeftButton);
        ASSERT_TRUE(ann.sheet()->confirmButton()->isEnabled());
        QTest::mouseClick(laptop.sheet()->confirmButton(), Qt::LeftButton);
        QTest::mouseClick(ann.sheet()->confirmButton(), Qt::LeftButton);
    }

    void expectLinkedWithHistory()
    {
        ASSERT_TRUE(waitUntil([&] { return ann.at(Stage::Kind::sent); }, 60000)) << ann.link().linkStage().value_or(Stage{}).message.toStdString();
        EXPECT_EQ(ann.link().linkStage()->messages, 1);
        ASSERT_TRUE(waitUntil([&] { return laptop.model->phase() == AppPhase::ready(); }, 60000));
        EXPECT_EQ(laptop.link().linkStage(), Stage::done(1));
        EXPECT_EQ(laptop.model->identity()->userID, ann.model->identity()->userID);
        EXPECT_EQ(laptop.model->store().counts().messages, 1);
        EXPECT_TRUE(waitUntil([&] { return !laptop.model->conversations().empty(); }));
        QTest::mouseClick(laptop.sheet()->cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(laptop.link().linkStage());
    }

    testserver::TestServer server;
    LinkingInstallation ann, bob, laptop;
};

TEST_F(DeviceLinkUiEndToEndTest, TheSignedInDeviceScansTheNewDevicesCodeAndBothReachTheEnd)
{
    prepare();
    showLaptopCode();
    ASSERT_TRUE(laptop.sheet() && laptop.sheet()->qrView());
    ASSERT_TRUE(waitUntil([&] { return laptop.sheet()->qrView()->isVisible() && laptop.sheet()->qrView()->width() >= 220; }));

    ann.link().beginDeviceLink(false);
    ASSERT_TRUE(ann.sheet() && ann.sheet()->scannerView());
    ASSERT_TRUE(waitUntil([&] { return ann.camera; }));
    // The camera keeps seeing the new device's screen until the scanner reads it.
    ASSERT_TRUE(waitUntil([&] {
        if (ann.camera && laptop.sheet() && laptop.sheet()->qrView())
            ann.camera->holdUp(laptop.sheet()->qrView()->grab().toImage());
        // Read and handed over; the stage may already have moved on.
        return ann.sheet()->submitted() || !ann.at(Stage::Kind::scanning);
    }, 30000));
    confirmOnBoth();
    expectLinkedWithHistory();
}

TEST_F(DeviceLinkUiEndToEndTest, APastedLinkWorksOnceAndItsSecondUseGivesItsText)
{
    prepare();
    const QString link = showLaptopCode();
    ann.link().beginDeviceLink(false);
    ann.sheet()->pasteField()->setText(link + QStringLiteral("\n"));
    QTest::mouseClick(ann.sheet()->pasteButton(), Qt::LeftButton);
    confirmOnBoth();
    expectLinkedWithHistory();

    QTest::mouseClick(ann.sheet()->cancelButton(), Qt::LeftButton);
    ann.link().beginDeviceLink(false);
    ann.sheet()->pasteField()->setText(link);
    QTest::mouseClick(ann.sheet()->pasteButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return ann.at(Stage::Kind::failed); }, 30000));
    EXPECT_EQ(ann.link().linkStage()->message, QStringLiteral("这个二维码已经用过，请在新设备上重新生成"));
}

TEST_F(DeviceLinkUiEndToEndTest, ACancelDuringTheImportLeavesTheNewDeviceWithoutTheAccount)
{
    prepare();
    const QString link = showLaptopCode();
    // The user closes the sheet as soon as the import starts.
    QObject::connect(&laptop.link(), &DeviceLinkModel::linkStageChanged, laptop.window.get(), [&] {
        if (laptop.at(Stage::Kind::transferring))
            QTest::keyClick(laptop.sheet(), Qt::Key_Escape);
    });
    ann.link().beginDeviceLink(false);
    ann.link().handleScannedCode(link);
    confirmOnBoth();
    ASSERT_TRUE(waitUntil([&] { return ann.at(Stage::Kind::sent); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return !laptop.link().linkStage(); }));
    // The stopped import is undone: no identity, the store closed, and a new link can start.
    ASSERT_TRUE(waitUntil([&] { return !laptop.model->store().isOpen(); }, 30000));
    EXPECT_FALSE(laptop.model->session().currentIdentity());
    EXPECT_FALSE(laptop.model->identity());
    EXPECT_EQ(laptop.model->phase(), AppPhase::onboarding());
    EXPECT_FALSE(showLaptopCode().isEmpty());
    laptop.link().cancelDeviceLink();
    EXPECT_TRUE(waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
}

// The notes shown during the transfer come from the engine; under the English interface they are
// English as the sheets' own texts are.
TEST_F(DeviceLinkUiEndToEndTest, TheTransferNotesFollowTheEnglishInterface)
{
    ASSERT_TRUE(InterfaceLanguage::apply(AppInterfaceLanguage::english));
    const auto backToChinese = qScopeGuard([] { InterfaceLanguage::apply(AppInterfaceLanguage::simplifiedChinese); });
    prepare();
    QStringList notes;
    for (LinkingInstallation* side : {&ann, &laptop}) {
        QObject::connect(&side->link(), &DeviceLinkModel::linkStageChanged, side->window.get(), [&notes, side] {
            if (side->at(Stage::Kind::transferring))
                notes.append(side->link().linkStage()->note);
        });
    }
    const QString link = showLaptopCode();
    ann.link().beginDeviceLink(false);
    ann.link().handleScannedCode(link);
    confirmOnBoth();
    expectLinkedWithHistory();
    EXPECT_TRUE(notes.contains(QStringLiteral("Uploading…"))) << notes.join(u'|').toStdString();
    EXPECT_TRUE(notes.contains(QStringLiteral("Importing chat history…"))) << notes.join(u'|').toStdString();
    EXPECT_FALSE(notes.join(QString()).contains(QRegularExpression(QStringLiteral("\\p{Han}"))))
        << notes.join(u'|').toStdString();
}

} // namespace
} // namespace tessarin::test
