/*
 * Opens a new device-link sheet for each row of a table of stages and passes it to the shot
 * callback under the row's name. The stages are built directly from fixed codes, links and texts,
 * so no second device takes part, and a still camera feeds the scanner. A row can also paste a
 * link before its shot, or ask for a second shot in dark afterwards. Each sheet is destroyed
 * before the next one opens, so nothing carries over between rows.
 */
#include "tools/screenshot-tour/AccountLinkTour.h"

#include "Tessarin/Account/LinkDeviceSheet.h"
#include "Tessarin/Account/QRScanner.h"
#include "Tessarin/Platform/Camera/CameraFrameSource.h"

#include <QLineEdit>
#include <QPainter>

namespace tessarin {
namespace {

// A camera that runs and shows one dim picture of a desk.
class StillCamera final : public CameraFrameSource {
public:
    // Emits started and a single frame before it returns, so receivers must be connected before
    // the call; there is no later frame to catch.
    void start() override
    {
        Q_EMIT started();
        QImage frame(640, 360, QImage::Format_RGB32);
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), QColor(58, 62, 66));
        painter.fillRect(QRect(220, 70, 200, 220), QColor(92, 96, 100));
        // Painting has to end before the image is handed to receivers, which may copy or keep it.
        painter.end();
        Q_EMIT frameArrived(frame);
    }
    // start() leaves no timer or thread running, so there is nothing to end.
    void stop() override {}
};

} // namespace

void shootLinkSheetStages(const TourShot& shoot)
{
    using Stage = LinkDeviceStage;
    const QString code = QStringLiteral("482915");
    const QString link = QStringLiteral(
        "tessarin-link:1:0f3a9c5e7b1d2f4a6c8e0a2b4d6f8a1c:5e7b1d2f4a6c8e0a2b4d6f8a1c0f3a9c:AAAA:1767225600000:BBBB");
    const struct {
        const char* name;
        Stage stage;
        std::optional<Proto::Platform> target;
        bool pasted;
        // Defaults to false, so rows without a dark shot leave it out.
        bool switched = false;
    } shots[] = {
        {"link-00-choose-role", Stage::chooseRole(), std::nullopt, false},
        {"link-01-qr-waiting", Stage::showingQR(QString(), QStringLiteral("电脑")), std::nullopt, false},
        {"link-02-qr", Stage::showingQR(link, QStringLiteral("电脑")), std::nullopt, false, true},
        {"link-03-scanning", Stage::scanning(), std::nullopt, false},
        {"link-04-scanning-pasted", Stage::scanning(), std::nullopt, true},
        {"link-05-confirm-new-device", Stage::confirmingAsNewDevice(code), std::nullopt, false},
        {"link-06-confirm-authorizer", Stage::confirmingAsAuthorizer(code, QStringLiteral("新设备 0f3a9c5e")), std::nullopt, false},
        {"link-07-confirm-authorizer-chosen", Stage::confirmingAsAuthorizer(code, QStringLiteral("新设备 0f3a9c5e")),
         Proto::Platform::macOS, false, true},
        {"link-08-waiting-peer", Stage::waitingForPeerConfirmation(code), std::nullopt, false},
        {"link-09-sending", Stage::transferring(0.6, QStringLiteral("正在上传…"), code), std::nullopt, false},
        {"link-10-importing", Stage::transferring(0.35, QStringLiteral("已导入 1200 条…"), std::nullopt), std::nullopt, false},
        {"link-11-done", Stage::done(1280), std::nullopt, false},
        {"link-12-sent", Stage::sent(1280), std::nullopt, false},
        {"link-13-sent-account-only", Stage::sent(0), std::nullopt, false},
        {"link-14-failed", Stage::failed(QStringLiteral("这个二维码已经用过，请在新设备上重新生成")), std::nullopt, false, true},
    };
    for (const auto& shot : shots) {
        // The factory builds a new scanner with its own camera at every call, and the function
        // given with it returns a constant 0.0, so the picture does not depend on real time.
        LinkDeviceSheet sheet(shot.stage, shot.target, {}, [] {
            return new QRScanner(std::make_unique<StillCamera>(), [] { return 0.0; });
        });
        sheet.show();
        if (shot.pasted) {
            // The text goes into the field for the picture, and the same link is then submitted by
            // a direct call, as a user's paste would be.
            sheet.pasteField()->setText(link);
            sheet.submitPastedLink(link);
        }
        shoot(QString::fromLatin1(shot.name), &sheet);
        if (shot.switched)
            shootSwitchedToDark(shoot, QString::fromLatin1(shot.name) + QStringLiteral("-switched-to-dark"), &sheet);
    }
}

} // namespace tessarin
