/*
 * Holds what is known of one device and maps it onto the `peerDevice` table, one column per field.
 * The generic record statements take the table, the columns and the key from the schema, and
 * saving replaces all the listed columns together, so a caller must fill in the whole record and
 * not just the fields that changed.
 */
#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"

#include <QByteArray>

#include <optional>

namespace tessarin {

// One device of a contact, as last read from the contact's verified key directory.
struct PeerDeviceRecord {
    DeviceID deviceID;
    UserID userID;
    QByteArray cert;     // the device certificate as received
    qint64 platform = 0; // 1 iOS, 2 macOS, 3 Windows, 4 Android
    std::optional<qint64> spkID;
    std::optional<QByteArray> spkPub;
    std::optional<qint64> spkExpiresAt;
    qint64 fetchedAt = 0;

    const DeviceID& id() const { return deviceID; }
    friend bool operator==(const PeerDeviceRecord&, const PeerDeviceRecord&) = default;
};

template <>
struct RecordSchema<PeerDeviceRecord> {
    static constexpr const char* table = "peerDevice";
    static constexpr auto columns = std::tuple{
        column("deviceID", &PeerDeviceRecord::deviceID),
        column("userID", &PeerDeviceRecord::userID),
        column("cert", &PeerDeviceRecord::cert),
        column("platform", &PeerDeviceRecord::platform),
        column("spkID", &PeerDeviceRecord::spkID),
        column("spkPub", &PeerDeviceRecord::spkPub),
        column("spkExpiresAt", &PeerDeviceRecord::spkExpiresAt),
        column("fetchedAt", &PeerDeviceRecord::fetchedAt),
    };
    // The device identifier is the whole key: saving a known device under another userID moves its
    // row to that user instead of adding a second one.
    static constexpr std::array<const char*, 1> key{"deviceID"};
};

} // namespace tessarin
