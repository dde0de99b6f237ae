#pragma once

#include "TessarinCore/Json/JsonReader.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// Sealed moments items as the server stores them; bytes stay base64 text for the engine.
struct MomentPostDTO {
    QString postId;
    QString authorUid;
    qint64 epochId = 0;
    QString hdr;
    QString ct;
    QString sig;
    qint64 createdAt = 0;

    static MomentPostDTO fromJson(const JsonReader& json);
    QJsonObject toJson() const;
    bool operator==(const MomentPostDTO&) const = default;
};

// Older servers name the commenter "commenter"; "commenterUid" wins when both are there.
struct MomentCommentDTO {
    QString commentId;
    QString postId;
    QString commenter;
    QString hdr;
    QString ct;
    QString sig;
    std::optional<QString> attestation;
    qint64 createdAt = 0;

    static MomentCommentDTO fromJson(const JsonReader& json);
    QJsonObject toJson() const; // current keys only
    bool operator==(const MomentCommentDTO&) const = default;
};

// Older servers name the liker "liker"; "likerUid" wins when both are there.
struct MomentLikeDTO {
    std::optional<QString> postId;
    QString liker;
    QString ct;
    qint64 createdAt = 0;

    static MomentLikeDTO fromJson(const JsonReader& json);
    QJsonObject toJson() const; // current keys only
    bool operator==(const MomentLikeDTO&) const = default;
};

struct CommentsResponse {
    QList<MomentCommentDTO> comments;
    QList<MomentLikeDTO> likes;

    static CommentsResponse fromJson(const JsonReader& json);
};

} // namespace tessarin
