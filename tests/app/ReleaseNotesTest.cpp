/*
 * Checks how stored release notes are matched to the running build, and how free-form note text
 * becomes uniform "- " lines. The pending-notes steps share one settings entry, so their order
 * matters.
 */
#include "Tessarin/Services/DirectReleaseNotes.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QSettings>

using namespace tessarin;

TEST(ReleaseNotesTest, PendingNotesBelongToTheirBuild)
{
    // Declared before the settings, so the folder outlives them and their final write on
    // destruction.
    test::TempFolder folder;
    QSettings settings(folder.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    const DirectReleaseNotes notes{QStringLiteral("1.2"), QStringLiteral("18"), QStringLiteral("- 修复")};
    const auto store = [&] { settings.setValue(DirectReleaseNotes::defaultsKey, notes.toJson()); };
    store();
    EXPECT_EQ(DirectReleaseNotes::pending(settings, QStringLiteral("18")), notes);
    EXPECT_TRUE(settings.contains(DirectReleaseNotes::defaultsKey));
    // Builds compare as numbers: 9 is below 18, though as text "9" would sort after "18". Notes
    // for a later build stay stored.
    EXPECT_EQ(DirectReleaseNotes::pending(settings, QStringLiteral("9")), std::nullopt);
    EXPECT_TRUE(settings.contains(DirectReleaseNotes::defaultsKey));
    EXPECT_EQ(DirectReleaseNotes::pending(settings, QStringLiteral("0")), std::nullopt);
    EXPECT_EQ(DirectReleaseNotes::pending(settings, std::nullopt), std::nullopt);
    // Once build 19 has passed 18, the entry is gone.
    EXPECT_EQ(DirectReleaseNotes::pending(settings, QStringLiteral("19")), std::nullopt);
    EXPECT_FALSE(settings.contains(DirectReleaseNotes::defaultsKey));
    // The build matches, but an object without the notes text yields nothing and stays stored.
    settings.setValue(DirectReleaseNotes::defaultsKey, QByteArray("{\"version\":\"1\",\"build\":\"18\"}"));
    EXPECT_EQ(DirectReleaseNotes::pending(settings, QStringLiteral("18")), std::nullopt);
    EXPECT_TRUE(settings.contains(DirectReleaseNotes::defaultsKey));
}

TEST(ReleaseNotesTest, BulletLines)
{
    EXPECT_EQ(DirectReleaseNotes::bulletLine(QStringLiteral("• 新功能")), QStringLiteral("- 新功能"));
    // The whole leading run of markers and spaces collapses into one "- ".
    EXPECT_EQ(DirectReleaseNotes::bulletLine(QStringLiteral("·  --• 多个标记")), QStringLiteral("- 多个标记"));
    EXPECT_EQ(DirectReleaseNotes::bulletLine(QStringLiteral("a-b")), QStringLiteral("- a-b"));
    EXPECT_EQ(DirectReleaseNotes::bulletLine(QStringLiteral("* 星号")), QStringLiteral("- * 星号"));
    EXPECT_EQ(DirectReleaseNotes::bulletLine(QStringLiteral(" - • ")), std::nullopt);
    // CRLF leaves no stray carriage return, and the blank line gives no bullet.
    EXPECT_EQ(DirectReleaseNotes::bulletLines(QStringLiteral("一\r\n二\n\n三")),
              (QStringList{QStringLiteral("- 一"), QStringLiteral("- 二"), QStringLiteral("- 三")}));
}
