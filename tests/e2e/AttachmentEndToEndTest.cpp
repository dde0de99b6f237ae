// Files, pictures, voice messages and image batches between two clients through the reference
// server: sealing, upload, the receiver's records, thumbnails, automatic downloads and failures.

#include "tests/e2e/ServerFixture.h"

#include "Platform/Crypto/Sha256.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Crypto/GroupChain.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "TessarinKit/Messaging/AttachmentService.h"
#include "TessarinKit/Messaging/PictureMetadata.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "tests/support/MetadataPictures.h"
#include "tests/support/PictureMetadataProbe.h"
#include "tools/testserver/TestControl.h"
#include "tools/testserver/TestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using namespace std::chrono_literals;
using test::SessionClient;
namespace E = SessionEvents;
using Kind = MessagePayload::Kind;

// Fills the buffer from a generator with a fixed seed, so the same size and seed give the same
// bytes on each run. Tests that send several files pass different seeds to keep their contents
// apart.
QByteArray pattern(qint64 size, quint32 seed = 1)
{
    // The buffer starts uninitialised, which is fine because the loop below writes every byte of
    // it.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(random.generate() & 0xFF);
    return bytes;
}

// Builds pixels from a fixed seed, so two calls with the same size give the same picture; callers
// that need distinct pictures vary the size. Random pixels compress badly, which keeps the encoded
// files large for their dimensions.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < height; ++y) {
        // Each pixel of Format_RGB32 is one 32-bit word, so a scan line can be filled as an array
        // of quint32. The format expects its top byte to be 0xFF, hence the OR below.
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    return image;
}

// A file that can't be opened reads as empty, so comparing it with known, non-empty content gives
// a failed expectation instead of a crash.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AttachmentEndToEndTest : public test::ServerFixture {
protected:
    // Returns the path after the local QFile has been destroyed, which flushes and closes it, so
    // the caller can hand the path straight to a send. Writing the same name again replaces the
    // earlier content.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The transformation is written as orientation metadata beside the pixels, which stay as
    // given: a 2400x1800 image with TransformationRotate90 is stored 2400 wide but shown
    // 1800x2400. A quality of -1 leaves the choice to the format's default.
    QString writeImage(const QString& name, const QImage& image, const char* format, int quality,
                       QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
    {
        const QString path = files.filePath(name);
        QImageWriter writer(path, format);
        writer.setQuality(quality);
        writer.setTransformation(transformation);
        EXPECT_TRUE(writer.write(image));
        return path;
    }

    // Waits until the client's attachments of the conversation satisfy the predicate.
    QHash<BlobID, AttachmentRecord> waitForAttachments(SessionClient& c, const ConversationID& conv,
                                                        const std::function<bool(const QHash<BlobID, AttachmentRecord>&)>& done)
    {
        // The observation is opened once and then read in a loop, so changes between two looks at
        // the predicate come through it. Callers often start waiting after the state may already
        // be reached, so the first value has to reflect what the store holds by then.
        auto observation = c.store->observeConversationAttachments(conv);
        for (;;) {
            // The 20 seconds are given to each value, not to the whole wait, so a conversation
            // that keeps changing can hold this loop for longer.
            const auto value = test::runTask(observation->next(), 20s);
            // An observation that ends gives an empty hash. Callers then take value(blob) of it
            // and get a default record, so a test should check an optional field before
            // dereferencing it.
            if (!value)
                return {};
            if (done(*value))
                return *value;
        }
    }

    // Asks contains() before comparing the state, because value() of a missing key returns a
    // default record whose own state might happen to match.
    AttachmentRecord waitForState(SessionClient& c, const ConversationID& conv, const BlobID& blob,
                                  AttachmentState state)
    {
        return waitForAttachments(c, conv, [&](const auto& all) {
            return all.contains(blob) && all.value(blob).state == state;
        }).value(blob);
    }

    // Dereferences the payload unchecked, so it suits records that are known to carry one, such as
    // those from MessageReceived.
    static MessagePayload payloadOf(const MessageRecord& record) { return MessagePayload::decode(*record.payload); }
    // Takes the ID from the message's descriptor. Sender and receiver file the attachment under
    // the same ID, so the result also finds the record in the sender's store.
    static BlobID blobOf(const MessageRecord& record, int index = 0)
    {
        return BlobID::fromHex(payloadOf(record).att->at(index).blobId);
    }
    // Joins the names into one string so that a failed expectation prints which files were left
    // behind. No files gives an empty string.
    static QString scratchEntries(SessionClient& c)
    {
        return QDir(c.session->vault().scratch()).entryList(QDir::Files | QDir::NoDotAndDotDot).join(u',');
    }

    // Holds the source files to be sent. The folder's own path also serves as an input that must
    // be refused because it isn't a file.
    test::TempFolder files;
};

TEST_F(AttachmentEndToEndTest, AFileArrivesByteForByteAndIsKeptOnBothSides)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    // 3 * 1048576 + 5 is 3145733 bytes. At 1 MiB a chunk that makes three full chunks and a last
    // one of 5 bytes, so the size exercises a short final chunk and the descriptor must say 4.
    const QByteArray content = pattern(3 * 1048576 + 5);
    const QString file = writeFile(QStringLiteral("report.bin"), content);

    QList<qint64> progress;
    const MessageID sent = test::runTask(ann->session->attachments().sendFile(
        file, bob->userID(), Kind::file, std::nullopt, [&](qint64 done, qint64) { progress.append(done); }));
    EXPECT_FALSE(progress.isEmpty());

    const MessageRecord received = bob->waitFor<E::MessageReceived>().record;
    EXPECT_EQ(received.msgID, sent);
    const MessagePayload payload = payloadOf(received);
    EXPECT_EQ(payload.t, Kind::file);
    // Stops the test here if the list is missing or has another length, because the lines below
    // read its first entry.
    ASSERT_TRUE(payload.att && payload.att->size() == 1);
    const MessagePayload::Attachment& descriptor = payload.att->first();
    EXPECT_EQ(descriptor.size, content.size()); // the plaintext's size
    EXPECT_EQ(descriptor.name, QStringLiteral("report.bin"));
    EXPECT_EQ(descriptor.chunks, 4);
    EXPECT_FALSE(descriptor.mime.has_value());

    // Files download on their own by default.
    const AttachmentRecord ready = waitForState(*bob, received.convID, blobOf(received), AttachmentState::ready);
    EXPECT_EQ(readAll(bob->session->vault().url(*ready.localPath)), content);
    EXPECT_EQ(ready.name, QStringLiteral("report.bin"));

    // Looks in the sender's own store under the blob ID taken from the received message. The
    // sender keeps a copy in its vault, so it can open the file later without the source file.
    const AttachmentRecord own = *ann->store->fetchAttachment(blobOf(received));
    EXPECT_EQ(own.state, AttachmentState::ready);
    EXPECT_TRUE(own.localPath->startsWith(QStringLiteral("files/")));
    EXPECT_EQ(readAll(ann->session->vault().url(*own.localPath)), content);
    // Sealing and downloading both work with temporary files in the scratch folder; once both
    // sides are ready, none may remain.
    EXPECT_EQ(scratchEntries(*ann), QString());
    EXPECT_EQ(scratchEntries(*bob), QString());
}

TEST_F(AttachmentEndToEndTest, ALargeRotatedPhotoArrivesUprightWithItsThumbnailBeforeOpening)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    // The stored pixels are 2400x1800 with a rotation tag, so the picture is shown as 1800x2400.
    // That lets the test tell stored size from shown size in each check below.
    const QString photo = writeImage(QStringLiteral("holiday.jpeg"), noise(2400, 1800), "jpeg", 100,
                                     QImageIOHandler::TransformationRotate90);
    const MessageID sent = test::runTask(ann->session->attachments().sendFile(photo, bob->userID(), Kind::image));
    const MessageRecord received = bob->waitFor<E::MessageReceived>().record;
    EXPECT_EQ(received.msgID, sent);
    const MessagePayload::Attachment descriptor = payloadOf(received).att->first();
    // The new extension shows that the picture was encoded again: sent as an original further
    // down, the same file keeps its name holiday.jpeg.
    EXPECT_EQ(descriptor.name, QStringLiteral("holiday.jpg"));
    EXPECT_EQ(descriptor.mime, QStringLiteral("image/jpeg"));
    // The shown size 1800x2400 is scaled so that its longer side is 1920: the factor is 1920 /
    // 2400 = 0.8, and 1800 * 0.8 = 1440.
    EXPECT_EQ(descriptor.w, 1440);
    EXPECT_EQ(descriptor.h, 1920);
    ASSERT_TRUE(descriptor.thumb.has_value());
    EXPECT_LE(descriptor.thumb->size, AttachmentService::thumbnailMaxBytes);

    // The thumbnail comes at once; the picture itself waits until it is opened.
    const BlobID blob = blobOf(received);
    // Waits for the thumbnail's path and not for a state, since the thumbnail is fetched apart
    // from the picture and the record's state describes the picture.
    const AttachmentRecord withThumb = waitForAttachments(*bob, received.convID, [&](const auto& all) {
        return all.contains(blob) && all.value(blob).thumbPath.has_value();
    }).value(blob);
    // Having a thumbnail must not move the record on: pending still means that the full picture
    // has not been downloaded.
    EXPECT_EQ(withThumb.state, AttachmentState::pending);
    EXPECT_FALSE(QImage(bob->session->vault().url(*withThumb.thumbPath)).isNull());

    // The task ends after the file and its record are written, so the store can be read directly
    // on the next line without another wait.
    test::runTask(bob->session->attachments().openAttachment(blob));
    const AttachmentRecord opened = *bob->store->fetchAttachment(blob);
    EXPECT_EQ(opened.state, AttachmentState::ready);
    QImageReader reader(bob->session->vault().url(*opened.localPath));
    reader.setAutoTransform(false); // upright in its pixels, not by a tag
    EXPECT_EQ(reader.read().size(), QSize(1440, 1920));

    // With originals on, the chosen pixels travel unchanged, and of the metadata only the orientation.
    ann->session->setSendsOriginalImages(true);
    test::runTask(ann->session->attachments().sendFile(photo, bob->userID(), Kind::image));
    const MessageRecord original = bob->waitFor<E::MessageReceived>().record;
    const MessagePayload::Attachment kept = payloadOf(original).att->first();
    EXPECT_EQ(kept.name, QStringLiteral("holiday.jpeg"));
    // No scaling happens to an original, but width and height are still given as shown: the
    // rotation swaps 2400x1800 to 1800x2400.
    EXPECT_EQ(kept.w, 1800);
    EXPECT_EQ(kept.h, 2400);
    test::runTask(bob->session->attachments().openAttachment(blobOf(original)));
    // The received bytes must equal the source file with its metadata stripped, not the source
    // file itself. If stripping gives no result, the stand-by text makes the comparison fail
    // instead of dereferencing an empty optional.
    EXPECT_EQ(readAll(bob->session->vault().url(*bob->store->fetchAttachment(blobOf(original))->localPath)),
              PictureMetadata::withoutMetadata(readAll(photo)).value_or(QByteArray("none")));
}

TEST_F(AttachmentEndToEndTest, NoSentPictureOrThumbnailCarriesMetadataButTheOrientation)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    const QString png = writeFile(QStringLiteral("cat.png"), test::pngWithMetadata(noise(900, 700), 1));
    const QString photo = writeFile(QStringLiteral("trip.jpg"), test::jpegWithMetadata(noise(600, 400), 6, 75));
    // Each row pairs a picture with the sender's originals setting; `left` is the line the
    // metadata probe must print for the downloaded picture. The thumbnail has the same expectation
    // in every row, so it needs no column.
    const struct {
        const char* what;
        QString file;
        bool originals;
        std::string left;
    } cases[] = {
        {"PNG with texts, re-encoded", png, false, ""},
        {"PNG with texts, as it is", png, true, ""},
        {"JPEG with a place, as it is", photo, true, "exif:orientation=6"},
        {"JPEG with a place, not made smaller", photo, false, "exif:orientation=6"},
    };
    for (const auto& c : cases) {
        // The setting stays on the session between sends, so each row sets it anew instead of
        // relying on what the row before left.
        ann->session->setSendsOriginalImages(c.originals);
        test::runTask(ann->session->attachments().sendFile(c.file, bob->userID(), Kind::image));
        const MessageRecord received = bob->waitFor<E::MessageReceived>().record;
        const BlobID blob = blobOf(received);
        const AttachmentRecord withThumb = waitForAttachments(*bob, received.convID, [&](const auto& all) {
            return all.contains(blob) && all.value(blob).thumbPath.has_value();
        }).value(blob);
        // If the observation ended early the record is a default one without a path, so this has
        // to stop the test before the path is dereferenced.
        ASSERT_TRUE(withThumb.thumbPath.has_value()) << c.what;
        const QByteArray thumbnail = readAll(bob->session->vault().url(*withThumb.thumbPath));
        EXPECT_EQ(test::pictureMetadataLine(thumbnail), "") << c.what;
        test::runTask(bob->session->attachments().openAttachment(blob));
        const QByteArray picture = readAll(bob->session->vault().url(*bob->store->fetchAttachment(blob)->localPath));
        EXPECT_EQ(test::pictureMetadataLine(picture), c.left) << c.what;
        // Searches the raw bytes as well as asking the probe, so text left in a place the probe
        // doesn't parse is still found.
        for (const QByteArray& bytes : {thumbnail, picture}) {
            EXPECT_FALSE(bytes.contains(test::secretAuthor)) << c.what;
            EXPECT_FALSE(bytes.contains(test::secretPath)) << c.what;
        }
    }
}

TEST_F(AttachmentEndToEndTest, AnImageBatchOfNineArrivesInOrderAndTenFailBeforeAnyUpload)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    QStringList pictures;
    // Widths run from 40 to 49, so all ten pictures differ and a swapped order would show when
    // their bytes are compared.
    for (int i = 0; i < 10; ++i)
        pictures.append(writeImage(QStringLiteral("p%1.png").arg(i), noise(40 + i, 30), "png", -1));

    // Clears what connecting has already logged, so that an empty log after the failed call means
    // the batch was refused on its count before anything reached the server.
    server.control()->clearRequestLog();
    EXPECT_THROW(test::runTask(ann->session->attachments().sendImageBatch(pictures, bob->userID(), std::nullopt)),
                 ImageBatchError);
    EXPECT_TRUE(server.control()->requestLog().isEmpty());

    QList<int> progress;
    // Drops p9.png, which brings the same list down to the largest size that is accepted.
    const QStringList nine = pictures.mid(0, 9);
    const MessageID sent = test::runTask(ann->session->attachments().sendImageBatch(
        nine, bob->userID(), std::nullopt, [&](int done, int) { progress.append(done); }));
    // Progress counts whole pictures here, unlike sendFile, which reports bytes: one call for each
    // picture, in ascending order.
    EXPECT_EQ(progress, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    const MessageRecord received = bob->waitFor<E::MessageReceived>().record;
    EXPECT_EQ(received.msgID, sent);
    const QList<MessagePayload::Attachment> att = *payloadOf(received).att;
    ASSERT_EQ(att.size(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(att.at(i).name, QStringLiteral("p%1.png").arg(i));
        EXPECT_EQ(att.at(i).mime, QStringLiteral("image/png"));
        // These pictures are tiny, at most 48x30, and go out without a thumbnail. That is also why
        // they are fetched without being opened, as the wait below needs.
        EXPECT_FALSE(att.at(i).thumb.has_value());
    }
    // Pictures without thumbnails download on their own, and keep their bytes.
    const auto all = waitForAttachments(*bob, received.convID, [](const auto& records) {
        return records.size() == 9
            && std::all_of(records.begin(), records.end(), [](const AttachmentRecord& r) { return r.state == AttachmentState::ready; });
    });
    // The hash has no useful order, so each record's idx, its position in the message, leads back
    // to the picture it came from.
    for (const AttachmentRecord& record : all)
        EXPECT_EQ(readAll(bob->session->vault().url(*record.localPath)), readAll(pictures.at(record.idx)));

    // A folder among the pictures undoes the batch: no vault copies, nothing sent.
    const QStringList withFolder{pictures.at(0), files.path()};
    EXPECT_THROW(test::runTask(ann->session->attachments().sendImageBatch(withFolder, bob->userID(), std::nullopt)),
                 AttachmentError);
}

// A client of ours sends at most nine pictures in a message; a peer's message with more is not
// taken in (a thousand of them in one group held the window for a minute when it was opened).
TEST_F(AttachmentEndToEndTest, AMessageWithMoreAttachmentsThanABatchIsNotTakenIn)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    // Resolved once for all three rounds. The result supplies what a direct send needs: the
    // conversation, the devices to encrypt for and the peer's directory head.
    const ChatSession::DirectTargets targets =
        test::runTask(ann->session->resolveDirectTargets(*ann->session->currentIdentity(), bob->userID()));
    // The counts sit on both sides of the limit, 9 and 10, with 1000 as the extreme. The first
    // shows that the hand-made payload is acceptable in itself, so the refusal of the others is
    // down to their count.
    for (const int count : {AttachmentService::maxBatchImages, AttachmentService::maxBatchImages + 1, 1000}) {
        SCOPED_TRACE(count);
        MessagePayload payload;
        payload.t = Kind::image;
        payload.att = QList<MessagePayload::Attachment>();
        for (int i = 0; i < count; ++i) {
            MessagePayload::Attachment picture;
            // No blob is uploaded for these descriptors. The test looks at what bob stores from
            // the message, not at a download.
            picture.blobId = BlobID::random().hex();
            picture.key = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
            picture.noncePrefix = QStringLiteral("AAAAAA==");
            picture.sha256 = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
            picture.size = 100;
            picture.chunkSize = AttachmentService::sealChunkSize;
            picture.chunks = 1;
            picture.name = QStringLiteral("%1.png").arg(i);
            picture.mime = QStringLiteral("image/png");
            payload.att->append(picture);
        }
        // Goes through the session's general send, because sendImageBatch would refuse more than
        // nine pictures before sending.
        const MessageID sent = test::runTask(ann->session->send(
            payload, targets.conversationID, targets.devices,
            ChatSession::directSendOptions(bob->userID(), targets.peer.dirHead, true)));
        // Whatever became of it, the text after it arrives.
        const MessageID marker = test::runTask(ann->session->sendText(bob->userID(), QStringLiteral("marker")));
        // A message that is not taken in gives no event to wait for. The marker was sent after it,
        // so once the marker is here the message has been dealt with and its absence from the
        // store means something.
        bob->waitFor<E::MessageReceived>([&](const E::MessageReceived& e) { return e.record.msgID == marker; });
        EXPECT_EQ(bob->store->fetchMessage(sent).has_value(), count <= AttachmentService::maxBatchImages);
        // A refused message must leave no attachment records either, otherwise the conversation
        // would still list pictures that belong to no message.
        EXPECT_EQ(bob->store->fetchMessageAttachments(sent).size(),
                  size_t(count <= AttachmentService::maxBatchImages ? count : 0));
    }
}

TEST_F(AttachmentEndToEndTest, VoiceDownloadsOnItsOwnWithinTheSizeLimitOnly)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    // Turns automatic file downloads off and allows voice up to 1000 bytes: the 5000-byte clip is
    // over the limit and the 500-byte one is within it.
    bob->session->setAutomaticDownloads(false, 1000, false);
    const QString big = writeFile(QStringLiteral("long.m4a"), pattern(5000, 2));
    const QString small = writeFile(QStringLiteral("short.m4a"), pattern(500, 3));
    const QByteArray waveform("\x01\x05\x09", 3);

    test::runTask(ann->session->attachments().sendVoice(bob->userID(), std::nullopt, big, 4000, waveform));
    const MessageRecord first = bob->waitFor<E::MessageReceived>().record;
    test::runTask(ann->session->attachments().sendVoice(bob->userID(), std::nullopt, small, 1500, waveform));
    const MessageRecord second = bob->waitFor<E::MessageReceived>().record;
    const MessagePayload::Attachment descriptor = payloadOf(second).att->first();
    EXPECT_EQ(descriptor.mime, QStringLiteral("audio/mp4"));
    EXPECT_EQ(descriptor.durMs, 1500);
    EXPECT_EQ(descriptor.waveform, QString::fromLatin1(waveform.toBase64()));

    // The older, larger one came first in the loop's order and was passed over.
    waitForState(*bob, second.convID, blobOf(second), AttachmentState::ready);
    // Read without a wait: the loop has already passed this clip by the time the later one is
    // ready. Pending, not failed, means that it can still be opened by hand.
    EXPECT_EQ(bob->store->fetchAttachment(blobOf(first))->state, AttachmentState::pending);
}

TEST_F(AttachmentEndToEndTest, ExpiredAndTamperedBlobsEndInTheirStates)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    // With every automatic download off, both blobs stay on the server untouched until the test
    // has expired one and damaged the other.
    bob->session->setAutomaticDownloads(false, std::nullopt, false);
    test::runTask(ann->session->attachments().sendFile(writeFile(QStringLiteral("a.bin"), pattern(100, 4)),
                                                       bob->userID(), Kind::file));
    const MessageRecord expired = bob->waitFor<E::MessageReceived>().record;
    test::runTask(ann->session->attachments().sendFile(writeFile(QStringLiteral("b.bin"), pattern(100, 5)),
                                                       bob->userID(), Kind::file));
    const MessageRecord tampered = bob->waitFor<E::MessageReceived>().record;

    server.control()->expireBlob(blobOf(expired).hex());
    // Catches the exception by hand instead of using EXPECT_THROW because its value is compared
    // too: it must name this very blob.
    try {
        test::runTask(bob->session->attachments().openAttachment(blobOf(expired)));
        ADD_FAILURE() << "an expired blob opened";
    } catch (const AttachmentError& error) {
        EXPECT_EQ(error, AttachmentError::gone(blobOf(expired)));
    }
    // The failure is both thrown to the caller and kept in the record, so the state can still be
    // shown after the exception is gone.
    const AttachmentRecord gone = *bob->store->fetchAttachment(blobOf(expired));
    EXPECT_EQ(gone.state, AttachmentState::expired);
    EXPECT_EQ(gone.error, QString::fromUtf8("服务端已过期（附件保留 60 天）"));

    server.control()->corruptBlob(blobOf(tampered).hex());
    try {
        test::runTask(bob->session->attachments().openAttachment(blobOf(tampered)));
        ADD_FAILURE() << "a tampered blob opened";
    } catch (const BlobCodec::CodecError& error) {
        // The damage has to be found by the hash check, so another kind of codec error would also
        // fail the test.
        EXPECT_EQ(error.kind(), BlobCodec::CodecError::Kind::hashMismatch);
    }
    const AttachmentRecord failed = *bob->store->fetchAttachment(blobOf(tampered));
    EXPECT_EQ(failed.state, AttachmentState::failed);
    // Bytes that fail the check must not get a path in the vault, and the partial download must be
    // gone from scratch as well.
    EXPECT_FALSE(failed.localPath.has_value());
    EXPECT_EQ(scratchEntries(*bob), QString());
}

TEST_F(AttachmentEndToEndTest, ABlobThatFailsItsCheckWaitsForTheUserWhileTheLoopFetchesTheOthers)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    // Keeps the loop idle while the three messages arrive, so that one blob can be damaged before
    // the first attempt to fetch it.
    bob->session->setAutomaticDownloads(false, std::nullopt, false);
    QList<MessageRecord> received;
    for (int i = 0; i < 3; ++i) {
        const QString file = writeFile(QStringLiteral("f%1.bin").arg(i), pattern(i == 0 ? 4000 : 24, 20 + i));
        test::runTask(ann->session->attachments().sendFile(file, bob->userID(), Kind::file));
        received.append(bob->waitFor<E::MessageReceived>().record);
    }
    const BlobID bad = blobOf(received.first());
    const ConversationID conv = received.first().convID;
    server.control()->corruptBlob(bad.hex());
    server.control()->clearRequestLog();
    // Counts GET requests whose path ends in the damaged blob's ID; each comparison adds 0 or 1.
    // The log was cleared just above, so the number covers what happens from here on.
    const auto downloadsOfBad = [&] {
        qsizetype count = 0;
        for (const auto& request : server.control()->requestLog())
            count += request.method == QLatin1String("GET") && request.path.endsWith(bad.hex());
        return count;
    };

    // The bad blob comes first in the loop's order; the two after it still arrive.
    bob->session->setAutomaticDownloads(true, std::nullopt, false);
    waitForState(*bob, conv, blobOf(received.at(2)), AttachmentState::ready);
    waitForState(*bob, conv, blobOf(received.at(1)), AttachmentState::ready);
    // Read without a wait, which relies on the bad blob having been tried before the two that are
    // now ready.
    const AttachmentRecord failed = *bob->store->fetchAttachment(bad);
    EXPECT_EQ(failed.state, AttachmentState::failed);
    EXPECT_FALSE(failed.localPath.has_value());
    EXPECT_EQ(downloadsOfBad(), 1);

    // A later message starts another run, which leaves the bad blob alone.
    test::runTask(ann->session->attachments().sendFile(writeFile(QStringLiteral("later.bin"), pattern(24, 30)),
                                                       bob->userID(), Kind::file));
    const MessageRecord later = bob->waitFor<E::MessageReceived>().record;
    waitForState(*bob, conv, blobOf(later), AttachmentState::ready);
    // The count is still 1 although the loop ran again and fetched the new file: a failed record
    // is no longer a candidate for automatic download.
    EXPECT_EQ(downloadsOfBad(), 1);
    EXPECT_EQ(bob->store->fetchAttachment(bad)->state, AttachmentState::failed);

    // The user's retry still fetches it.
    EXPECT_THROW(test::runTask(bob->session->attachments().openAttachment(bad)), BlobCodec::CodecError);
    EXPECT_EQ(downloadsOfBad(), 2);
}

TEST_F(AttachmentEndToEndTest, AFileAskedForTwiceAtOnceIsDownloadedAndWrittenOnce)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    bob->session->setAutomaticDownloads(false, std::nullopt, false);
    const QByteArray bytes = pattern(300000, 40);
    test::runTask(ann->session->attachments().sendFile(writeFile(QStringLiteral("report.pdf"), bytes), bob->userID(),
                                                       Kind::file));
    const MessageRecord record = bob->waitFor<E::MessageReceived>().record;
    const BlobID blob = blobOf(record);
    server.control()->clearRequestLog();

    // Both requests are under way together, as the automatic loop and a click can be.
    QCoro::Task<void> first = bob->session->attachments().openAttachment(blob);
    QCoro::Task<void> second = bob->session->attachments().openAttachment(blob);
    test::runTask(std::move(first));
    test::runTask(std::move(second));

    const AttachmentRecord saved = *bob->store->fetchAttachment(blob);
    ASSERT_TRUE(saved.localPath.has_value());
    const QString path = bob->session->vault().url(*saved.localPath);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("report.pdf"));
    EXPECT_EQ(readAll(path), bytes);
    // A second write would show as another file beside the first, so the folder must hold exactly
    // this one name.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("report.pdf")});
    qsizetype downloads = 0;
    for (const auto& request : server.control()->requestLog())
        downloads += request.method == QLatin1String("GET") && request.path.endsWith(blob.hex());
    // The later request has to join the download under way instead of starting its own, so one GET
    // serves both.
    EXPECT_EQ(downloads, 1);
}

TEST_F(AttachmentEndToEndTest, AVoiceClipIsStoredUnderTheExtensionOfItsBytesNotItsName)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    // An MP4 file-type box followed by filler. The length 24 is given because the literal contains
    // zero bytes; it matches the box size 0x18 = 24 and leaves out the literal's last four
    // characters. The literal is split after \x18 because the f of ftyp would otherwise be read as
    // another hex digit.
    const QByteArray clip =
        QByteArray("\x00\x00\x00\x18" "ftypM4A \x00\x00\x02\x00M4A mp42isom", 24) + pattern(200, 50);
    const QByteArray waveform("\x01\x05", 2);
    test::runTask(ann->session->attachments().sendVoice(bob->userID(), std::nullopt,
                                                        writeFile(QStringLiteral("clip.sh"), clip), 1000, waveform));
    const MessageRecord voice = bob->waitFor<E::MessageReceived>().record;
    test::runTask(ann->session->attachments().sendVoice(
        bob->userID(), std::nullopt, writeFile(QStringLiteral("noise.desktop"), pattern(200, 51)), 1000, waveform));
    const MessageRecord noise = bob->waitFor<E::MessageReceived>().record;
    // The descriptor still carries the sender's file name. It is the receiver that declines to use
    // its extension.
    EXPECT_EQ(payloadOf(voice).att->first().name, QStringLiteral("clip.sh"));

    const AttachmentRecord stored = waitForState(*bob, voice.convID, blobOf(voice), AttachmentState::ready);
    // The expected path is the one the vault makes for a name ending in m4a, so the sh extension
    // from the message has no part in it.
    EXPECT_EQ(*stored.localPath, AttachmentVault::relativePath(blobOf(voice), QStringLiteral("a.m4a")));
    const AttachmentRecord unknown = waitForState(*bob, noise.convID, blobOf(noise), AttachmentState::ready);
    // These random bytes match no known audio type, so the clip is stored as if it had no name,
    // and the desktop extension is dropped too.
    EXPECT_EQ(*unknown.localPath, AttachmentVault::relativePath(blobOf(noise), std::nullopt));
}

TEST_F(AttachmentEndToEndTest, ACancelledUploadStopsAndLeavesNothingBehind)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    const QString file = writeFile(QStringLiteral("big.bin"), pattern(4 * 1048576, 6));
    std::stop_source stop;
    int chunksSent = 0;
    // Asks for the stop from inside the first progress report, so the cancellation falls in the
    // middle of the upload on every run, with no timing involved.
    const auto cancelAfterFirstChunk = [&](qint64, qint64) {
        ++chunksSent;
        stop.request_stop();
    };
    EXPECT_THROW(test::runTask(ann->session->attachments().sendFile(file, bob->userID(), Kind::file, std::nullopt,
                                                                     cancelAfterFirstChunk, stop.get_token())),
                 OperationCancelled);
    // A second report would mean that the upload went on after the stop was requested.
    EXPECT_EQ(chunksSent, 1);
    EXPECT_EQ(scratchEntries(*ann), QString());
    // The conversation ID is computed from the two user IDs, since no message exists to read it
    // from. The cancelled send must not leave a message in the sender's history.
    EXPECT_TRUE(ann->store->fetchMessagesBefore(Conversation::directID(ann->userID(), bob->userID()), std::nullopt, 5)
                    .empty());

    // A folder or a missing file is refused before anything is sealed.
    server.control()->clearRequestLog();
    for (const QString& refused : {files.path(), files.filePath(QStringLiteral("gone.bin"))}) {
        EXPECT_THROW(test::runTask(ann->session->attachments().sendFile(refused, bob->userID(), Kind::file)),
                     AttachmentError)
            << refused.toStdString();
    }
    EXPECT_TRUE(server.control()->requestLog().isEmpty());
}

} // namespace
} // namespace tessarin

namespace tessarin {
namespace {

using namespace std::chrono_literals;
using test::SessionClient;
namespace E = SessionEvents;

// Viewed state between the own devices.
class AttachmentViewSyncEndToEndTest : public AttachmentEndToEndTest {
protected:
    // Polls the condition while Qt's event loop keeps running, which the clients' tasks need to
    // make progress. Returns false after 20000 ms, so callers wrap it in an expectation.
    static bool until(const std::function<bool()>& done) { return QTest::qWaitFor(done, 20000); }

    // Waits until the device's pump is done, then until everything it sent has been handled by
    // the other own device (a note to self sent after it arrives there later).
    static void settle(SessionClient& viewer, SessionClient& other)
    {
        // This wait has to come before the marker is sent. A marker sent while the pump is still
        // working could overtake an announcement, and its arrival would then prove nothing.
        EXPECT_TRUE(until([&] { return !viewer.session->attachments().isSyncingAttachmentViews(); }));
        const MessageID marker = test::runTask(viewer.session->sendText(viewer.userID(), QStringLiteral("marker")));
        other.waitFor<E::MessageReceived>([&](const auto& event) { return event.record.msgID == marker; });
    }

    // Builds the header a genuine receipt from another own device would have: the user's
    // conversation with themselves, and the user as the sender. Each call takes a fresh message
    // ID, so no receipt is passed over as a repeat of an earlier one.
    static MessageHeader ownReceiptHeader(SessionClient& receiver, const DeviceID& sender)
    {
        MessageHeader header;
        header.conversationID = Conversation::directID(receiver.userID(), receiver.userID());
        header.messageID = MessageID::random();
        header.senderUserID = receiver.userID();
        header.senderDeviceID = sender;
        return header;
    }
};

TEST_F(AttachmentViewSyncEndToEndTest, AViewOnOneDeviceIsFetchedInTheBackgroundOnTheOther)
{
    auto ann = client(QStringLiteral("ann"));
    auto annLaptop = test::addSecondDevice(*ann);
    auto bob = client(QStringLiteral("bob"));
    // Files don't download by themselves on the laptop, but the last argument lets it fetch those
    // viewed on another own device. A finished download there is therefore down to the view.
    annLaptop->session->setAutomaticDownloads(false, 1048576, true);
    const QByteArray content = pattern(2000, 3);
    const MessageID sent = test::runTask(
        bob->session->attachments().sendFile(writeFile(QStringLiteral("a.bin"), content), ann->userID(), Kind::file));
    const MessageRecord received = ann->waitFor<E::MessageReceived>([&](const auto& e) { return e.record.msgID == sent; }).record;
    // The laptop must have the message, and with it the attachment's record, before it can fetch a
    // blob that it is told was viewed.
    annLaptop->waitFor<E::MessageReceived>([&](const auto& e) { return e.record.msgID == sent; });
    const BlobID blob = blobOf(received);

    // A file that is not on this device yet does not count as viewed.
    test::runTask(ann->session->attachments().markAttachmentViewed(BlobID::random()));
    EXPECT_TRUE(ann->store->pendingViewedAnnouncements(100).empty());

    // Opening comes first because a view counts only once the file is on this device.
    test::runTask(ann->session->attachments().openAttachment(blob));
    test::runTask(ann->session->attachments().markAttachmentViewed(blob));
    settle(*ann, *annLaptop);
    // An announcement leaves the pending list once it has been sent, so an empty list here means
    // that the view went out.
    EXPECT_TRUE(ann->store->pendingViewedAnnouncements(100).empty());
    EXPECT_TRUE(annLaptop->store->isViewedElsewhere(blob));
    const AttachmentRecord fetched = waitForState(*annLaptop, received.convID, blob, AttachmentState::ready);
    // The record's path is relative to the vault's root, so the root is put in front of it.
    QFile file(annLaptop->session->vault().root() + QLatin1Char('/') + *fetched.localPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);

    // Received state is not echoed, and viewing it there too announces nothing new.
    test::runTask(annLaptop->session->attachments().markAttachmentViewed(blob));
    EXPECT_TRUE(annLaptop->store->pendingViewedAnnouncements(100).empty());

    // Many views go out in batches of 100, in id order.
    std::vector<BlobID> many;
    for (int i = 0; i < 250; ++i) {
        many.push_back(BlobID::random());
        // Writes straight to the store, past the service's check that the file is present, so
        // random IDs will do. Nothing starts the pump in this case, which is why the test starts
        // it itself below.
        ann->store->markAttachmentViewed(many.back());
    }
    ann->session->startAttachmentViewPump(false);
    // 250 views make batches of 100, 100 and 50. The marker follows all three, so the laptop has
    // handled the last batch when this returns.
    settle(*ann, *annLaptop);
    for (const BlobID& viewed : many)
        ASSERT_TRUE(annLaptop->store->isViewedElsewhere(viewed));

    // A device that comes later asks for the whole state when it connects.
    auto annTablet = test::addSecondDevice(*ann);
    // The tablet didn't exist when these views were announced, so it can know them only by asking.
    // One view from the first announcement and one from the batches are checked.
    EXPECT_TRUE(until([&] { return annTablet->store->isViewedElsewhere(blob) && annTablet->store->isViewedElsewhere(many.front()); }));
}

TEST_F(AttachmentViewSyncEndToEndTest, OnlyWellFormedReceiptsOfAnotherOwnDeviceAreApplied)
{
    auto ann = client(QStringLiteral("ann"));
    auto annLaptop = test::addSecondDevice(*ann);
    auto bob = client(QStringLiteral("bob"));
    const BlobID blob = BlobID::random();
    const DeviceID laptop = annLaptop->deviceID();
    const auto hexes = [](int count) {
        QStringList ids;
        for (int i = 0; i < count; ++i)
            ids.append(BlobID::random().hex());
        return ids;
    };

    struct Case {
        const char* name;
        std::function<void(MessagePayload&, MessageHeader&)> change;
    };
    // Each entry spoils one thing in a receipt that would otherwise be applied, so an entry that
    // gets through points at the one rule that let it pass. In the first, 100 random IDs plus the
    // blob make 101, one over the batch size.
    const Case ignored[] = {
        {"101 ids", [&](MessagePayload& p, MessageHeader&) { p.viewedBlobs = hexes(100) << blob.hex(); }},
        {"no ids", [](MessagePayload& p, MessageHeader&) { p.viewedBlobs = QStringList(); }},
        {"an id twice", [&](MessagePayload& p, MessageHeader&) { p.viewedBlobs = QStringList{blob.hex(), blob.hex()}; }},
        {"an id in both cases",
         [&](MessagePayload& p, MessageHeader&) { p.viewedBlobs = QStringList{blob.hex(), blob.hex().toUpper()}; }},
        {"request false", [](MessagePayload& p, MessageHeader&) { p.requestViewed = false; }},
        {"request with ids", [](MessagePayload& p, MessageHeader&) { p.requestViewed = true; }},
        {"a read receipt's upTo", [](MessagePayload& p, MessageHeader&) { p.upTo = QStringLiteral("x"); }},
        {"ephemeral", [](MessagePayload&, MessageHeader& h) { h.messageClass = Proto::MessageClass::ephemeral; }},
        {"this device", [&](MessagePayload&, MessageHeader& h) { h.senderDeviceID = ann->deviceID(); }},
        {"another user", [&](MessagePayload&, MessageHeader& h) { h.senderUserID = bob->userID(); }},
        {"another conversation",
         [&](MessagePayload&, MessageHeader& h) { h.conversationID = Conversation::directID(ann->userID(), bob->userID()); }},
        {"inside a group", [](MessagePayload&, MessageHeader& h) { h.setTLV(Proto::TLVType::groupEpoch, GroupChain::epochBytes(1)); }},
        {"an unknown device", [](MessagePayload&, MessageHeader& h) { h.senderDeviceID = DeviceID::random(); }},
    };
    for (const Case& c : ignored) {
        SCOPED_TRACE(c.name);
        MessagePayload payload;
        payload.t = MessagePayload::Kind::receipt;
        payload.viewedBlobs = QStringList{blob.hex()};
        MessageHeader header = ownReceiptHeader(*ann, laptop);
        c.change(payload, header);
        // Hands the receipt directly to the receiving method, since an honest client would not
        // send such headers. It must return normally: an ignored receipt is not an error, and an
        // exception would fail the test.
        test::runTask(ann->session->attachments().receiveAttachmentViews(payload, header));
        EXPECT_FALSE(ann->store->isViewedElsewhere(blob));
    }

    // An ID that can't be parsed is treated differently from the cases above: it makes the payload
    // invalid, so the call throws instead of passing over it.
    MessagePayload malformed;
    malformed.t = MessagePayload::Kind::receipt;
    malformed.viewedBlobs = QStringList{QStringLiteral("not hex")};
    EXPECT_THROW(test::runTask(ann->session->attachments().receiveAttachmentViews(malformed, ownReceiptHeader(*ann, laptop))),
                 ProtoError);

    // A well-formed one applies once, however often it is delivered.
    MessagePayload announcement;
    announcement.t = MessagePayload::Kind::receipt;
    announcement.viewedBlobs = QStringList{blob.hex()};
    // Keeps the header in a variable because its message ID is needed again for the repeated
    // delivery below.
    const MessageHeader header = ownReceiptHeader(*ann, laptop);
    test::runTask(ann->session->attachments().receiveAttachmentViews(announcement, header));
    EXPECT_TRUE(ann->store->isViewedElsewhere(blob));
    // The same message ID is offered to the store a second time, and false says that it was
    // already recorded, so a repeat changes nothing.
    EXPECT_FALSE(ann->store->recordViewedElsewhere(header.messageID, {blob}, false));

    // A user with one device keeps the views pending until another device exists.
    bob->store->markAttachmentViewed(blob);
    bob->session->startAttachmentViewPump(true);
    EXPECT_TRUE(until([&] { return !bob->session->attachments().isSyncingAttachmentViews(); }));
    // The view must still be listed after the run. Clearing it here would mean that a device added
    // later is not told through this list.
    EXPECT_EQ(bob->store->pendingViewedAnnouncements(100), std::vector<BlobID>{blob});
}

} // namespace
} // namespace tessarin
