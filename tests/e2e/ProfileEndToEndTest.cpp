// Profile images between friends through the reference server: an avatar arrives byte for byte,
// a wrong avatar is refused with its text before anything is written, a cover replaces an
// earlier one and the replaced blob leaves the server.

#include "Platform/Crypto/SecureRandom.h"
#include "Platform/Crypto/Sha256.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/API/BlobRecords.h"
#include "TessarinKit/Profile/ProfileBroadcastPayload.h"
#include "TessarinKit/Profile/ProfileImageCodec.h"
#include "TessarinKit/Profile/ProfileService.h"
#include "tests/e2e/LogCapture.h"
#include "tests/e2e/ServerFixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tessarin::test {

namespace {
// Draws a yellow rectangle on blue; at 512×512 it is 170×128 pixels, placed at (10, 10). The
// unnamed QPainter is destroyed at the end of its statement, so painting is over before the image
// is saved.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    QPainter(&image).fillRect(10, 10, width / 3, height / 4, Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits until the store holds a downloaded image of the user and kind.
QCoro::Task<void> untilDownloaded(ChatStore* store, UserID user, ProfileAssetRecord::Kind kind)
{
    // Each item is a whole list of assets. A row can be there before its file is, so only one with
    // a localPath ends the wait; otherwise the loop takes the next list.
    auto observation = store->observeProfileAssets();
    while (std::optional<std::vector<ProfileAssetRecord>> assets = co_await observation->next()) {
        for (const ProfileAssetRecord& asset : *assets) {
            if (asset.userID == user && asset.kind == kind && asset.localPath)
                co_return;
        }
    }
    // A stream that ends without a match must not look like a finished download, so the waiting
    // test fails with this exception.
    throw std::runtime_error("observation ended");
}
// An avatar descriptor as a hostile friend would broadcast it, for a blob and a claimed size.
MessagePayload::Attachment claimedAvatar(const BlobID& blob, qint64 size, const QByteArray& sha256)
{
    MessagePayload::Attachment descriptor;
    descriptor.blobId = blob.hex();
    // Key and nonce prefix are random and unrelated to the blob, so its content can't be decrypted
    // with this descriptor. The tests that use it expect bob to stop before that matters.
    descriptor.key = QString::fromLatin1(crypto::randomBytes(32).toBase64());
    descriptor.noncePrefix = QString::fromLatin1(crypto::randomBytes(8).toBase64());
    descriptor.sha256 = QString::fromLatin1(sha256.toBase64());
    descriptor.size = size;
    descriptor.chunkSize = 65536;
    // Rounds up, so the chunk count agrees with the claimed size: 1000 bytes give 66535 / 65536 =
    // 1 chunk, 65537 bytes give 2. The claimed size is then the thing under test, not a mismatch
    // between the fields.
    descriptor.chunks = (size + 65535) / 65536;
    descriptor.mime = QStringLiteral("image/png");
    return descriptor;
}
} // namespace

// Every test starts with ann and bob connected and known to each other. The clients are members of
// this class while the server belongs to the base, so they are destroyed first and can shut down
// while the server still exists.
class ProfileEndToEndTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ann = client(QStringLiteral("ann"));
        bob = client(QStringLiteral("bob"));
        // The lookups run both ways, so each side has asked the server for the other before any
        // profile is sent.
        runTask(ann->session->lookUpPeer(bob->userID()));
        runTask(bob->session->lookUpPeer(ann->userID()));
    }
    // Ann broadcasts the avatar descriptor; bob has handled it once a later text of ann's arrives.
    void broadcastAvatarToBob(const MessagePayload::Attachment& avatar)
    {
        // Calls broadcastProfile directly, which sends the descriptor as given without going
        // through updateAvatar and the image it would need.
        ProfileBroadcastPayload payload;
        payload.avatar = avatar;
        payload.changedAt = QDateTime::currentMSecsSinceEpoch();
        runTask(ann->session->profile().broadcastProfile(payload));
        // The marker gives the tests a point in time: a check that bob did not ask for or store
        // something would mean nothing before he had handled the broadcast. Matching on the id
        // keeps another message from ending the wait.
        const MessageID marker = runTask(ann->session->sendText(bob->userID(), QStringLiteral("after the profile")));
        bob->waitFor<SessionEvents::MessageReceived>(
            [&](const SessionEvents::MessageReceived& e) { return e.record.msgID == marker; });
    }
    // The file closes when the QFile goes out of scope, so its bytes are written out before the
    // caller uploads it.
    QString annsFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(ann->folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return file.fileName();
    }
    // Searches the requests of all clients, not just bob's. Ann's own upload names the blob too,
    // so a test has to clear the log between uploading and calling this.
    bool bobAskedFor(const BlobID& blob) const
    {
        for (const auto& request : server.control()->requestLog()) {
            if (request.path.contains(blob.hex(), Qt::CaseInsensitive))
                return true;
        }
        return false;
    }
    // Either trace counts: a database row with a local path, or a path given by the session. A row
    // without a localPath is not a stored image.
    bool bobStoredAvatarOfAnn() const
    {
        const auto asset = bob->store->fetchProfileAsset(ann->userID(), ProfileAssetRecord::Kind::avatar);
        return (asset && asset->localPath)
            || bob->session->profile().profileAssetURL(ann->userID(), ProfileAssetRecord::Kind::avatar);
    }

    std::unique_ptr<SessionClient> ann;
    std::unique_ptr<SessionClient> bob;
};

TEST_F(ProfileEndToEndTest, AnAvatarReachesAFriendByteForByte)
{
    runTask(ann->session->profile().updateAvatar(png(512, 512)));
    const std::optional<QString> mine = ann->session->profile().profileAssetURL(ann->userID(), ProfileAssetRecord::Kind::avatar);
    ASSERT_TRUE(mine);
    // Bob's download runs apart from ann's update, so the test waits for it before asking his
    // session for the path.
    runTask(untilDownloaded(bob->store.get(), ann->userID(), ProfileAssetRecord::Kind::avatar));
    const std::optional<QString> theirs = bob->session->profile().profileAssetURL(ann->userID(), ProfileAssetRecord::Kind::avatar);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(fileBytes(*theirs), fileBytes(*mine));
    EXPECT_TRUE(theirs->endsWith(QStringLiteral("profiles/") + ann->userID().hex() + QStringLiteral("-avatar.png")));
}

TEST_F(ProfileEndToEndTest, AWrongAvatarIsRefusedWithItsTextBeforeAnythingIsSent)
{
    // Registering and connecting in SetUp already filled the log; it is cleared so that the empty
    // log below means the refused update made no request.
    server.control()->clearRequestLog();
    try {
        // One pixel short of the 512×512 that the test above has accepted.
        runTask(ann->session->profile().updateAvatar(png(511, 512)));
        FAIL() << "a 511×512 avatar was accepted";
    } catch (const ProfileImageCodec::Failure& failure) {
        EXPECT_EQ(failure.description(), QString::fromUtf8("图片尺寸无效"));
    }
    EXPECT_TRUE(server.control()->requestLog().isEmpty());
    EXPECT_FALSE(ann->store->fetchProfileAsset(ann->userID(), ProfileAssetRecord::Kind::avatar));
}

TEST_F(ProfileEndToEndTest, ADescriptorClaimingMoreThanTheBoundIsNeverDownloaded)
{
    // A real avatar of ann's, so the blob exists and would be served.
    const QByteArray image = png(512, 512);
    const QString file = annsFile(QStringLiteral("real"), image);
    const BlobID blob = BlobID::random();
    const QByteArray sha256 = crypto::Sha256::hash(image);
    runTask(ann->api->uploadBlob(blob, file, APIClient::BlobKind::profile, sha256));
    // Drops ann's upload from the log, which bobAskedFor would otherwise find.
    server.control()->clearRequestLog();

    // One byte over the bound is the smallest claim that must be refused. The hash is the blob's
    // real one, so the size is what stands out.
    broadcastAvatarToBob(claimedAvatar(blob, ProfileImageCodec::maxByteCount + 1, sha256));
    EXPECT_FALSE(bobAskedFor(blob));
    EXPECT_FALSE(bobStoredAvatarOfAnn());
}

TEST_F(ProfileEndToEndTest, AnOversizedBlobServedForASmallDescriptorEndsAsTooLargeBeforeItIsOpened)
{
    // Well-formed for its hash, far beyond what a sealed profile image can be.
    const QByteArray bytes = crypto::randomBytes(ProfileImageCodec::maxByteCount + 65536 + 4096);
    const QString file = annsFile(QStringLiteral("oversized"), bytes);
    const BlobID blob = BlobID::random();
    // The hash fits the uploaded bytes, so a hash mismatch can't be what stops bob.
    const QByteArray sha256 = crypto::Sha256::hash(bytes);
    runTask(ann->api->uploadBlob(blob, file, APIClient::BlobKind::attachment, sha256));

    // Capturing has to begin before the broadcast, or bob's log line could be missed.
    LogCapture log;
    // The claim of 1000 bytes is within the bound, so unlike in the test above the descriptor
    // gives no reason to refuse; the excess shows only in what the server delivers.
    broadcastAvatarToBob(claimedAvatar(blob, 1000, sha256));
    const QString tooLarge = ProfileImageCodec::Failure(ProfileImageCodec::Failure::Kind::tooLarge).description();
    // The two filters keep lines that hold both the download failure and the too-large reason.
    // Exactly one must remain, so another failure reason or a repeated attempt fails the test.
    EXPECT_TRUE(log.lines().filter(QString::fromUtf8("资料图下载失败")).filter(tooLarge).size() == 1)
        << log.lines().join(u'\n').toStdString();
    EXPECT_FALSE(bobStoredAvatarOfAnn());
}

TEST_F(ProfileEndToEndTest, ANewCoverRetiresTheOldBlobAndANewFriendGetsTheCurrentProfile)
{
    const QString picked = ann->folder.filePath(QStringLiteral("photo.png"));
    QFile file(picked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png(3000, 1000));
    file.close();
    runTask(ann->session->profile().updateCover(picked));
    // Copied before the second update, which replaces the record's blob id.
    const BlobID first = *ann->store->fetchProfileAsset(ann->userID(), ProfileAssetRecord::Kind::cover)->blobID;
    // The same picture is set again, yet the cover must get a new blob id. The empty retiredBlobID
    // then shows that no old blob is still waiting to be removed, and the failing download that
    // the server no longer has it.
    runTask(ann->session->profile().updateCover(picked));
    const auto second = ann->store->fetchProfileAsset(ann->userID(), ProfileAssetRecord::Kind::cover);
    EXPECT_NE(*second->blobID, first);
    EXPECT_FALSE(second->retiredBlobID);
    EXPECT_THROW(runTask(ann->api->downloadBlob(first, ann->folder.filePath(QStringLiteral("old")))), APIClient::APIError);
    const QImage cover(*ann->session->profile().profileAssetURL(ann->userID(), ProfileAssetRecord::Kind::cover));
    // The 3000×1000 picture is scaled to a width of 2048; its height becomes 1000 * 2048 / 3000 =
    // 682.67, cut to 682.
    EXPECT_EQ(cover.size(), QSize(2048, 682));

    // A friend met later is sent the current cover when its identity is first pinned.
    auto carol = client(QStringLiteral("carol"));
    runTask(carol->session->lookUpPeer(ann->userID()));
    runTask(carol->session->sendText(ann->userID(), QStringLiteral("hi")));
    // Ann makes no further update after carol joins, so this cover reaches carol because of the
    // new contact alone.
    runTask(untilDownloaded(carol->store.get(), ann->userID(), ProfileAssetRecord::Kind::cover));
}

} // namespace tessarin::test
