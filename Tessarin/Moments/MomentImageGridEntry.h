#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace tessarin {

// One cell of a post's image grid: an image on disk, one whose download failed (retried by its
// blob id), or one still being fetched.
struct MomentImageGridEntry {
    enum class Kind { ready, failed, pending };

    static constexpr int maximumCells = 9;

    Kind kind = Kind::pending;
    int index = 0; // counts within its kind
    QUrl url;      // ready only
    QString blobID; // failed only

    static MomentImageGridEntry ready(int index, QUrl url) { return {Kind::ready, index, std::move(url), {}}; }
    static MomentImageGridEntry failed(int index, QString blobID) { return {Kind::failed, index, {}, std::move(blobID)}; }
    static MomentImageGridEntry pending(int index) { return {Kind::pending, index, {}, {}}; }

    // Unique within a grid: the kind, the index and the kind's data joined by colons.
    QString id() const;

    // At most nine cells: the present images first, then pending cells get room before failed ones.
    static QList<MomentImageGridEntry> entries(const QList<QUrl>& imagePaths, qint64 pendingImages,
                                               const QStringList& failedImageIDs);

    friend bool operator==(const MomentImageGridEntry&, const MomentImageGridEntry&) = default;
};

} // namespace tessarin
