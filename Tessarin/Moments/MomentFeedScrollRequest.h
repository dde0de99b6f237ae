#pragma once

#include <QString>
#include <QUuid>

namespace tessarin {

// Asks the feed to bring a post into view. Each request has its own id, so asking twice for the
// same post scrolls twice.
struct MomentFeedScrollRequest {
    QUuid id = QUuid::createUuid();
    QString postID;

    friend bool operator==(const MomentFeedScrollRequest&, const MomentFeedScrollRequest&) = default;
};

} // namespace tessarin
