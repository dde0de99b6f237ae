/*
 * Supplies moments tests with a registered model, short writers for store rows and encoded
 * payloads, and readers for what the model makes of them. The writers make random IDs and return
 * the record, whose ID then links attachments, comments and likes to the post and finds it again
 * through item(). Writing a row does not wait for the model's list to be rebuilt, so a test has to
 * see to that before it reads. The gate at the end stands apart: passed in as the model's file
 * check, it keeps a rebuild suspended while the test acts.
 */
#pragma once

#include "tests/e2e/LogCapture.h"
#include "tests/model/ModelFixture.h"

#include "Tessarin/Model/MomentsModel.h"
#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "Tessarin/Model/OffMainThread.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QDir>
#include <QFile>

namespace tessarin::test {

namespace E = SessionEvents;

// A signed-in model over the fake engine whose moments calls the test scripts, with posts,
// media, comments and likes written straight into its store. The connection stays down unless
// a test brings it up, so no poll runs behind a test's back.
class MomentsFixture : public ModelFixture {
protected:
    void SetUp() override
    {
        // Assigned before makeModel(), so the clock is in place when the model is built.
        momentsClock = clock;
        makeModel();
        runTask(model->start());
        registerReady();
    }

    MomentsModel& moments() { return model->moments(); }
    FakeMomentsSession& session() { return fake->momentsSession; }
    ChatStore& store() { return model->store(); }
    UserID me() const { return model->identity()->userID; }

    void connectModel()
    {
        fake->events()->yield(E::ConnectionState{ChatConnectionState::connected()});
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return model->connection() == ChatConnectionState::connected(); }));
    }

    UserID contact(const QString& username, std::optional<QString> note = std::nullopt)
    {
        const UserID user = UserID::random();
        store().pinContactIdentity(user, username, QByteArray(32, 's'), QByteArray(32, 'd'), 1, std::nullopt,
                                   QDateTime::currentDateTimeUtc());
        store().setContactNote(user, note);
        // Run to its end, so the model has read the new contact by the time the ID is returned.
        runTask(model->reloadContacts());
        return user;
    }

    static MessagePayload::Attachment medium(const BlobID& blob)
    {
        MessagePayload::Attachment attachment;
        // The payload carries blob IDs as hex text, while the store records hold the ID itself.
        attachment.blobId = blob.hex();
        attachment.w = 640;
        attachment.h = 480;
        return attachment;
    }
    static QByteArray imagesPayload(const QList<BlobID>& blobs)
    {
        MomentPostPayload payload;
        // The list is optional and must be created before anything is appended. With no blobs the
        // payload therefore has an empty list, not a missing one.
        payload.images.emplace();
        for (const BlobID& blob : blobs)
            payload.images->append(medium(blob));
        return payload.encoded();
    }
    static QByteArray videoPayload(const BlobID& video, std::optional<BlobID> poster)
    {
        MomentPostPayload payload;
        payload.video = medium(video);
        payload.video->durMs = 1500;
        // Without a poster the field stays unset, which gives a video post that has no still
        // image.
        if (poster)
            payload.videoPoster = medium(*poster);
        return payload.encoded();
    }

    static QByteArray linkPayload(const QString& url)
    {
        MomentPostPayload payload;
        payload.link = MomentLinkPayload{url, QStringLiteral("一篇文章"), std::nullopt, std::nullopt};
        return payload.encoded();
    }

    MomentPostRecord post(const UserID& author, qint64 createdAt, QString text = QStringLiteral("hi"),
                          std::optional<QByteArray> payload = std::nullopt, bool verified = true)
    {
        MomentPostRecord record;
        record.postID = PostID::random();
        record.authorUserID = author;
        record.createdAt = createdAt;
        record.text = std::move(text);
        // Leaving the payload out stores an empty JSON object, so a post made here has a payload
        // in either case.
        record.payload = payload ? payload : std::optional<QByteArray>(QByteArray("{}"));
        record.sigVerified = verified;
        store().saveMomentPost(record);
        return record;
    }
    void attachment(const PostID& postID, const BlobID& blob, qint64 idx, qint64 state,
                    std::optional<QString> localPath = std::nullopt)
    {
        MomentAttachmentRecord record;
        record.blobID = blob;
        record.postID = postID;
        record.idx = idx;
        record.state = state;
        record.localPath = std::move(localPath);
        store().saveMomentAttachment(record);
        // Writes state and path again through the update call, which finds the row by blob. The
        // path is read from the record because the parameter was moved from above.
        store().updateMomentAttachmentState(blob, state, record.localPath);
    }
    // A file in the vault; returns its path relative to the vault.
    QString vaultFile(const QString& name)
    {
        // Opening does not create folders, so a name with a subfolder needs that folder to exist
        // already. The file is closed when this function returns.
        QFile file(QDir(model->vault().root()).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return name;
    }
    MomentCommentRecord comment(const PostID& postID, const UserID& commenter, qint64 createdAt,
                                std::optional<CommentID> replyTo = std::nullopt, bool verified = true)
    {
        MomentCommentRecord record;
        record.commentID = CommentID::random();
        record.postID = postID;
        record.commenterUserID = commenter;
        record.replyToCommentID = replyTo;
        record.createdAt = createdAt;
        record.text = QStringLiteral("c");
        record.sigVerified = verified;
        store().saveMomentComment(record);
        return record;
    }
    void like(const PostID& postID, const UserID& liker, qint64 at)
    {
        store().saveMomentLike({postID, liker, at});
    }

    // Searches the list as it is now and returns a copy, which later rebuilds do not change. Empty
    // when the post is not listed.
    std::optional<MomentItem> item(const PostID& postID)
    {
        for (const MomentItem& entry : moments().momentItems()) {
            if (entry.id == postID.hex())
                return entry;
        }
        return std::nullopt;
    }
    QString bannerText() const { return model->banner() ? model->banner()->text : QString(); }
};

// Holds the file checks of rebuilds until the test opens it.
struct FileCheckGate {
    bool open = false;
    // Checks held at the gate right now; a test can wait for this to rise before it acts.
    int waiting = 0;
    std::shared_ptr<Wakeup> opened = std::make_shared<Wakeup>();

    // The returned function keeps a pointer to this gate and reads it again after each wake, so
    // the gate must outlive the checks it holds.
    MomentsModel::FileCheck check()
    {
        return [this](QStringList paths, QString root) -> QCoro::Task<QSet<QString>> {
            ++waiting;
            // A reference of its own keeps the wakeup alive for as long as this check waits on it.
            std::shared_ptr<Wakeup> wakeup = opened;
            // Tested again after each wake, and skipped altogether once the gate is open, so later
            // checks pass straight through.
            while (!open)
                co_await wakeup->wait();
            --waiting;
            const QCoro::Task<QSet<QString>> checking = MomentsModel::existingMomentFilePaths(paths, root);
            co_return co_await checking;
        };
    }
    void release()
    {
        // Set before the wake: a check that woke to a closed gate would go back to waiting, with
        // nothing left to wake it.
        open = true;
        opened->wakeAll();
    }
};

} // namespace tessarin::test
