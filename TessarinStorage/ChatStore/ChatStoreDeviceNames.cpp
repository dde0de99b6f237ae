// The user's own names for the devices of the account.
#include "TessarinStorage/ChatStore/ChatStoreAccess.h"
#include "TessarinStorage/ChatStore/UserCharacters.h"
#include "TessarinStorage/ChatStore/Records/DeviceNameRecord.h"

namespace tessarin {

namespace {
// Stores one name per device, trimmed and cut to this many characters, with a missing row standing
// for no name. setDeviceName returns the name as stored, so a caller need not read it back. The
// single fetch and the observation share fetchNames and so build the same map.
constexpr qsizetype maximumNameCharacters = 64;

// Devices without a name are absent from the map, so callers must handle a missing key.
QHash<DeviceID, QString> fetchNames(Connection& connection)
{
    QHash<DeviceID, QString> names;
    for (DeviceNameRecord& record : fetchRecords<DeviceNameRecord>(connection, {}))
        names.insert(record.deviceID, std::move(record.name));
    return names;
}
} // namespace

// A name of spaces alone trims to nothing, which removes the row and returns nullopt. updatedAt is
// not compared with the stored row, so the last call wins even with an earlier time.
std::optional<QString> ChatStore::setDeviceName(const QString& name, const DeviceID& deviceID, qint64 updatedAt)
{
    // The cut is not trimmed again: a name may end with the space that was its 64th character.
    const QString normalised = UserCharacters::left(name.trimmed(), maximumNameCharacters);
    write([&](Connection& connection) {
        if (normalised.isEmpty())
            deleteRecordByKey<DeviceNameRecord>(connection, deviceID);
        else
            saveRecord(connection, DeviceNameRecord{deviceID, normalised, updatedAt});
    });
    if (normalised.isEmpty())
        return std::nullopt;
    return normalised;
}

std::optional<QString> ChatStore::deviceName(const DeviceID& deviceID) const
{
    return read([&](Connection& connection) {
        return connection.fetchValue<QString>("SELECT name FROM deviceName WHERE deviceID = ?", deviceID);
    });
}

QHash<DeviceID, QString> ChatStore::deviceNames() const
{
    return read(&fetchNames);
}

std::unique_ptr<ValueObservation<QHash<DeviceID, QString>>> ChatStore::observeDeviceNames() const
{
    return observe<QHash<DeviceID, QString>>({"deviceName"}, &fetchNames);
}

} // namespace tessarin
