#include "Tessarin/Chat/Composer/ComposerPaste.h"
#include "Tessarin/Chat/Composer/ComposerPasteboardIntake.h"
#include "tests/support/TempFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

QByteArray encoded(const char* format)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(image);
    return bytes;
}

QByteArray contents(const QUrl& url)
{
    QFile file(url.toLocalFile());
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

struct PasteFixture : ::testing::Test {
    test::TempFolder folder;
    QString root() const { return folder.filePath("scratch"); }
};

TEST(ComposerPaste, FileNameIsLocaleFree)
{
    const QDateTime when(QDate(2024, 5, 1), QTime(14, 3, 7));
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    EXPECT_EQ(ComposerPaste::pastedFileName(when, "png"), QString("截图 2024-05-01 14.03.07.png"));
    QLocale::setDefault(previous);
}

TEST_F(PasteFixture, EachPasteGetsItsOwnPrivateFolder)
{
    const QDateTime now = QDateTime::currentDateTime();
    const auto a = ComposerPaste::makePastedFileURL("one", "png", root(), now);
    const auto b = ComposerPaste::makePastedFileURL("two", "png", root(), now);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->fileName(), b->fileName());
    EXPECT_NE(QFileInfo(a->toLocalFile()).path(), QFileInfo(b->toLocalFile()).path());
    EXPECT_TRUE(QFileInfo(QFileInfo(a->toLocalFile()).path()).fileName().startsWith("tessarin-pasted-"));
    EXPECT_EQ(QFile::permissions(root()) & 0x0077, 0);
    EXPECT_EQ(contents(*b), "two");
}

TEST_F(PasteFixture, RootThatIsALinkIsRefused)
{
    QDir(folder.path()).mkdir("elsewhere");
    QFile::link(folder.filePath("elsewhere"), root());
    EXPECT_FALSE(ComposerPaste::makePastedFileURL("x", "png", root()));
    EXPECT_TRUE(QDir(folder.filePath("elsewhere")).isEmpty());
}

TEST_F(PasteFixture, ImagesBecomePNG)
{
    const QByteArray png = encoded("png");
    const auto same = ComposerPaste::writePastedImage(png, "image/png", root());
    ASSERT_TRUE(same);
    EXPECT_EQ(contents(*same), png);
    for (const char* format : {"jpeg", "tiff"}) {
        const auto converted = ComposerPaste::writePastedImage(encoded(format), QString("image/") + format, root());
        ASSERT_TRUE(converted) << format;
        EXPECT_TRUE(contents(*converted).startsWith("\x89PNG")) << format;
    }
    EXPECT_FALSE(ComposerPaste::writePastedImage("not an image", "image/jpeg", root()));
    EXPECT_FALSE(ComposerPaste::writePastedImage({}, "image/png", root()));
}

TEST_F(PasteFixture, PasteboardPrefersPNGOverTIFF)
{
    QMimeData both;
    both.setData("image/png", "png bytes");
    both.setData("image/tiff", encoded("tiff"));
    const auto file = ComposerPaste::writePastedData(&both, root());
    ASSERT_TRUE(file);
    EXPECT_EQ(contents(*file), "png bytes");

    QMimeData emptyPNG;
    emptyPNG.setData("image/png", {});
    emptyPNG.setData("image/tiff", encoded("tiff"));
    EXPECT_FALSE(ComposerPaste::writePastedData(&emptyPNG, root()));
}

TEST_F(PasteFixture, RemovesOnlyItsOwnFolders)
{
    const auto pasted = ComposerPaste::makePastedFileURL("x", "png", root());
    ASSERT_TRUE(pasted);
    const QString pastedFolder = QFileInfo(pasted->toLocalFile()).path();

    QDir(folder.path()).mkpath("docs/tessarin-pasted-X");
    QFile(folder.filePath("docs/tessarin-pasted-X/a.png")).open(QIODevice::WriteOnly);
    QFile(folder.filePath("docs/b.png")).open(QIODevice::WriteOnly);
    QDir(root()).mkdir("tessarin-pasted-real");
    QFile::link(folder.filePath("docs"), root() + "/tessarin-pasted-link");

    for (const QString& other : {folder.filePath("docs/tessarin-pasted-X/a.png"), folder.filePath("docs/b.png"),
                                 root(), root() + "/tessarin-pasted-link/b.png"})
        ComposerPaste::removePastedFile(QUrl::fromLocalFile(other), root());
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("docs/tessarin-pasted-X/a.png")));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("docs/b.png")));
    EXPECT_TRUE(QFileInfo::exists(pastedFolder));

    ComposerPaste::removePastedFile(*pasted, root());
    EXPECT_FALSE(QFileInfo::exists(pastedFolder));

    ComposerPaste::sweep(root());
    EXPECT_FALSE(QFileInfo::exists(root() + "/tessarin-pasted-real"));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("docs/b.png")));
}

TEST_F(PasteFixture, PasteboardIntakeOrder)
{
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/a/one.txt"), QUrl("https://example.com/"), QUrl::fromLocalFile("/a/two.png")});
    files.setData("image/png", encoded("png"));
    EXPECT_EQ(ComposerPasteboardIntake::readFiles(&files, root()),
              (QList<QUrl>{QUrl::fromLocalFile("/a/one.txt"), QUrl::fromLocalFile("/a/two.png")}));
    EXPECT_FALSE(QFileInfo::exists(root()));

    QMimeData link;
    link.setUrls({QUrl("https://example.com/")});
    EXPECT_FALSE(ComposerPasteboardIntake::readFiles(&link, root()));

    QMimeData text;
    text.setText("hello");
    EXPECT_FALSE(ComposerPasteboardIntake::readFiles(&text, root()));

    QMimeData tiff;
    tiff.setData("image/tiff", encoded("tiff"));
    const auto made = ComposerPasteboardIntake::readFiles(&tiff, root());
    ASSERT_TRUE(made);
    ASSERT_EQ(made->size(), 1);
    EXPECT_TRUE(made->first().fileName().endsWith(".png"));
}

} // namespace
