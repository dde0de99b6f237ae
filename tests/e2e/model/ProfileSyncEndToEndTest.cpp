// The account's settings and avatar between two devices of one account, through the models.

#include "TessarinKit/Vault/AttachmentVault.h"
#include "tests/e2e/model/ModelInstallation.h"
#include "tools/testserver/TestServer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

namespace tessarin::test {
namespace {

// A single flat colour, because PNG keeps pixels exactly: whichever pixel the receiving device
// reads back must equal the one painted here.
QByteArray avatarPNG()
{
    QImage image(512, 512, QImage::Format_RGB32);
    image.fill(QColor(7, 193, 96));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device open for writing; the encoded picture lands in `bytes` through
    // the buffer.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class ProfileSyncEndToEndTest : public ::testing::Test {
protected:
    ProfileSyncEndToEndTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }
    testserver::TestServer server;
};

TEST_F(ProfileSyncEndToEndTest, SettingsAndAvatarReachTheSecondDevice)
{
    // Desktop registers first, since addAsSecondDevice takes the account's identity and API from
    // its running model.
    ModelInstallation desktop, laptop;
    desktop.registerAccount(server.baseUrl(), QStringLiteral("ann"));
    laptop.addAsSecondDevice(desktop, server.baseUrl());

    ModelPreferences changed = desktop.preferences->values();
    changed.translationLanguage = QStringLiteral("ja");
    changed.transcribeVoiceMessages = true;
    changed.notificationBadge = !changed.notificationBadge; // stays on this device
    desktop.preferences->setValues(changed);
    ASSERT_TRUE(waitUntil([&] { return laptop.preferences->values().translationLanguage == QStringLiteral("ja"); },
                          30000));
    // Checked without a wait of its own, so it must have arrived together with the language.
    EXPECT_TRUE(laptop.preferences->values().transcribeVoiceMessages);
    EXPECT_EQ(laptop.preferences->values().notificationBadge, ModelPreferences{}.notificationBadge);

    // And back: a change on the laptop reaches the desktop, which still has its own.
    ModelPreferences fromLaptop = laptop.preferences->values();
    // Starts from the laptop's synced values, so the language sent back is still "ja" and the
    // desktop must not lose it.
    fromLaptop.momentsReminders = !fromLaptop.momentsReminders;
    laptop.preferences->setValues(fromLaptop);
    ASSERT_TRUE(waitUntil([&] { return desktop.preferences->values().momentsReminders == fromLaptop.momentsReminders; },
                          30000));
    EXPECT_EQ(desktop.preferences->values().translationLanguage, QStringLiteral("ja"));

    // Both devices belong to one user, so the desktop's ID names the file in the laptop's vault.
    const QString avatarFile =
        QDir(laptop.model->vault().root()).filePath(QStringLiteral("profiles/%1-avatar.png").arg(desktop.id().hex()));
    // Read before the upload, as the check below is for growth and not for a fixed number.
    const int revision = laptop.model->profileAssetRevision();
    ASSERT_TRUE(runTask(desktop.model->updateAvatar(avatarPNG())));
    // Waits for the file as well as the dropped cache entry, because the checks that follow decode
    // the file.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(avatarFile) && laptop.avatars->invalidated.contains(desktop.id()); },
                          30000));
    EXPECT_GT(laptop.model->profileAssetRevision(), revision);
    const QImage received(avatarFile);
    ASSERT_FALSE(received.isNull());
    EXPECT_EQ(received.size(), QSize(512, 512));
    EXPECT_EQ(received.pixelColor(256, 256), QColor(7, 193, 96));
}

} // namespace
} // namespace tessarin::test
