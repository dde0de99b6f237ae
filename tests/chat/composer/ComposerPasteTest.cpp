/*
 * Covers how pasted content becomes attachable files. Clipboard data is first reduced to image
 * data, then to PNG bytes, and those are written to a file in a folder of its own under a scratch
 * root; cleanup later removes such folders one at a time or in a sweep. Much of the checking is
 * about what must be refused or left alone: links, unrelated files and data that is no picture.
 * File URLs on the clipboard are read separately.
 */
#include "Tessarin/Attachments/ComposerPasteboardIntake.h"
#include "Tessarin/Editor/ComposerPaste.h"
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

// Gives real encoded bytes of a small picture without touching the disk, so the decoding paths
// have valid input.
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
    // Only a name: the fixture does not create this folder, so a test can put a link in its place
    // first.
    QString root() const { return folder.filePath("scratch"); }
};

TEST(ComposerPaste, FileNameIsLocaleFree)
{
    const QDateTime when(QDate(2024, 5, 1), QTime(14, 3, 7));
    // A default QLocale copies the current default. The default is shared by the whole process, so
    // it is put back below, and the non-fatal EXPECT lets that line run even after a mismatch.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    // Arabic as used in Egypt writes numbers with its own digits, so a name built through the
    // default locale would differ. Hour, minute and second are padded: 14, 3, 7 becomes 14.03.07.
    EXPECT_EQ(ComposerPaste::pastedFileName(when, "png"), QString("截图 2024-05-01 14.03.07.png"));
    QLocale::setDefault(previous);
}

TEST_F(PasteFixture, EachPasteGetsItsOwnPrivateFolder)
{
    // One shared time gives both files the same name, so only their separate folders keep the
    // second paste from overwriting the first.
    const QDateTime now = QDateTime::currentDateTime();
    const auto a = ComposerPaste::makePastedFileURL("one", "png", root(), now);
    const auto b = ComposerPaste::makePastedFileURL("two", "png", root(), now);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->fileName(), b->fileName());
    EXPECT_NE(QFileInfo(a->toLocalFile()).path(), QFileInfo(b->toLocalFile()).path());
    EXPECT_TRUE(QFileInfo(QFileInfo(a->toLocalFile()).path()).fileName().startsWith("tessarin-pasted-"));
    // In Qt's permission flags the mask 0x0077 covers the group and other bits, so nobody but the
    // owner may read, write or enter the root.
    EXPECT_EQ(QFile::permissions(root()) & 0x0077, 0);
    EXPECT_EQ(contents(*b), "two");
}

TEST_F(PasteFixture, RootThatIsALinkIsRefused)
{
    QDir(folder.path()).mkdir("elsewhere");
    QFile::link(folder.filePath("elsewhere"), root());
    EXPECT_FALSE(ComposerPaste::makePastedFileURL("x", "png", root()));
    // A refusal must also come before anything is written through the link.
    EXPECT_TRUE(QDir(folder.filePath("elsewhere")).isEmpty());
}

// What a pasted or dropped picture is written as: PNG data as it is, anything else made PNG.
TEST(ComposerPaste, PicturesBecomePNG)
{
    const QByteArray png = encoded("png");
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    ComposerPaste::ImageData asPNG, asTIFF, asImage, notTIFF, empty, emptyPNG;
    asPNG.png = png;
    asTIFF.tiff = encoded("tiff");
    asImage.image = image;
    notTIFF.tiff = QByteArray("not an image");
    emptyPNG.png = QByteArray();
    // Existing PNG data comes back byte for byte; the two conversions below are checked only by
    // the signature that opens a PNG file.
    EXPECT_EQ(ComposerPaste::pngData(asPNG), png);
    for (const auto* converted : {&asTIFF, &asImage}) {
        const auto data = ComposerPaste::pngData(*converted);
        ASSERT_TRUE(data);
        EXPECT_TRUE(data->startsWith("\x89PNG"));
    }
    EXPECT_FALSE(ComposerPaste::pngData(notTIFF));
    EXPECT_FALSE(ComposerPaste::pngData(empty));
    EXPECT_FALSE(ComposerPaste::pngData(emptyPNG));
}

// The pasteboard's PNG entry wins, even an empty one (which gives no file, without trying TIFF).
TEST(ComposerPaste, PasteboardPrefersPNGOverTIFF)
{
    QMimeData both;
    both.setData("image/png", "png bytes");
    both.setData("image/tiff", encoded("tiff"));
    const auto image = ComposerPaste::takeImageData(&both);
    ASSERT_TRUE(image);
    // These bytes are no real picture, which shows that PNG data is passed on without being
    // decoded.
    EXPECT_EQ(ComposerPaste::pngData(*image), QByteArray("png bytes"));

    QMimeData emptyPNG;
    emptyPNG.setData("image/png", {});
    emptyPNG.setData("image/tiff", encoded("tiff"));
    const auto none = ComposerPaste::takeImageData(&emptyPNG);
    // The two stages differ here: an empty PNG entry still counts as image data, and only the
    // conversion gives nothing. With plain text, the first stage already finds no image.
    ASSERT_TRUE(none);
    EXPECT_FALSE(ComposerPaste::pngData(*none));

    QMimeData text;
    text.setText("hello");
    EXPECT_FALSE(ComposerPaste::takeImageData(&text));
}

TEST_F(PasteFixture, RemovesOnlyItsOwnFolders)
{
    const auto pasted = ComposerPaste::makePastedFileURL("x", "png", root());
    ASSERT_TRUE(pasted);
    const QString pastedFolder = QFileInfo(pasted->toLocalFile()).path();

    QDir(folder.path()).mkpath("docs/tessarin-pasted-X");
    QFile(folder.filePath("docs/tessarin-pasted-X/a.png")).open(QIODevice::WriteOnly);
    QFile(folder.filePath("docs/b.png")).open(QIODevice::WriteOnly);
    // Needs the root to exist, which the paste above has seen to.
    QDir(root()).mkdir("tessarin-pasted-real");
    QFile::link(folder.filePath("docs"), root() + "/tessarin-pasted-link");

    // Each path fails in a different way: the right folder name outside the root, a file with no
    // such folder, the root itself, and a folder in the root with the right prefix that is really
    // a link to docs.
    for (const QString& other : {folder.filePath("docs/tessarin-pasted-X/a.png"), folder.filePath("docs/b.png"),
                                 root(), root() + "/tessarin-pasted-link/b.png"})
        ComposerPaste::removePastedFile(QUrl::fromLocalFile(other), root());
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("docs/tessarin-pasted-X/a.png")));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("docs/b.png")));
    EXPECT_TRUE(QFileInfo::exists(pastedFolder));

    // Removing the file takes its whole folder with it, not just the picture.
    ComposerPaste::removePastedFile(*pasted, root());
    EXPECT_FALSE(QFileInfo::exists(pastedFolder));

    // The sweep clears folders by prefix, but must not follow the link, or docs/b.png would be
    // lost.
    ComposerPaste::sweep(root());
    EXPECT_FALSE(QFileInfo::exists(root() + "/tessarin-pasted-real"));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("docs/b.png")));
}

TEST_F(PasteFixture, PasteboardFilesInOrderWithoutLinksOrFolders)
{
    // The folder has to exist on disk to be recognised as one and left out. The files under /a are
    // kept by their URL alone, and the picture data set alongside adds no entry.
    QDir(folder.path()).mkdir("photos");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/a/one.txt"), QUrl("https://example.com/"),
                   QUrl::fromLocalFile(folder.filePath("photos")), QUrl::fromLocalFile("/a/two.png")});
    files.setData("image/png", encoded("png"));
    EXPECT_EQ(ComposerPasteboardIntake::fileURLs(&files),
              (QList<QUrl>{QUrl::fromLocalFile("/a/one.txt"), QUrl::fromLocalFile("/a/two.png")}));
    EXPECT_TRUE(ComposerPasteboardIntake::hasLocalURLs(&files));

    QMimeData link;
    link.setUrls({QUrl("https://example.com/")});
    EXPECT_TRUE(ComposerPasteboardIntake::fileURLs(&link).isEmpty());
    EXPECT_FALSE(ComposerPasteboardIntake::hasLocalURLs(&link));
}

} // namespace
