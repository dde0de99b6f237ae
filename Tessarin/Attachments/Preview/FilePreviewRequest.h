#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <stop_token>

namespace tessarin {

// What a preview window can do with its file; an absent action is not offered.
struct FilePreviewActions {
    std::function<void()> forward;
    std::function<void()> saveAs;
    std::function<void()> favorite;
    std::function<void()> reveal;
    std::function<void()> openExternal;
    // Opens the file with the desktop application `id` chosen under "打开方式".
    std::function<void(const QString& id)> openWith;
};

// One file to preview: its name and size, how to get a local file to show, and its actions.
struct FilePreviewRequest {
    QString fileName;
    std::optional<qint64> byteCount;
    // Yields the local file to show (downloading it first where needed); main thread. The stop is
    // requested once the preview no longer wants the file (replaced, cancelled, closed): the
    // resolution then ends as soon as it can, with a file or an error.
    std::function<QCoro::Task<QUrl>(std::stop_token)> resolveURL;
    FilePreviewActions actions;
    // Called once for every file `resolveURL` yielded, when the preview no longer shows it
    // (replaced, closed, or a result that came too late): the place to remove a private copy.
    std::function<void(const QUrl&)> releaseURL;
};

} // namespace tessarin
