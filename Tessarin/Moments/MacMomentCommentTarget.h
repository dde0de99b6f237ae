#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace tessarin {

// What a comment answers: a post, or one comment of it. The key of drafts, sends and failures,
// so a comment on the post and a reply to each of its comments keep separate drafts.
struct MacMomentCommentTarget {
    QString postID;
    std::optional<QString> replyToID;

    friend bool operator==(const MacMomentCommentTarget&, const MacMomentCommentTarget&) = default;
};

inline size_t qHash(const MacMomentCommentTarget& target, size_t seed = 0)
{
    // The presence marker keeps "no reply" apart from a reply to an empty id.
    seed = qHashMulti(seed, target.postID, target.replyToID.has_value());
    return target.replyToID ? qHashMulti(seed, *target.replyToID) : seed;
}

} // namespace tessarin
