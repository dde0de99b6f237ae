#pragma once

#include "Platform/Keychain/KeychainBackend.h"

namespace tessarin {

// The desktop keychain through QtKeychain (Secret Service on Linux). Never falls back to a
// plaintext file: without a running keychain every call fails with noBackendAvailable or
// otherError and the keychain's message.
class QtKeychainBackend final : public KeychainBackend {
public:
    QCoro::Task<KeychainResult> read(QString service, QString account) override;
    QCoro::Task<KeychainResult> write(QString service, QString account, QByteArray data,
                                      KeychainAccessibility accessibility) override;
    QCoro::Task<KeychainResult> remove(QString service, QString account) override;
};

} // namespace tessarin
