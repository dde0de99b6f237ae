/*
 * Checks how a post, or a single medium of one, becomes a favourite: a record in the store plus a
 * folder with a manifest and copies of the media. The fixture writes posts to the store and places
 * media files where the fake engine finds them. Each test then runs the favourite task and
 * compares the banner, the saved record and the snapshot read back from the archive. The refusals
 * check the opposite, that neither a record nor a folder is left behind. Media need the ID of
 * their post, so a post with media is built in three steps: post(), medium() for each file, then
 * setPayload().
 */
#include "tests/model/ModelFixture.h"

#include "TessarinKit/Moments/MomentFavoriteArchive.h"
#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/DirectionScope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessarin::test {
namespace {

class MomentFavoritesTest : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
        friendID = UserID::random();
        model->store().pinContactIdentity(friendID, QStringLiteral("dan"), QByteArray(32, 's'), QByteArray(32, 'd'), 1,
                                          std::nullopt, QDateTime::currentDateTimeUtc());
        // The pinned contact sits only in the store until this reload; titles such as "dan的朋友圈"
        // need the name in the model.
        runTask(model->reloadContacts());
    }

    // A medium of a post, with its row and its vault file known to the engine.
    MessagePayload::Attachment medium(const PostID& post, int index, const QString& name, const QString& mime,
                                      const QByteArray& bytes, bool present = true)
    {
        MessagePayload::Attachment attachment;
        const BlobID blob = BlobID::random();
        attachment.blobId = blob.hex();
        attachment.key = QString(44, QLatin1Char('A'));
        attachment.noncePrefix = QStringLiteral("AAAAAAAA");
        attachment.sha256 = QString(44, QLatin1Char('A'));
        // The true length of the bytes, so a test can predict the size of a favourite by adding up
        // its files.
        attachment.size = bytes.size();
        attachment.chunkSize = 1048576;
        attachment.chunks = 1;
        attachment.mime = mime;
        attachment.name = name;
        attachment.w = 640;
        attachment.h = 480;
        MomentAttachmentRecord row;
        row.blobID = blob;
        row.postID = post;
        row.idx = index;
        // The row is saved even when present is false. Such a medium is known to the store but has
        // no file, which is the case of a fetch that yields nothing.
        model->store().saveMomentAttachment(row);
        if (present) {
            const QString path = folder.path() + QStringLiteral("/vault-") + blob.hex();
            // The file is closed at the end of this block, so its bytes are on disk before the
            // caller goes on.
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            fake->momentFiles.insert(blob, path);
        }
        return attachment;
    }

    // Without a payload the record's payload stays unset, which is not the same as passing an
    // empty MomentPostPayload; the tests use both. The creation time is fixed, so it can be
    // compared with sourceSentAt.
    PostID post(const UserID& author, std::optional<QString> text, std::optional<MomentPostPayload> payload,
                bool verified = true)
    {
        MomentPostRecord record;
        record.postID = PostID::random();
        record.authorUserID = author;
        record.createdAt = 1700000000000;
        record.text = std::move(text);
        if (payload)
            record.payload = payload->encoded();
        record.sigVerified = verified;
        model->store().saveMomentPost(record);
        return record.postID;
    }

    void setPayload(const PostID& id, const MomentPostPayload& payload)
    {
        // Dereferences the fetched record, so the post must have been saved already. Its other
        // fields are written back unchanged.
        MomentPostRecord record = *model->store().fetchMomentPost(id);
        record.payload = payload.encoded();
        model->store().saveMomentPost(record);
    }

    // Returns nothing for an empty store and also for two or more favourites, so a caller that
    // gets a record knows there is exactly one. The limit of 10 leaves room for a surplus record
    // to show up.
    std::optional<FavoriteRecord> onlyFavorite() const
    {
        const std::vector<FavoriteRecord> all = model->store().fetchFavorites(std::nullopt, 10);
        if (all.size() != 1)
            return std::nullopt;
        return all.front();
    }

    // An empty string stands for no banner at all.
    QString bannerText() const { return model->banner() ? model->banner()->text : QString(); }

    UserID friendID;
};

TEST_F(MomentFavoritesTest, AWholePostBecomesAnArchiveFolderAndARecord)
{
    // Saved without a payload at first, because the media below need its ID.
    const PostID id = post(model->identity()->userID, std::nullopt, std::nullopt);
    MomentPostPayload payload;
    payload.text = QStringLiteral("看海");
    // The list is optional, so it has to be set before the appends below can reach into it.
    payload.images = QList<MessagePayload::Attachment>{};
    MomentLinkPayload link;
    link.url = QStringLiteral("https://example.org/trip");
    link.title = QStringLiteral("行程");
    link.summary = QString();
    payload.link = link;
    payload.images->append(medium(id, 0, QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"), "aaaa"));
    payload.images->append(medium(id, 1, QStringLiteral("b.png"), QStringLiteral("image/png"), "bbbbbb"));
    setPayload(id, payload);
    // Moves the clock away from the setup time, so that createdAt can match only if the time is
    // read when the post is favourited.
    clock->advance(std::chrono::seconds(3));

    EXPECT_TRUE(runTask(model->favoriteMoment(id.hex())));
    EXPECT_EQ(bannerText(), QString::fromUtf8("已收藏"));
    EXPECT_EQ(model->banner()->kind, AppBanner::Kind::success);
    const std::optional<FavoriteRecord> saved = onlyFavorite();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kind, FavoriteKind::moment);
    EXPECT_EQ(saved->title, QString::fromUtf8("ann的朋友圈"));
    // Text, link title and URL, one to a line. The empty summary adds no blank line.
    EXPECT_EQ(saved->body, QString::fromUtf8("看海\n行程\nhttps://example.org/trip"));
    EXPECT_EQ(saved->sourceSenderID, model->identity()->userID);
    EXPECT_EQ(saved->sourceSentAt, 1700000000000);
    // 4 bytes of a.jpg and 6 of b.png; the manifest is not counted.
    EXPECT_EQ(saved->sizeBytes, 10);
    EXPECT_EQ(saved->createdAt, clock->nowMillis());
    // A favourite made from a post has no message, conversation or blob as its source, and starts
    // without pin and tags.
    EXPECT_FALSE(saved->sourceMsgID || saved->sourceConvID || saved->blobID || saved->pin || saved->tags);
    const QString folderPath = model->identity()->userID.hex() + QLatin1Char('/') + saved->favID.hex();
    // The path is kept relative to the archive root, with one folder for the user and one for the
    // favourite in it. loadSnapshot() takes it in this form.
    EXPECT_EQ(saved->localPath, folderPath + QStringLiteral("/snapshot.json"));
    EXPECT_EQ(fake->fetchedMomentMedia.size(), 2);

    // The folder: the manifest, both copies in order, private to the user.
    const MomentFavoriteArchive archive(model->favoritesArchiveRoot());
    const MomentFavoriteSnapshot snapshot = archive.loadSnapshot(*saved->localPath);
    EXPECT_EQ(snapshot.authorName(), QStringLiteral("ann"));
    ASSERT_EQ(snapshot.media().size(), 2);
    EXPECT_EQ(snapshot.media()[1].name, QStringLiteral("b.png"));
    EXPECT_EQ(snapshot.media()[1].width, 640);
    const QString root = model->favoritesArchiveRoot();
    EXPECT_EQ(root, folder.path() + QStringLiteral("/Tessarin/Favorites"));
    // The mask 0x0077 covers the group and other bits of Qt's permission flags, so 0 means that
    // only the owner has access. Both the root and the favourite's own folder are checked.
    for (const QString& dir : {root, root + QLatin1Char('/') + folderPath})
        EXPECT_EQ(QFileInfo(dir).permissions() & 0x0077, 0) << dir.toStdString();
    for (const QFileInfo& file : QDir(root + QLatin1Char('/') + folderPath).entryInfoList(QDir::Files))
        EXPECT_EQ(file.permissions() & 0x0077, 0) << file.fileName().toStdString();

    // Deleting it takes the folder along.
    runTask(model->deleteFavorite(saved->favID));
    EXPECT_FALSE(QFileInfo::exists(root + QLatin1Char('/') + folderPath));
}

TEST_F(MomentFavoritesTest, WhatAPostCarriesIntoTheSnapshot)
{
    struct Case {
        const char* name;
        // Called inside the loop, so each post is written to the store just before it is
        // favourited.
        std::function<PostID()> make;
        QString title;
        QString body;
        std::optional<QString> link;
        // Counts the entries of the snapshot, not files: a video and its poster make one entry.
        int media;
    };
    // Between them the cases cover where the body comes from (the record's text or the payload),
    // which links count and how the author is named. An empty post may be favourited too and gives
    // an empty body.
    const std::vector<Case> cases{
        {"no payload, no media: the record's text",
         [&] { return post(friendID, QStringLiteral("只有文字"), std::nullopt); }, QString::fromUtf8("dan的朋友圈"),
         QString::fromUtf8("只有文字"), std::nullopt, 0},
        {"no card: the text's first https link",
         [&] {
             MomentPostPayload payload;
             // The comma after the address is not part of the link. With no card to give a title,
             // the body gets the bare URL as its second line.
             payload.text = QStringLiteral("see https://example.org/a, ok");
             // This author is not among the contacts, so the title uses the first eight digits of
             // the ID as the name.
             return post(UserID::fromHex(QString(32, QLatin1Char('f'))), std::nullopt, payload);
         },
         QString::fromUtf8("ffffffff的朋友圈"), QStringLiteral("see https://example.org/a, ok\nhttps://example.org/a"),
         QStringLiteral("https://example.org/a"), 0},
        {"only an ftp link, empty text",
         [&] {
             MomentPostPayload payload;
             // An ftp address stays in the body as plain text but does not become the link.
             payload.text = QStringLiteral("ftp://example.org/x");
             return post(friendID, std::nullopt, payload);
         },
         QString::fromUtf8("dan的朋友圈"), QStringLiteral("ftp://example.org/x"), std::nullopt, 0},
        {"nothing at all", [&] { return post(friendID, std::nullopt, MomentPostPayload{}); },
         QString::fromUtf8("dan的朋友圈"), QString(), std::nullopt, 0},
        {"a video with its poster",
         [&] {
             const PostID id = post(friendID, std::nullopt, std::nullopt);
             MomentPostPayload payload;
             payload.video = medium(id, 0, QStringLiteral("v.mp4"), QStringLiteral("video/mp4"), "vvvv");
             payload.videoPoster = medium(id, 1, QStringLiteral("p.jpg"), QStringLiteral("image/jpeg"), "pp");
             setPayload(id, payload);
             return id;
         },
         QString::fromUtf8("dan的朋友圈"), QString(), std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the favourite of the previous case, since onlyFavorite() finds nothing when
        // there are two. In the first round there is none, and the random ID matches no record.
        model->store().deleteFavorite(onlyFavorite() ? onlyFavorite()->favID : SyncItemID::random());
        ASSERT_TRUE(runTask(model->favoriteMoment(c.make().hex()))) << bannerText().toStdString();
        const std::optional<FavoriteRecord> saved = onlyFavorite();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->title, c.title);
        EXPECT_EQ(saved->body, c.body);
        const MomentFavoriteSnapshot snapshot =
            MomentFavoriteArchive(model->favoritesArchiveRoot()).loadSnapshot(*saved->localPath);
        // Turns the link into optional text, so a snapshot without one compares equal to nullopt.
        EXPECT_EQ(snapshot.link() ? std::optional<QString>(snapshot.link()->url.toString()) : std::nullopt, c.link);
        ASSERT_EQ(snapshot.media().size(), c.media);
        if (c.media == 1) {
            EXPECT_EQ(snapshot.media()[0].kind, MomentFavoriteSnapshot::Media::Kind::video);
            EXPECT_TRUE(snapshot.media()[0].posterRelativePath);
            // 4 bytes of video and 2 of poster: the poster adds to the size although it is not an
            // entry of its own.
            EXPECT_EQ(saved->sizeBytes, 6);
        }
    }
}

TEST_F(MomentFavoritesTest, RefusalsSaveNothing)
{
    // An attachment row shows that the post has media, but no payload describes them. The post is
    // refused and not saved as text alone.
    const PostID rowsWithoutPayload = post(friendID, QStringLiteral("t"), std::nullopt);
    medium(rowsWithoutPayload, 0, QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"), "a");
    const PostID unverified = post(friendID, QStringLiteral("t"), std::nullopt, false);
    const PostID missingFile = post(friendID, std::nullopt, std::nullopt);
    {
        MomentPostPayload payload;
        // The payload names a medium whose file is absent, so the refusal comes after the fetch
        // and not from the lookup of the post.
        payload.images = QList<MessagePayload::Attachment>{
            medium(missingFile, 0, QStringLiteral("a.jpg"), QStringLiteral("image/jpeg"), "a", false)};
        setPayload(missingFile, payload);
    }
    const QString failed = QString::fromUtf8("收藏失败：");
    struct Case {
        const char* name;
        std::function<bool()> run;
        QString banner;
    };
    // A string that is no post ID is refused without a banner. The other seven cases show the
    // common prefix and one of two reasons: the post is unavailable, or the medium is.
    const std::vector<Case> cases{
        {"not a post id", [&] { return runTask(model->favoriteMoment(QStringLiteral("xyz"))); }, QString()},
        {"unknown post", [&] { return runTask(model->favoriteMoment(PostID::random().hex())); },
         failed + QString::fromUtf8("这条朋友圈暂不可用")},
        {"unverified post", [&] { return runTask(model->favoriteMoment(unverified.hex())); },
         failed + QString::fromUtf8("这条朋友圈暂不可用")},
        {"media rows without a payload", [&] { return runTask(model->favoriteMoment(rowsWithoutPayload.hex())); },
         failed + QString::fromUtf8("这项媒体暂不可用，请重试")},
        {"a medium with no file after the fetch", [&] { return runTask(model->favoriteMoment(missingFile.hex())); },
         failed + QString::fromUtf8("这项媒体暂不可用，请重试")},
        {"one medium of an unverified post",
         [&] { return runTask(model->favoriteMomentMedia(unverified.hex(), QUrl::fromLocalFile(folder.path() + QStringLiteral("/x.png")))); },
         failed + QString::fromUtf8("这项媒体暂不可用，请重试")},
        {"a document is no medium",
         [&] { return runTask(model->favoriteMomentMedia(rowsWithoutPayload.hex(), QUrl::fromLocalFile(folder.path() + QStringLiteral("/x.pdf")))); },
         failed + QString::fromUtf8("这项媒体暂不可用，请重试")},
        {"a remote URL is no medium",
         [&] { return runTask(model->favoriteMomentMedia(rowsWithoutPayload.hex(), QUrl(QStringLiteral("https://example.org/x.png")))); },
         failed + QString::fromUtf8("这项媒体暂不可用，请重试")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each case, so a banner left by the previous one cannot pass for the
        // expected text.
        model->setBanner(std::nullopt);
        EXPECT_FALSE(c.run());
        EXPECT_EQ(bannerText(), c.banner);
    }
    EXPECT_TRUE(model->store().fetchFavorites(std::nullopt, 10).empty());
    // A refusal may happen before the archive exists or after the user's folder was made. Both are
    // fine as long as no folder of a favourite remains.
    EXPECT_TRUE(!QFileInfo::exists(model->favoritesArchiveRoot())
                || QDir(model->favoritesArchiveRoot() + QLatin1Char('/') + model->identity()->userID.hex())
                       .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
}

// The title names the author in a sentence of ours: an override or right-to-left letters in the
// author's name turn only the name around.
TEST_F(MomentFavoritesTest, TheTitleReadsInOurDirectionWhateverTheAuthorsName)
{
    // One file serves all the names; it is closed before the loop so that its bytes can be copied.
    const QString path = folder.path() + QStringLiteral("/clip.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    for (const NameWithDirection& n : namesWithDirection()) {
        SCOPED_TRACE(n.what);
        // The note takes the place of the contact's name in titles, but only once the contacts are
        // reloaded.
        model->store().setContactNote(friendID, n.name);
        runTask(model->reloadContacts());
        // Each round saves two favourites, a whole post and a single medium, because each kind
        // builds its own title from the author's name.
        EXPECT_TRUE(runTask(model->favoriteMoment(post(friendID, QStringLiteral("t"), std::nullopt).hex())));
        EXPECT_TRUE(runTask(model->favoriteMomentMedia(post(friendID, QStringLiteral("t"), std::nullopt).hex(),
                                                       QUrl::fromLocalFile(path))));
        const std::vector<FavoriteRecord> saved = model->store().fetchFavorites(std::nullopt, 100);
        ASSERT_EQ(saved.size(), 2u);
        for (const FavoriteRecord& record : saved)
            EXPECT_TRUE(readsInOurDirection(record.title.value_or(QString()), QString::fromUtf8("的朋友圈")));
        // Emptied for the next round, which again expects exactly two records.
        for (const FavoriteRecord& record : saved)
            model->store().deleteFavorite(record.favID);
    }
}

TEST_F(MomentFavoritesTest, OneMediumOfAPost)
{
    const PostID id = post(friendID, QStringLiteral("t"), std::nullopt);
    // The upper-case extension must still be recognised as a video, and the stored name keeps its
    // spelling.
    const QString path = folder.path() + QStringLiteral("/clip.MP4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    // The medium is given as a local file and no attachment row exists for it; the post supplies
    // the author.
    EXPECT_TRUE(runTask(model->favoriteMomentMedia(id.hex(), QUrl::fromLocalFile(path))));
    const std::optional<FavoriteRecord> saved = onlyFavorite();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, QString::fromUtf8("dan的朋友圈媒体"));
    // The post has the text "t", but a single medium does not take it along: the body is unset and
    // the snapshot's text is empty.
    EXPECT_FALSE(saved->body);
    // The five bytes of "12345".
    EXPECT_EQ(saved->sizeBytes, 5);
    const MomentFavoriteSnapshot snapshot =
        MomentFavoriteArchive(model->favoritesArchiveRoot()).loadSnapshot(*saved->localPath);
    ASSERT_EQ(snapshot.media().size(), 1);
    EXPECT_EQ(snapshot.media()[0].kind, MomentFavoriteSnapshot::Media::Kind::video);
    EXPECT_EQ(snapshot.media()[0].name, QStringLiteral("clip.MP4"));
    EXPECT_TRUE(snapshot.text().isEmpty());
}

} // namespace
} // namespace tessarin::test
