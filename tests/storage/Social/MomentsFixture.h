#pragma once

// A store with small builders for posts, comments, likes and contacts.

#include "tests/storage/StoreFixture.h"

#include <optional>

namespace tessarin::test {

class MomentsFixture : public StoreFixture {
protected:
    MomentPostRecord post(const UserID& author, qint64 createdAt, bool verified = true,
                          std::optional<QString> text = std::nullopt);
    MomentCommentRecord comment(const MomentPostRecord& post, const UserID& commenter, qint64 createdAt,
                                bool verified = true, std::optional<CommentID> replyTo = std::nullopt,
                                QString text = QStringLiteral("nice"));
    MomentLikeRecord like(const MomentPostRecord& post, const UserID& liker, qint64 createdAt);
    // A contact row, written directly: key grants refer to contacts.
    UserID contact();
    void deleteContact(const UserID& userID);

    const UserID me = UserID::random();
    const UserID friendA = UserID::random();
    const UserID friendB = UserID::random();
};

} // namespace tessarin::test
