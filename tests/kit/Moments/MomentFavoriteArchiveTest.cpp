/*
 * Saves moments into an archive inside a temporary folder, then checks the files on disk, the
 * errors raised and what becomes of the moment's folder when a step fails. The fixture gives every
 * test a new archive root and a random owner, with helpers that write source files and turn an
 * ArchiveError into its kind. What save returns carries a manifest path relative to the root, and
 * the later calls work from that path: loading, removing, finding a file beside the manifest, and
 * recording the favorite in a chat store.
 */
#include "TessarinKit/Moments/MomentFavoriteArchive.h"

#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using ArchiveErrorKind = MomentFavoriteArchive::ArchiveError::Kind;
using Media = MomentFavoriteSnapshot::Media;

struct MomentFavoriteArchiveTest : ::testing::Test {
    // Has to stay declared before archive, whose initialiser asks it for a path; members are built
    // in declaration order.
    test::TempFolder folder;
    MomentFavoriteArchive archive{folder.filePath(QStringLiteral("favorites"))};
    UserID owner = UserID::random();

    // Writes size bytes and returns the full path; the file is closed when out goes out of scope.
    // Size 0 leaves an empty file, and a name used again replaces the earlier content, since
    // WriteOnly truncates.
    QString file(const QString& name, qint64 size)
    {
        const QString path = folder.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(size, 'x'));
        return path;
    }
    // Gives std::nullopt when work finishes. An exception of another type is not caught here, so
    // it fails the test instead of passing for an archive error.
    std::optional<ArchiveErrorKind> failure(const std::function<void()>& work)
    {
        try {
            work();
            return std::nullopt;
        } catch (const MomentFavoriteArchive::ArchiveError& error) {
            return error.kind();
        }
    }
};

TEST_F(MomentFavoriteArchiveTest, SavesCopiesAndReadsBack)
{
    const SyncItemID favID = SyncItemID::random();
    // Each source has a different kind of suffix: upper case is stored in lower case, while tar-gz
    // with its hyphen is dropped, leaving just 1-media. The number in front is the position in
    // this list, and a video's poster shares its video's number.
    const QList<MomentFavoriteArchive::SourceMedia> media{
        {file(QStringLiteral("a.JPG"), 1000), Media::Kind::image, std::nullopt, QStringLiteral("a.JPG"), 4, 3},
        {file(QStringLiteral("b.tar-gz"), 2500), Media::Kind::image, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {file(QStringLiteral("clip.MOV"), 10000), Media::Kind::video, file(QStringLiteral("frame.jpeg"), 800),
         std::nullopt, 16, 9},
    };
    // The ftp link does not make save fail; the snapshot just comes back without a link.
    const MomentFavoriteSnapshot::Link ftp(QUrl(QStringLiteral("ftp://example.org")), std::nullopt, std::nullopt);
    const auto saved = archive.save(favID, owner, QStringLiteral("ann"), 42, QStringLiteral("text"), ftp, media);
    // 1000 + 2500 + 10000 + 800: the poster counts, the manifest does not.
    EXPECT_EQ(saved.mediaBytes, 14300);
    EXPECT_EQ(saved.manifestPath, owner.hex() + QLatin1Char('/') + favID.hex() + QStringLiteral("/snapshot.json"));
    EXPECT_FALSE(saved.snapshot.link().has_value());
    // No file named x exists. fileURL only builds a path, so cutting off the last part gives the
    // moment's folder.
    const QString moment = QFileInfo(archive.fileURL(saved.manifestPath, QStringLiteral("x"))).path();
    EXPECT_EQ(QDir(moment).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("0-media.jpg"), QStringLiteral("1-media"), QStringLiteral("2-media.mov"),
                           QStringLiteral("2-poster.jpeg"), QStringLiteral("snapshot.json")}));
    // Qt's permission flags are hexadecimal digits, not octal: 0x0700 is read, write and enter for
    // the user, and the mask shows that group and others get nothing.
    EXPECT_EQ(int(QFileInfo(moment).permissions() & 0x0777), 0x0700);
    EXPECT_EQ(archive.loadSnapshot(saved.manifestPath), saved.snapshot);
    // A second save under the same id is refused even with no media, and the next line shows that
    // the first copy survives the refusal.
    EXPECT_EQ(failure([&] { archive.save(favID, owner, {}, 0, std::nullopt, std::nullopt, {}); }), ArchiveErrorKind::alreadyExists);
    EXPECT_TRUE(QFile::exists(archive.fileURL(saved.manifestPath, QStringLiteral("0-media.jpg"))));

    // Only a plain file name is accepted: not an empty one, not a dot entry, and none with either
    // kind of slash.
    for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("sub/0-media.jpg"),
                               QStringLiteral("a\\b")})
        EXPECT_EQ(failure([&] { archive.fileURL(saved.manifestPath, bad); }), ArchiveErrorKind::invalidPath) << bad.toStdString();
    const QString user = owner.hex();
    const QString id = favID.hex();
    // A manifest path has exactly three parts: owner, favorite, snapshot.json. These have a part
    // missing, one too many, an empty id, an owner id cut to 31 characters, and another file name.
    for (const QString& bad : {user + QLatin1Char('/') + id, user + QLatin1Char('/') + id + QStringLiteral("/x/snapshot.json"),
                               user + QStringLiteral("//snapshot.json"), user.left(31) + QLatin1Char('/') + id + QStringLiteral("/snapshot.json"),
                               user + QLatin1Char('/') + id + QStringLiteral("/other.json")})
        EXPECT_EQ(failure([&] { archive.loadSnapshot(bad); }), ArchiveErrorKind::invalidPath) << bad.toStdString();

    archive.remove(saved.manifestPath);
    // Removing a moment that is already gone is no error.
    archive.remove(saved.manifestPath);
    EXPECT_FALSE(QFileInfo::exists(moment));
}

TEST_F(MomentFavoriteArchiveTest, FailuresLeaveNoFolder)
{
    const auto folderOf = [&](const SyncItemID& favID) {
        return folder.filePath(QStringLiteral("favorites/") + owner.hex() + QLatin1Char('/') + favID.hex());
    };
    // A folder, a path with nothing there and an empty file all count as missing media.
    const QList<QString> unusable{folder.path(), folder.filePath(QStringLiteral("missing")),
                                  file(QStringLiteral("empty.jpg"), 0)};
    for (const QString& source : unusable) {
        const SyncItemID favID = SyncItemID::random();
        // The bad source is the poster of the second item, behind a good image and a good video,
        // so a failure late in the list must still leave no folder.
        const QList<MomentFavoriteArchive::SourceMedia> media{
            {file(QStringLiteral("ok.jpg"), 5), Media::Kind::image, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
            {file(QStringLiteral("v.mov"), 5), Media::Kind::video, source, std::nullopt, std::nullopt, std::nullopt}};
        EXPECT_EQ(failure([&] { archive.save(favID, owner, {}, 0, std::nullopt, std::nullopt, media); }),
                  ArchiveErrorKind::missingMedia);
        EXPECT_FALSE(QFileInfo::exists(folderOf(favID)));
    }
    int asked = 0;
    const SyncItemID cancelled = SyncItemID::random();
    const QList<MomentFavoriteArchive::SourceMedia> two(2, {file(QStringLiteral("c.jpg"), 5), Media::Kind::image,
                                                            std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    // The callback answers false twice and true from the third call on, so save has to ask at
    // least three times for these two files, or nothing is thrown.
    EXPECT_THROW(archive.save(cancelled, owner, {}, 0, std::nullopt, std::nullopt, two, [&] { return ++asked > 2; }),
                 OperationCancelled);
    EXPECT_FALSE(QFileInfo::exists(folderOf(cancelled)));

    // The manifest is refused when empty, too large or of another version.
    const auto saved = archive.save(SyncItemID::random(), owner, {}, 0, std::nullopt, std::nullopt, {});
    const QString manifest = QFileInfo(archive.fileURL(saved.manifestPath, QStringLiteral("x"))).path()
        + QStringLiteral("/snapshot.json");
    // ASSERT_TRUE leaves only this lambda, not the test. The bytes are on disk once out is
    // destroyed, before the next load.
    const auto rewrite = [&](const QByteArray& bytes) {
        QFile out(manifest);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    };
    rewrite({});
    EXPECT_EQ(failure([&] { archive.loadSnapshot(saved.manifestPath); }), ArchiveErrorKind::invalidPath);
    rewrite(QByteArray(MomentFavoriteArchive::maxManifestBytes + 1, ' '));
    EXPECT_EQ(failure([&] { archive.loadSnapshot(saved.manifestPath); }), ArchiveErrorKind::invalidPath);
    QByteArray v2 = saved.snapshot.toJson();
    // Relies on toJson writing no space after the colon; with one, nothing would be replaced and
    // the manifest would still load as version 1.
    v2.replace("\"version\":1", "\"version\":2");
    rewrite(v2);
    EXPECT_EQ(failure([&] { archive.loadSnapshot(saved.manifestPath); }), ArchiveErrorKind::unsupportedVersion);
}

TEST_F(MomentFavoriteArchiveTest, ArchivingRecordsTheFavoriteOrRemovesTheFolder)
{
    std::unique_ptr<ChatStore> store = ChatStore::makeTemporary();
    const SyncItemID favID = SyncItemID::random();
    const auto saved = archive.save(favID, owner, {}, 0, std::nullopt, std::nullopt, {});
    FavoriteRecord record;
    record.favID = favID;
    record.kind = FavoriteKind::moment;
    record.localPath = saved.manifestPath;
    test::runTask(archive.archive(saved, record, *store));
    EXPECT_TRUE(store->fetchFavorite(favID).has_value());

    const auto other = archive.save(SyncItemID::random(), owner, {}, 0, std::nullopt, std::nullopt, {});
    // The record now says image and still carries favID, while its path names the folder of
    // another moment. The failure has to be an ArchiveError, and the folder just saved has to go.
    record.kind = FavoriteKind::image;
    record.localPath = other.manifestPath;
    EXPECT_THROW(test::runTask(archive.archive(other, record, *store)), MomentFavoriteArchive::ArchiveError);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(archive.fileURL(other.manifestPath, QStringLiteral("x"))).path()));
    // A favorite of the same id already stored: the insertion fails and the folder goes.
    archive.remove(saved.manifestPath);
    // With the first folder removed, save accepts favID again, but the store still holds its
    // record.
    const auto again = archive.save(favID, owner, {}, 0, std::nullopt, std::nullopt, {});
    FavoriteRecord duplicate = record;
    duplicate.kind = FavoriteKind::moment;
    duplicate.localPath = again.manifestPath;
    EXPECT_ANY_THROW(test::runTask(archive.archive(again, duplicate, *store)));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(archive.fileURL(again.manifestPath, QStringLiteral("x"))).path()));
}

} // namespace
} // namespace tessarin
