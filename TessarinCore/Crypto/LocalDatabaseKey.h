#pragma once

#include "Platform/Crypto/SymmetricKey.h"

#include <QByteArrayView>
#include <QString>

// The key of the encrypted chat database, derived from the account data key.
namespace tessarin::LocalDatabaseKey {

// HKDF-SHA256 of the material with the local-database label as salt and no info: 32 bytes.
crypto::SymmetricKey derive(QByteArrayView material);
// The same 32 bytes as 64 lower-case hexadecimal characters: SQLCipher's raw key.
QString sqlcipherKeyHex(QByteArrayView material);

} // namespace tessarin::LocalDatabaseKey
