#pragma once

#include "Platform/Keychain/KeychainBackend.h"

#include <QHash>
#include <QPair>

#include <optional>

namespace tessarin {

// Keeps items in memory, for tests and for trying the client without a desktop keychain.
// A failure can be planted for one account to exercise callers' error paths.
class MemoryKeychainBackend final : public KeychainBackend {
public:
    struct Item {
        QByteArray data;
        KeychainAccessibility accessibility = KeychainAccessibility::afterFirstUnlock;
    };

    QCoro::Task<KeychainResult> read(QString service, QString account) override;
    QCoro::Task<KeychainResult> write(QString service, QString account, QByteArray data,
                                      KeychainAccessibility accessibility) override;
    QCoro::Task<KeychainResult> remove(QString service, QString account) override;

    std::optional<Item> item(const QString& service, const QString& account) const;
    qsizetype itemCount(const QString& service) const;
    // Every later call on this account fails with the status until cleared with success.
    void setFailure(const QString& account, int status, const QString& message = {});

private:
    std::optional<KeychainResult> plantedFailure(const QString& account) const;

    QHash<QPair<QString, QString>, Item> m_items;
    QHash<QString, KeychainResult> m_failures;
};

} // namespace tessarin
