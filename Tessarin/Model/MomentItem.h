#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Moments/MomentLinkPayload.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tessarin {

// The view models of the moments pages. The model builds them from the store; pages only read
// them and hand their identifiers (32 lower-case hexadecimal characters) back to the model.

// The video of a post.
struct MomentVideoItem {
    QString blobID;
    std::optional<QUrl> localURL;
    std::optional<QUrl> posterURL;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<qint64> durationMs;
    // Fetch states: 2 the file is here, 3 and 4 failed, anything else still being fetched.
    qint64 state = 0;
    qint64 posterState = 0;

    friend bool operator==(const MomentVideoItem&, const MomentVideoItem&) = default;
};

// One comment of a post.
struct MomentCommentItem {
    QString id;
    QString authorName;
    bool authorIsMe = false;
    // Absent for a comment on the post itself.
    std::optional<QString> replyToName;
    QString text;
    QDateTime createdAt;
    bool attested = false;
    std::optional<UserID> authorUserID;

    friend bool operator==(const MomentCommentItem&, const MomentCommentItem&) = default;
};

// One post.
struct MomentItem {
    QString id;
    QString authorName;
    bool authorIsMe = false;
    QDateTime createdAt;
    QString text;
    QList<QUrl> imagePaths;
    qint64 pendingImages = 0;
    QStringList likes;
    bool likedByMe = false;
    QList<MomentCommentItem> comments;
    bool signatureVerified = false;
    std::optional<UserID> authorUserID;
    QList<UserID> likerUserIDs;
    QStringList failedImageIDs;
    std::optional<MomentVideoItem> video;
    std::optional<MomentLinkPayload> link;

    friend bool operator==(const MomentItem&, const MomentItem&) = default;
};

} // namespace tessarin
