// Which moments posts the user has seen, for the new-posts hint.
#include "TessarinStorage/ChatStore/ChatStore.h"

#include "TessarinStorage/ChatStore/ChatStoreAccess.h"
#include "TessarinStorage/Social/NamedArguments.h"

#include <QSet>

#include <algorithm>

namespace tessarin {

namespace {

// Keeps one viewed flag per post in momentFeedPost and picks the newest unseen post from it.
// initializeMomentFeed stores the start time and has to come before refreshMomentFeed, which
// throws without it. Refreshes add rows for newly verified posts, markMomentPostsViewed sets
// flags, and no method here turns a viewed post back into an unseen one.
std::optional<qint64> feedEnabledAt(Connection& db)
{
    return db.fetchValue<qint64>("SELECT enabledAt FROM momentFeedMetadata WHERE id = 1");
}

// The most ids bound to one statement.
constexpr std::size_t kIdsPerStatement = 500;

} // namespace

void ChatStore::initializeMomentFeed(qint64 now)
{
    write([now](Connection& db) {
        if (feedEnabledAt(db))
            return;
        db.execute("INSERT INTO momentFeedMetadata(id, enabledAt) VALUES(1, ?)", now);
        // Whatever is stored when tracking starts counts as seen, verified or not.
        db.execute("INSERT OR IGNORE INTO momentFeedPost(postID, isViewed) SELECT postID, 1 FROM momentPost");
    });
}

// With a start time of 100, another author's post from 90 that arrives late enters as viewed and
// one from 150 as unseen, while the user's own post from 150 enters as viewed.
void ChatStore::refreshMomentFeed(const UserID& me)
{
    write([&me](Connection& db) {
        const auto enabledAt = feedEnabledAt(db);
        if (!enabledAt)
            throw MomentFeedError(MomentFeedError::Kind::notInitialized);
        // Existing rows keep their flag; unverified posts wait until they are verified.
        Statement insert = db.prepare("INSERT OR IGNORE INTO momentFeedPost(postID, isViewed)"
                                      " SELECT postID, (authorUserID = :me OR createdAt < :enabledAt)"
                                      " FROM momentPost WHERE sigVerified = 1");
        bindNamed(insert, ":me", me);
        bindNamed(insert, ":enabledAt", *enabledAt);
        insert.run();
    });
}

// Verification, author and start time are checked again here, so an unseen flag alone does not
// bring a post up. Without the metadata row the join matches nothing.
std::optional<MomentPostRecord> ChatStore::fetchLatestUnviewedMomentPost(const UserID& me) const
{
    return read([&me](Connection& db) {
        return db.fetchOne("SELECT p.* FROM momentPost p"
                           " JOIN momentFeedPost f ON f.postID = p.postID"
                           " JOIN momentFeedMetadata m ON m.id = 1"
                           " WHERE f.isViewed = 0 AND p.sigVerified = 1"
                           " AND p.authorUserID != ? AND p.createdAt >= m.enabledAt"
                           " ORDER BY p.createdAt DESC, p.postID DESC LIMIT 1",
                           &readRecord<MomentPostRecord>, me);
    });
}

void ChatStore::markMomentPostsViewed(const std::vector<PostID>& postIDs)
{
    // Repeated ids would only use up places in the statements; the order lost here does not matter
    // for setting flags.
    const QSet<PostID> unique(postIDs.begin(), postIDs.end());
    if (unique.isEmpty())
        return;
    const std::vector<PostID> ids(unique.begin(), unique.end());
    write([&ids](Connection& db) {
        // 1,200 distinct ids go out as statements of 500, 500 and 200.
        for (std::size_t start = 0; start < ids.size(); start += kIdsPerStatement) {
            const std::size_t count = std::min(kIdsPerStatement, ids.size() - start);
            std::string marks;
            for (std::size_t i = 0; i < count; ++i)
                marks += i ? ",?" : "?";
            // Selecting from momentPost skips ids that are not stored or not verified. A post
            // without a feed row gets one already viewed, which later refreshes leave alone.
            // SQLite also needs the WHERE clause to tell ON CONFLICT from a join condition.
            Statement upsert = db.prepare("INSERT INTO momentFeedPost(postID, isViewed)"
                                          " SELECT postID, 1 FROM momentPost WHERE sigVerified = 1 AND postID IN ("
                                          + marks + ") ON CONFLICT(postID) DO UPDATE SET isViewed = 1");
            for (std::size_t i = 0; i < count; ++i)
                upsert.bind(int(i + 1), ids[start + i]);
            upsert.run();
        }
    });
}

} // namespace tessarin
