/*
 * Checks the private draft folders that hold pictures and videos chosen for a moment. Importing
 * copies a source file into the draft's own directory, and removing or preparing accepts just what
 * lies in that directory. Failures are thrown as errors with a kind, which a helper turns into a
 * value to compare. After refused imports the directory is counted again, because a failed attempt
 * must leave no partial copy behind.
 */
#include "TessarinKit/Moments/MomentImageImport.h"
#include "TessarinKit/Moments/MomentVideoImport.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

struct MomentDraftImportTest : ::testing::Test {
    test::TempFolder folder;

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
    // The content is PNG whatever extension the name has, so the names tested below need not match
    // the format.
    QString picture(const QString& name)
    {
        const QString path = folder.filePath(name);
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    static QStringList entries(const QString& dir) { return QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }
};

// Import has to be named at the call, since it cannot be deduced. No error gives an empty result;
// an exception of another type passes through and fails the test.
template <typename Import>
std::optional<typename Import::ImportError::Kind> failure(const std::function<void()>& work)
{
    try {
        work();
        return std::nullopt;
    } catch (const typename Import::ImportError& error) {
        return error.kind();
    }
}

TEST_F(MomentDraftImportTest, ImagesAreCopiedPrivatelyAndMustDecode)
{
    using Kind = MomentImageImport::ImportError::Kind;
    MomentImageImport draft(folder.filePath(QStringLiteral("drafts")));
    // Qt keeps permissions as one hex digit each for owner, user, group and others, so 0x0077
    // covers group and others, who must have no access.
    EXPECT_EQ(QFileInfo(draft.directory()).permissions() & 0x0077, 0);
    const struct {
        const char* name;
        const char* extension;
    } names[] = {{"a.JPG", "jpg"}, {"noextension", "image"}, {"a.abcdefghijk", "image"}, {"a.tar-gz", "image"},
                 {"a.abcdefghij", "abcdefghij"}};
    // The extension is lower-cased and kept up to ten characters: abcdefghij stays, while the
    // eleven-character one, the one with a hyphen and a missing one become "image".
    for (const auto& n : names) {
        const QString source = picture(QString::fromLatin1(n.name));
        const QString copy = draft.importImage(source);
        EXPECT_EQ(QFileInfo(copy).suffix(), QString::fromLatin1(n.extension)) << n.name;
        EXPECT_EQ(QFileInfo(copy).absolutePath(), QDir(draft.directory()).absolutePath());
        // Read and write for the user, nothing for group and others.
        EXPECT_EQ(int(QFileInfo(copy).permissions() & 0x0777), 0x0600);
        QFile a(source), b(copy);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll());
    }
    EXPECT_EQ(entries(draft.directory()).size(), 5);

    EXPECT_EQ(failure<MomentImageImport>([&] { draft.importImage(file(QStringLiteral("empty.png"), {})); }),
              Kind::invalidImage);
    EXPECT_EQ(failure<MomentImageImport>([&] { draft.importImage(file(QStringLiteral("text.png"), "not a picture")); }),
              Kind::invalidImage);
    // A directory exists but is not a file, so it gets the same kind as a missing path.
    EXPECT_EQ(failure<MomentImageImport>([&] { draft.importImage(folder.path()); }), Kind::notAFile);
    EXPECT_EQ(failure<MomentImageImport>([&] { draft.importImage(folder.filePath(QStringLiteral("missing.png"))); }),
              Kind::notAFile);
    // None of the four refusals added an entry.
    EXPECT_EQ(entries(draft.directory()).size(), 5);

    // Two drafts under the same parent get separate directories, so one cannot remove the other's
    // copies.
    MomentImageImport other(folder.filePath(QStringLiteral("drafts")));
    const QString copy = draft.directory() + QLatin1Char('/') + entries(draft.directory()).front();
    EXPECT_EQ(failure<MomentImageImport>([&] { other.remove(copy); }), Kind::outsideDraft);
    EXPECT_EQ(failure<MomentImageImport>([&] { draft.remove(draft.directory() + QStringLiteral("/sub/x.png")); }),
              Kind::outsideDraft);
    // The path is resolved before it is judged: the detour through sub leads back into the draft
    // and is accepted, whereas a file inside sub was refused.
    draft.remove(draft.directory() + QStringLiteral("/sub/../") + QFileInfo(copy).fileName());
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_ANY_THROW(draft.remove(copy));

    // Discarding twice must be harmless.
    draft.discardDraft();
    draft.discardDraft();
    EXPECT_FALSE(QFileInfo::exists(draft.directory()));
    // A discarded draft does not create its directory again, so a late import fails even though
    // the picture is good.
    EXPECT_EQ(failure<MomentImageImport>([&] { draft.importImage(picture(QStringLiteral("late.png"))); }),
              Kind::cannotCreateCopy);
}

TEST_F(MomentDraftImportTest, VideosAreCopiedAndRefusedWhenTheyAreNone)
{
    using Kind = MomentVideoImport::ImportError::Kind;
    EXPECT_EQ(MomentVideoImport::maximumBytes(), 209711984);
    MomentVideoImport draft(folder.filePath(QStringLiteral("drafts")));
    // Importing checks no video content, just that the file is not empty; whether it can be played
    // is found out by prepare.
    const QString copy = draft.importVideo(file(QStringLiteral("clip.MOV"), "not really a movie"));
    EXPECT_EQ(QFileInfo(copy).suffix(), QStringLiteral("mov"));
    EXPECT_EQ(QFileInfo(draft.importVideo(file(QStringLiteral("clip"), "x"))).suffix(), QStringLiteral("video"));
    EXPECT_EQ(failure<MomentVideoImport>([&] { draft.importVideo(file(QStringLiteral("empty.mp4"), {})); }),
              Kind::invalidVideo);
    EXPECT_EQ(entries(draft.directory()).size(), 2);

    EXPECT_EQ(failure<MomentVideoImport>([&] { draft.prepare(copy); }), Kind::invalidVideo);
    // The unplayable copy stays in the draft, and the failed preparation adds nothing.
    EXPECT_EQ(entries(draft.directory()).size(), 2);
    // The file exists but was never imported, so its location is the reported reason, not its
    // content.
    EXPECT_EQ(failure<MomentVideoImport>([&] { draft.prepare(file(QStringLiteral("outside.mov"), "x")); }),
              Kind::outsideDraft);
    EXPECT_EQ(MomentVideoImport::ImportError(Kind::invalidVideo).description(),
              QString::fromUtf8("无法播放这个视频，请选择 MP4 或 MOV 等受支持的视频。"));
}

} // namespace
} // namespace tessarin
