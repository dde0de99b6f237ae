#pragma once

#include "TessarinCore/Crypto/GroupOp.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessarin::GroupNoticeBuilder {

// One timeline line and the time of the operation that made it.
struct TimedNotice {
    GroupNotice notice;
    qint64 at = 0;

    friend bool operator==(const TimedNotice&, const TimedNotice&) = default;
};

// The notices the user `me` sees for these operations, in order. Only changes made while `me`
// belongs to the group show; a rename shows only when `name` hashes to the operation's payload.
QList<TimedNotice> build(const QList<GroupOp>& ops, const UserID& me, const std::optional<QString>& name);

} // namespace tessarin::GroupNoticeBuilder
