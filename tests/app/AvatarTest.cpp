#include "Tessarin/Account/ProfileAvatarStore.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace tessarin;

TEST(AvatarTest, DefaultAvatarIsFilledWithTheNameColour)
{
    Avatar avatar(QStringLiteral("ann"), 36);
    const QImage image = avatar.grab().toImage();
    const QColor centre = image.pixelColor(3, image.height() / 2);
    const QColor expected = DesignTokens::defaultAvatarColor(QStringLiteral("ann"));
    EXPECT_NEAR(centre.red(), expected.red(), 2);
    EXPECT_NEAR(centre.green(), expected.green(), 2);
    EXPECT_NEAR(centre.blue(), expected.blue(), 2);
    EXPECT_FALSE(avatar.showsPicture());
}

TEST(AvatarTest, InitialIsTheFirstGraphemeUpperCased)
{
    EXPECT_EQ(Avatar::initial(QStringLiteral("bob")), QStringLiteral("B"));
    EXPECT_EQ(Avatar::initial(QString()), QString());
    EXPECT_EQ(Avatar::initial(QStringLiteral("e\u0301t")), QStringLiteral("E\u0301"));
    EXPECT_EQ(Avatar::initial(QString::fromUcs4(U"\U0001F600x")), QString::fromUcs4(U"\U0001F600"));
}

TEST(AvatarTest, PictureLoadsForTheCurrentUserAndReloadsOnChange)
{
    test::TempFolder folder;
    ProfileAvatarStore& store = ProfileAvatarStore::shared();
    store.setDirectory(folder.path());
    const UserID ann = UserID::random();
    const UserID bob = UserID::random();
    QImage red(8, 8, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(folder.filePath(ann.hex() + QStringLiteral("-avatar.png"))));

    Avatar avatar(QStringLiteral("ann"), 36, false, ann, std::nullopt, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return avatar.showsPicture(); }));
    EXPECT_EQ(avatar.accessibleDescription(), QStringLiteral("自定义头像"));
    // Another user without a picture: the default shows from the switch on.
    avatar.setUser(bob);
    EXPECT_FALSE(avatar.showsPicture());
    QTest::qWait(0);
    // A group never shows a picture.
    Avatar group(QStringLiteral("team"), 36, true, ann);
    EXPECT_FALSE(group.showsPicture());
    store.setDirectory(QString());
}
