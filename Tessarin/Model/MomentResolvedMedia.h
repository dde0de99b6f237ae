#pragma once

#include "Tessarin/Model/MomentItem.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tessarin {

// The media of one post as far as they are on this machine.
struct MomentResolvedMedia {
    QList<QUrl> imagePaths;
    qint64 pendingImages = 0;
    QStringList failedImageIDs;
    std::optional<MomentVideoItem> video;
    std::optional<MomentLinkPayload> link;

    friend bool operator==(const MomentResolvedMedia&, const MomentResolvedMedia&) = default;
};

} // namespace tessarin
