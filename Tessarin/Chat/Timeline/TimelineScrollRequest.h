#pragma once

#include <QString>
#include <QUuid>

namespace tessarin {

// A scroll command for the timeline; a new token is a new request, performed once.
struct TimelineScrollRequest {
    struct Destination {
        enum class Kind { item, bottom };
        Kind kind = Kind::bottom;
        QString id; // the row to centre, for an item destination

        static Destination item(QString id) { return {Kind::item, std::move(id)}; }
        static Destination bottom() { return {Kind::bottom, {}}; }
        bool operator==(const Destination& other) const
        {
            return kind == other.kind && (kind == Kind::bottom || id == other.id);
        }
    };

    QUuid token;
    Destination destination;
    bool animated = false;

    static TimelineScrollRequest make(Destination destination, bool animated)
    {
        return {QUuid::createUuid(), std::move(destination), animated};
    }
    bool operator==(const TimelineScrollRequest&) const = default;
};

} // namespace tessarin
