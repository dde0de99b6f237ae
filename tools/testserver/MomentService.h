#pragma once

#include "tools/testserver/Reply.h"
#include "tools/testserver/Request.h"

#include <QHash>
#include <QJsonObject>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace tessarin::testserver {

class Router;
struct ServerContext;

// Sealed moments posts with their audience, comments, comment attestations and likes. A
// post is served to its author and its audience only (unless a test asks to serve every
// post to everyone); every change is announced to the connected devices of those users.
class MomentService {
public:
    explicit MomentService(ServerContext& context) : m_context(context) {}
    void addRoutes(Router& router);

    static constexpr int defaultPageSize = 20;
    static constexpr int maxPageSize = 100;
    static constexpr int maxQueryIds = 500;

    QJsonObject save() const;
    void load(const QJsonObject& state);

private:
    struct Post {
        QString postId;
        QString authorUid;
        qint64 epochId = 0;
        QByteArray hdr, ct, sig;
        QStringList audience;
        qint64 expiresAt = 0;
        qint64 createdAt = 0;
        QByteArray listing; // the post as the timeline lists it, made on its first listing
    };
    struct Comment {
        QString commentId;
        QString postId;
        QString commenterUid;
        QByteArray hdr, ct, sig;
        std::optional<QByteArray> attestation;
        qint64 createdAt = 0;
    };
    struct Like {
        QString likerUid;
        QByteArray ct;
        qint64 createdAt = 0;
    };

    bool isLive(const Post& post) const;
    bool canSee(const Post& post, const QString& userId) const;
    // A live post the caller may see; 404 otherwise, so hidden posts look absent.
    const Post& visiblePost(const Request& request, const QString& postId) const;
    qint64 nextCreatedAt();
    void announce(const Post& post, const Request& request);

    Reply publish(const Request& request);
    Reply timeline(const Request& request);
    Reply removePost(const Request& request);
    Reply comment(const Request& request);
    Reply comments(const Request& request);
    Reply removeComment(const Request& request);
    Reply attest(const Request& request);
    Reply like(const Request& request);
    Reply unlike(const Request& request);
    Reply commentPresence(const Request& request);
    Reply deletedPosts(const Request& request);
    Reply keyAccess(const Request& request);

    ServerContext& m_context;
    // A node map, so the timeline can point at its posts.
    std::unordered_map<QString, Post> m_posts;
    // Every post by (createdAt, postId), newest first: a page walks only as far as it needs.
    std::map<std::pair<qint64, QString>, Post*, std::greater<>> m_timeline;
    QHash<QString, Comment> m_comments;
    QHash<QString, QHash<QString, Like>> m_likes; // post id -> liker -> like
    QStringList m_deletedPostIds;
    qint64 m_lastCreatedAt = 0;
};

} // namespace tessarin::testserver
