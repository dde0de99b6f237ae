#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QString>

namespace tessarin {

// The user's own name for one device of the account. One row of `deviceName`.
struct DeviceNameRecord {
    DeviceID deviceID;
    QString name; // normalised, never empty
    qint64 updatedAt = 0;

    friend bool operator==(const DeviceNameRecord&, const DeviceNameRecord&) = default;
};

} // namespace tessarin
