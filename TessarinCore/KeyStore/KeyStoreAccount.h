#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QString>

#include <cstdint>

namespace tessarin {

// The account names of the key store's keychain items (KeyStore::Account). Device ids are
// written in their 32-character hexadecimal form, prekey ids in decimal.
struct KeyStoreAccount {
    static inline const QString identitySig = QStringLiteral("identity.sig");
    static inline const QString identityDh = QStringLiteral("identity.dh");
    static inline const QString adk = QStringLiteral("adk");
    static inline const QString previousOwner = QStringLiteral("previous-owner");
    // Whose staged identity the staging items are: user id, device id, user name. Only ever
    // held under its staging name.
    static inline const QString registration = QStringLiteral("registration");

    static QString deviceSig(const DeviceID& device);
    static QString deviceDh(const DeviceID& device);
    static QString signedPrekey(const DeviceID& device, std::uint32_t prekeyID);
    static QString prekeyIndex(const DeviceID& device);
    // Where an item waits until it may replace the one under `account`.
    static QString staging(const QString& account);
};

} // namespace tessarin
