/*
 * Puts the main window, the model and a few free-standing sheets into account states and shoots
 * each one. The steps share the model's banner, its selected conversation and the application's
 * appearance, so they clear or restore these before the next picture depends on them. Onboarding
 * needs the first-run page in the window, while the account screens work on a model that already
 * has its data. Locking comes near the end, because the earlier pictures need the chat to be
 * visible.
 */
#include "tools/screenshot-tour/AccountTour.h"

#include "Tessarin/Account/LockedAccountView.h"
#include "Tessarin/Account/LoginPasswordDialog.h"
#include "Tessarin/Account/OnboardingView.h"
#include "Tessarin/Account/QRCodeView.h"
#include "Tessarin/Account/ReloginView.h"
#include "Tessarin/App/MainWindow.h"
#include "Tessarin/Contacts/SafetyNumberView.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/DeviceLinkModel.h"
#include "Tessarin/Model/LockArming.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Shell/NavigationRail.h"
#include "Tessarin/Shell/RootView.h"
#include "tools/screenshot-tour/TourPhoto.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tessarin {

// Both switches are followed by a round of event processing, so queued style and repaint work is
// done before the shot and before the caller goes on. The appearance ends at light whatever it was
// before, so callers should start from light.
void shootSwitchedToDark(const TourShot& shoot, const QString& name, QWidget* widget)
{
    switchAppearance(Appearance::dark);
    QCoreApplication::processEvents();
    shoot(name, widget);
    switchAppearance(Appearance::light);
    QCoreApplication::processEvents();
}

// Goes from the empty page to the filled one, the refusal and the running registration, in that
// order, because each picture builds on the state left by the one before.
bool shootOnboarding(const TourShot& shoot, MainWindow* window, AppModel* model, const QString& username)
{
    // The cast gives null when the window shows some other phase, and the function then returns
    // false without taking a picture.
    auto* page = window->rootView() ? qobject_cast<OnboardingView*>(window->rootView()->phaseScreen()) : nullptr;
    if (!page)
        return false;
    // Empty, the register button is disabled: grey in dark as in light.
    shootSwitchedToDark(shoot, QStringLiteral("01a-onboarding-empty-switched-to-dark"), window);
    page->usernameField()->setText(username);
    page->inviteField()->setText(QStringLiteral("TOUR1-TOUR2-TOUR3-TOUR4"));
    shoot(QStringLiteral("01b-onboarding-filled"), window);
    // The refusal is set on the model by hand, so this picture needs no answer from a server.
    model->setBanner(AppBanner::danger(QStringLiteral("邀请码无效或已被使用，请检查后重试。")));
    shoot(QStringLiteral("01c-onboarding-error"), window);
    shootSwitchedToDark(shoot, QStringLiteral("01e-onboarding-error-switched-to-dark"), window);
    // Submitting comes last, since it starts the registration; the busy picture is taken at once,
    // without waiting for a result.
    page->submit();
    shoot(QStringLiteral("01d-onboarding-busy"), window);
    return true;
}

// The free-standing pages sit in their own blocks, so each is destroyed before the next part
// starts. With no contacts the safety pictures are skipped, and the rest still runs.
void shootAccountScreens(const TourShot& shoot, MainWindow* window, AppModel* model)
{
    {
        ReloginView relogin(model);
        relogin.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        relogin.show();
        shoot(QStringLiteral("20-relogin"), &relogin);
        shootSwitchedToDark(shoot, QStringLiteral("20b-relogin-switched-to-dark"), &relogin);
        // Takes away any banner the page left, so it does not show up in later pictures.
        model->setBanner(std::nullopt);
        model->deviceLink().cancelDeviceLink(); // the page asked for a link this signed-in model cannot make
    }
    {
        QWidget frame;
        auto* layout = new QVBoxLayout(&frame);
        QRCodeView::Options options;
        options.accessibilityName = QStringLiteral("设备链接二维码");
        // The layout hands the code view to the frame as its parent, so it is deleted with the
        // frame at the end of the block.
        layout->addWidget(new QRCodeView(QStringLiteral("tessarin-link:v1/0123456789abcdef0123456789abcdef"), options),
                          0, Qt::AlignCenter);
        frame.resize(360, 360);
        frame.show();
        shoot(QStringLiteral("21-qr-code"), &frame);
    }
    if (!model->contacts().isEmpty()) {
        // The seeded peer's keys changed earlier in the tour; each page starts from its own state.
        ContactRecord contact = model->contacts().begin().value();
        // These are changes to copies; the model's own contact keeps its state. The three records
        // are unverified, verified, and verified with a key change on top.
        contact.verified = false;
        contact.identityChangedAt.reset();
        ContactRecord verified = contact;
        verified.verified = true;
        ContactRecord changed = verified;
        // The loop below tests whether a time is set, not which one, so 1 is enough.
        changed.identityChangedAt = 1;
        for (const auto& [record, name] : {std::pair{contact, "22-safety-unverified"}, std::pair{verified, "23-safety-verified"},
                                           std::pair{changed, "24-safety-changed"}}) {
            SafetyNumberView sheet(model, record);
            sheet.show();
            shoot(QString::fromLatin1(name), &sheet);
            // Holds for the third record alone, so one extra dark picture comes out of the three.
            if (record.identityChangedAt)
                shootSwitchedToDark(shoot, QStringLiteral("24b-safety-changed-switched-to-dark"), &sheet);
        }
        // The keys changed while the sheet was open: a mark shows the new number in place.
        SafetyNumberView sheet(model, contact);
        sheet.show();
        ContactRecord rekeyed = contact;
        // A key change is played by giving the copy another 32-byte key and a change time; the
        // open sheet receives it through showContact() instead of being built again.
        rekeyed.ikDhPub = QByteArray(32, '\x42');
        rekeyed.identityChangedAt = 1;
        sheet.showContact(rekeyed);
        shoot(QStringLiteral("24c-safety-changed-while-open"), &sheet);
        shootSwitchedToDark(shoot, QStringLiteral("24d-safety-changed-while-open-dark"), &sheet);
    }
    // The lock comes over an open chat with a moment picture on top: none of it may stay.
    if (window->rootView() && window->rootView()->rail())
        window->rootView()->rail()->select(RootSection::chats);
    if (!model->conversations().empty())
        model->setSelectedConversation(model->conversations().front().convID);
    // The folder is deleted when this object goes out of scope, so it is declared at function
    // level to keep the picture on disk through the lock shots.
    QTemporaryDir pictures;
    const QUrl picture = tourPhoto(QDir(pictures.path()), QStringLiteral("moment.png"), QColor(70, 130, 180),
                                   QColor(250, 200, 120));
    MomentMediaPresentation presentation;
    presentation.postID = QString(32, QLatin1Char('a'));
    presentation.media.append({picture.toString(QUrl::FullyEncoded), picture, MomentPreviewMedia::Kind::image});
    // Taken from the list entry itself, so the selection is sure to name a picture that is in the
    // list.
    presentation.selectedID = presentation.media.first().id;
    model->moments().setMomentMediaPresentation(presentation);
    shoot(QStringLiteral("25a-moment-picture-over-chat"), window);
    // Where no password can unlock (the tour has no PAM check), Ctrl+L says so and locks nothing.
    model->moments().setMomentMediaPresentation(std::nullopt);
    bool refused = false;
    LockArming arming(nullptr);
    // The coroutine gets pointers as parameters, not captures: parameters are copied into the
    // coroutine's frame, while captures would live in the lambda object, which is gone after this
    // statement. The pointers refer to locals, so the wait below has to come before the function
    // ends.
    [](LockArming* lock, AppModel* m, bool* done) -> QCoro::Task<void> {
        co_await lock->requestLock(m);
        *done = true;
    }(&arming, model, &refused);
    tourWaitUntil([&] { return refused; });
    shoot(QStringLiteral("25c-lock-refused"), window);
    shootSwitchedToDark(shoot, QStringLiteral("25d-lock-refused-dark"), window);
    model->setBanner(std::nullopt);
    // The picture was put away for the refusal, so it is opened again here; otherwise the lock
    // would have nothing on top to cover.
    model->moments().setMomentMediaPresentation(presentation);
    model->lock();
    shoot(QStringLiteral("25-lock"), window);
    shootSwitchedToDark(shoot, QStringLiteral("25b-lock-switched-to-dark"), window);
    LoginPasswordDialog dialog(QStringLiteral("解锁 Tessarin 并查看聊天记录。"));
    dialog.show();
    shoot(QStringLiteral("26-lock-password"), &dialog);
}

} // namespace tessarin
