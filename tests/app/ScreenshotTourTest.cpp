#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>

TEST(ScreenshotTourTest, WritesEveryScreenAndNoneIsBlank)
{
    tessarin::test::TempFolder folder;
    QProcess tour;
    tour.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tour.start(QStringLiteral(TESSARIN_SCREENSHOT_TOUR), {folder.path()});
    // The whole tour takes minutes on a loaded machine: wait for its end, however long it takes
    // (a tour that hangs is stopped by the test run's own time-out).
    ASSERT_TRUE(tour.waitForFinished(-1));
    EXPECT_EQ(tour.exitCode(), 0);
    const QStringList pngs = QDir(folder.path()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    const std::initializer_list<const char*> expected{
        "01-onboarding.png", "01b-onboarding-filled.png", "01c-onboarding-error.png", "01d-onboarding-busy.png",
        "02-connection-notice.png", "03-ready-chats.png", "04-ready-chats-open.png", "04m-minimum-window.png",
        "05-ready-contacts.png", "06-ready-favorites.png", "07-ready-discover.png", "08-banner-warning.png",
        "09-banner-danger.png", "09-banner-success.png", "10-devices-popover.png", "11-compact-list.png", "12-compact-conversation.png",
        "13-version-gate.png", "14-device-removed.png", "14-device-removed-confirm.png", "15-dark-chats.png", "16-dark-chats-open.png",
        "20-relogin.png", "21-qr-code.png", "22-safety-unverified.png", "23-safety-verified.png", "24-safety-changed.png",
        "25-lock.png", "25a-moment-picture-over-chat.png", "26-lock-password.png"};
    // Later screens add their own pictures; the shell's must all be there.
    for (const char* name : expected)
        EXPECT_TRUE(pngs.contains(QString::fromLatin1(name))) << name;
    for (const QString& name : pngs) {
        const QImage image(QDir(folder.path()).filePath(name));
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        const QRgb first = image.pixel(0, 0);
        bool varied = false;
        for (int y = 0; y < image.height() && !varied; y += 3)
            for (int x = 0; x < image.width() && !varied; x += 3)
                varied = image.pixel(x, y) != first;
        EXPECT_TRUE(varied) << name.toStdString() << " is blank";
    }
}
