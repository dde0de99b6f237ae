#pragma once

#include <QString>

namespace tessarin {

// The post whose detail page is shown; its identity is the post's id.
struct MomentDetailDestination {
    QString id;

    friend bool operator==(const MomentDetailDestination&, const MomentDetailDestination&) = default;
};

} // namespace tessarin
