#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tessarin {

// What a page lets a post cell do; the cell likes, comments and deletes only through these.
struct MomentCellActions {
    std::function<void(QString postID, bool liked)> onLike;
    std::function<QCoro::Task<bool>(QString postID, QString text, std::optional<QString> replyTo)> onComment;
    std::function<QCoro::Task<bool>(QString postID)> onDelete;
    // Deletes one of the user's own comments; true when it is gone.
    std::function<QCoro::Task<bool>(QString postID, QString commentID)> onDeleteComment;
    std::function<void(QUrl url)> onOpenImage;
    // The link of the post `postID`.
    std::function<void(QUrl url, QString postID)> onOpenLink;
    // Whether a link goes to the default browser rather than the in-app preview; absent: it does.
    std::function<bool()> usesDefaultBrowser;
    // Absent on the detail page itself.
    std::function<void()> onOpenDetail;
    std::function<void()> onContentChanged;
};

} // namespace tessarin
