#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"

#include <QString>

namespace tessarin {

// The user's own name for one device of the account. One row of `deviceName`.
struct DeviceNameRecord {
    DeviceID deviceID;
    QString name; // normalised, never empty
    qint64 updatedAt = 0;

    friend bool operator==(const DeviceNameRecord&, const DeviceNameRecord&) = default;
};

template <>
struct RecordSchema<DeviceNameRecord> {
    static constexpr const char* table = "deviceName";
    static constexpr auto columns = std::tuple{
        column("deviceID", &DeviceNameRecord::deviceID),
        column("name", &DeviceNameRecord::name),
        column("updatedAt", &DeviceNameRecord::updatedAt),
    };
    static constexpr std::array<const char*, 1> key{"deviceID"};
};

} // namespace tessarin
