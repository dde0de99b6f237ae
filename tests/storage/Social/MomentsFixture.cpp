/*
 * Builds the rows that moments tests start from. Posts, comments and likes are saved through the
 * store and handed back as records, so a test can compare results with them; comments and likes
 * take their post's ID from such a record. Contacts bypass the store and go in and out by SQL on a
 * raw connection opened for each call.
 */
#include "tests/storage/Social/MomentsFixture.h"

namespace tessarin::test {

MomentPostRecord MomentsFixture::post(const UserID& author, qint64 createdAt, bool verified,
                                      std::optional<QString> text)
{
    const MomentPostRecord record{PostID::random(), author, 1, createdAt, std::move(text), std::nullopt, verified,
                                  createdAt + 5};
    store->saveMomentPost(record);
    return record;
}

MomentCommentRecord MomentsFixture::comment(const MomentPostRecord& post, const UserID& commenter, qint64 createdAt,
                                            bool verified, std::optional<CommentID> replyTo, QString text)
{
    const MomentCommentRecord record{CommentID::random(), post.postID, commenter, replyTo, createdAt,
                                     std::move(text),     verified,    false};
    store->saveMomentComment(record);
    return record;
}

MomentLikeRecord MomentsFixture::like(const MomentPostRecord& post, const UserID& liker, qint64 createdAt)
{
    const MomentLikeRecord record{post.postID, liker, createdAt};
    store->saveMomentLike(record);
    return record;
}

UserID MomentsFixture::contact()
{
    const UserID userID = UserID::random();
    rawConnection()->execute("INSERT INTO contact(userID, username, ikSigPub, ikDhPub, pinnedAt) VALUES (?, 'c', x'01', x'02', 1)",
                             userID);
    return userID;
}

void MomentsFixture::deleteContact(const UserID& userID)
{
    auto db = rawConnection();
    // SQLite keeps this setting per connection and normally starts with it off. Without it,
    // deleting the contact would not act on the rows that refer to it.
    db->execute("PRAGMA foreign_keys = ON");
    db->execute("DELETE FROM contact WHERE userID = ?", userID);
}

} // namespace tessarin::test
