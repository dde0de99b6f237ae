/*
 * Builds the per-device and staging names; stored items are found by these strings, so a changed
 * prefix no longer finds items saved earlier.
 */
#include "TessarinCore/KeyStore/KeyStoreAccount.h"

namespace tessarin {

QString KeyStoreAccount::deviceSig(const DeviceID& device) { return QStringLiteral("device.sig.") + device.hex(); }

QString KeyStoreAccount::deviceDh(const DeviceID& device) { return QStringLiteral("device.dh.") + device.hex(); }

QString KeyStoreAccount::signedPrekey(const DeviceID& device, std::uint32_t prekeyID)
{
    // Prekey 7 gives "spk.", the device's 32 hexadecimal characters and ".7".
    return QStringLiteral("spk.") + device.hex() + QLatin1Char('.') + QString::number(prekeyID);
}

QString KeyStoreAccount::prekeyIndex(const DeviceID& device) { return QStringLiteral("spk-index.") + device.hex(); }

QString KeyStoreAccount::staging(const QString& account) { return QStringLiteral("staging.") + account; }

} // namespace tessarin
