/*
 * Writes pictures below a scratch folder and checks where they land, who may read them and what
 * removal and sweeping take away. A write returns the URL of a file in a new folder of its own
 * below the root, and removal takes that URL together with the same root. Around these real
 * folders the tests plant look-alikes and links, and check that the files in them survive. The
 * last test covers the failure value a capture can end with.
 */
#include "Tessarin/Screenshots/Results/ScreenshotCaptureResult.h"
#include "Tessarin/Screenshots/Results/TemporaryScreenshotFolder.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QUuid>
#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

// root() only names a path and creates nothing. The first write makes the folder, so tests that
// plant files inside it write a picture first and plant afterwards.
class TemporaryScreenshotFolderTest : public ::testing::Test {
protected:
    QString root() const { return scratch.filePath(QStringLiteral("screenshots")); }
    static QImage picture(QSize size = {64, 40})
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(QColor(20, 120, 200));
        return image;
    }
    // A folder named like ours with one file, somewhere it does not belong.
    QString plant(const QString& relative)
    {
        // The last part of `relative` is the folder, and the file in it has the same name as a
        // real screenshot. A planted entry thus differs from a real one only by its folder's name
        // or place.
        const QString folder = scratch.filePath(relative);
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QStringLiteral("截图.png")));
        file.open(QIODevice::WriteOnly);
        file.write("keep");
        return file.fileName();
    }

    TempFolder scratch;
};

TEST_F(TemporaryScreenshotFolderTest, EachPictureGetsItsOwnPrivateFolder)
{
    // Larger than the default picture, so that the size read back below shows the picture was not
    // scaled down.
    const auto first = TemporaryScreenshotFolder::write(picture({300, 200}), root());
    const auto second = TemporaryScreenshotFolder::write(picture(), root());
    ASSERT_TRUE(first && second);
    const QFileInfo file(first->toLocalFile());
    EXPECT_EQ(file.fileName(), QStringLiteral("截图.png"));
    // path() of the file is its folder, so `folder` describes the screenshot folder and
    // folder.path() the root.
    const QFileInfo folder(file.path());
    EXPECT_EQ(folder.path(), QFileInfo(root()).absoluteFilePath());
    const QString name = folder.fileName();
    ASSERT_TRUE(name.startsWith(QStringLiteral("tessarin-screenshot-")));
    // The prefix has 20 characters and the rest 36: 32 hex digits and 4 dashes, without braces.
    const QString uuid = name.mid(int(qstrlen(TemporaryScreenshotFolder::folderPrefix)));
    EXPECT_EQ(uuid.size(), 36);
    EXPECT_EQ(uuid, uuid.toUpper());
    EXPECT_FALSE(QUuid::fromString(uuid).isNull());
    // Qt reports rights for the owner (0x7000), the current user (0x0700), the group (0x0070) and
    // others (0x0007). The mask leaves out the current user's, which depend on who runs the test.
    // The folder must come to 0x7000 and the file to 0x6000.
    EXPECT_EQ(QFile::permissions(folder.filePath()) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(QFile::permissions(file.filePath()) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QFile::permissions(root()) & 0x0077, 0);
    // The full picture, as a PNG.
    QImageReader reader(file.filePath());
    EXPECT_EQ(reader.format(), "png");
    EXPECT_EQ(reader.size(), QSize(300, 200));
    EXPECT_NE(QFileInfo(second->toLocalFile()).path(), folder.filePath());

    // Removing one leaves the other.
    removeTemporaryScreenshot(*first, root());
    // The URL names the file, but the folder around it has to go as well.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath()));
    EXPECT_TRUE(QFileInfo::exists(second->toLocalFile()));

    // A null image gives an empty result and no URL.
    EXPECT_FALSE(TemporaryScreenshotFolder::write(QImage(), root()));
}

TEST_F(TemporaryScreenshotFolderTest, RemovalTouchesOnlyFoldersItMakes)
{
    const auto made = TemporaryScreenshotFolder::write(picture(), root());
    ASSERT_TRUE(made);
    const QString madeFolder = QFileInfo(made->toLocalFile()).path();
    const QString madeName = QFileInfo(madeFolder).fileName();
    // Bears the very name of the real folder, so a check of the name alone would let it be
    // deleted.
    const QString outside = plant(QStringLiteral("elsewhere/") + madeName);
    const QString nested = plant(QStringLiteral("screenshots/sub/tessarin-screenshot-0"));
    const QString otherName = plant(QStringLiteral("screenshots/tessarin-pasted-1"));
    const QString target = plant(QStringLiteral("target"));
    // Has the right prefix and sits directly in the root, but it is a link: deleting through it
    // would reach the files in `target`. The first argument is what the link points to, the second
    // the link itself.
    QFile::link(QFileInfo(target).path(), QDir(root()).filePath(QStringLiteral("tessarin-screenshot-link")));
    // The root reached through a link: the folder is inside it, but not as a real child.
    QFile::link(madeFolder, scratch.filePath(QStringLiteral("screenshots/sub/tessarin-screenshot-alias")));

    struct Case {
        const char* what;
        QUrl url;
    };
    // Each entry breaks one condition for removal, such as the place, the prefix or being a real
    // folder. The path with ".." starts in the real folder, climbs past the root to the scratch
    // folder and ends at `outside`.
    const std::vector<Case> refused{
        {"a folder of that name outside the root", QUrl::fromLocalFile(outside)},
        {"a folder of that prefix nested deeper", QUrl::fromLocalFile(nested)},
        {"a folder of another prefix in the root", QUrl::fromLocalFile(otherName)},
        {"a link named like a screenshot folder", QUrl::fromLocalFile(root() + QStringLiteral("/tessarin-screenshot-link/截图.png"))},
        {"a link deeper down to a real screenshot folder",
         QUrl::fromLocalFile(root() + QStringLiteral("/sub/tessarin-screenshot-alias/截图.png"))},
        {"the root itself", QUrl::fromLocalFile(root())},
        {"a path leaving the folder with ..", QUrl::fromLocalFile(madeFolder + QStringLiteral("/../../elsewhere/") + madeName + QStringLiteral("/截图.png"))},
        {"a URL that is not a file", QUrl(QStringLiteral("https://example.com/tessarin-screenshot-x/a.png"))},
        {"an empty URL", QUrl()},
    };
    // All planted files are checked after each refusal, so the trace names the URL that did the
    // damage. The real screenshot is among them because the alias points to it.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        removeTemporaryScreenshot(c.url, root());
        EXPECT_TRUE(QFileInfo::exists(outside));
        EXPECT_TRUE(QFileInfo::exists(nested));
        EXPECT_TRUE(QFileInfo::exists(otherName));
        EXPECT_TRUE(QFileInfo::exists(target));
        EXPECT_TRUE(QFileInfo::exists(made->toLocalFile()));
    }
    // Redundant parts that resolve into the folder are still ours.
    removeTemporaryScreenshot(QUrl::fromLocalFile(root() + QStringLiteral("/./sub/../") + madeName + QStringLiteral("/截图.png")), root());
    // "/./sub/../" cancels out, so the path comes to the root followed by the real folder's name
    // and the removal goes ahead.
    EXPECT_FALSE(QFileInfo::exists(madeFolder));
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(TemporaryScreenshotFolderTest, SweepClearsLeftoversOnly)
{
    const auto left = TemporaryScreenshotFolder::write(picture(), root());
    ASSERT_TRUE(left);
    // Has no screenshot prefix, so the sweep must pass it over although it lies in the root.
    const QString other = plant(QStringLiteral("screenshots/notes"));
    const QString target = plant(QStringLiteral("target"));
    QFile::link(QFileInfo(target).path(), QDir(root()).filePath(QStringLiteral("tessarin-screenshot-link")));
    TemporaryScreenshotFolder::sweep(root());
    EXPECT_FALSE(QFileInfo::exists(left->toLocalFile()));
    EXPECT_TRUE(QFileInfo::exists(other));
    // The link carries the prefix, yet the sweep must not follow it into the folder behind.
    EXPECT_TRUE(QFileInfo::exists(target));
}

TEST_F(TemporaryScreenshotFolderTest, RootThatIsNotPrivateIsRefused)
{
    // A link planted where the root belongs is never written into.
    QDir().mkpath(scratch.filePath(QStringLiteral("planted")));
    // Asserted, because without the link write() would simply find no root and create one, which
    // is not the case under test.
    ASSERT_TRUE(QFile::link(scratch.filePath(QStringLiteral("planted")), root()));
    EXPECT_FALSE(TemporaryScreenshotFolder::write(picture(), root()));
    // Refusing is not enough: nothing may have been written through the link before the refusal
    // either.
    EXPECT_TRUE(QDir(scratch.filePath(QStringLiteral("planted"))).isEmpty());
}

TEST(ScreenshotCaptureFailure, DescribesItselfWithItsMessage)
{
    const ScreenshotCaptureFailure busy(ScreenshotCaptureFailure::Kind::busy, QStringLiteral("已有截图正在进行"));
    EXPECT_EQ(busy.errorDescription(), QStringLiteral("已有截图正在进行"));
    // what() returns a C string, so it is compared by content and not by address.
    EXPECT_STREQ(busy.what(), "已有截图正在进行");
    const ScreenshotCaptureResult failed{ScreenshotCaptureResult::Failed{busy}};
    EXPECT_NE(failed, ScreenshotCaptureResult{ScreenshotCaptureResult::Cancelled{}});
}

} // namespace
} // namespace tessarin::test
