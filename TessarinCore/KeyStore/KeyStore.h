#pragma once

#include "Platform/Crypto/Ed25519.h"
#include "Platform/Crypto/SymmetricKey.h"
#include "Platform/Crypto/X25519.h"
#include "Platform/Keychain/KeychainBackend.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/KeyStore/KeyStoreAccount.h"
#include "TessarinCore/KeyStore/KeyStoreError.h"
#include "TessarinCore/KeyStore/OperationQueue.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace tessarin {

// The only holder of the client's long-term secrets: one keychain item per secret, addressed by
// the store's service and an account name (KeyStore::Account). Operations run one at a time in
// the order they were called; nothing is cached in memory.
//
// The desktop keychain cannot list the items of a service, so the store keeps the names it has
// written in one more item of the service, which deleteAll() works through.
class KeyStore : public QObject {
    Q_OBJECT
public:
    using Accessibility = KeychainAccessibility;
    using Account = KeyStoreAccount;
    using KeyStoreError = tessarin::KeyStoreError;

    // "com.vemlo.tessarin.keys" plus "." and the instance name when TESSARIN_INSTANCE is set.
    static QString defaultService();
    // The item that lists the account names written under the service.
    static inline const QString indexAccount = QStringLiteral("keystore.index");

    KeyStore(std::shared_ptr<KeychainBackend> backend, QString service, QObject* parent = nullptr);

    const QString& service() const { return m_service; }

    // Replaces any previous item; a failed save leaves no item under the account.
    QCoro::Task<void> save(QByteArray data, QString account, Accessibility accessibility);
    // Moves an item to another account name: written there, then removed here.
    QCoro::Task<void> rename(QString from, QString to, Accessibility accessibility);
    // Changes the protection class of an existing item; false when there is none.
    QCoro::Task<bool> update(QString account, Accessibility accessibility);
    QCoro::Task<QByteArray> load(QString account);
    // Nothing on any failure, not only for a missing item.
    QCoro::Task<std::optional<QByteArray>> loadIfPresent(QString account);
    // Whether the keychain reported success; never throws.
    QCoro::Task<bool> remove(QString account);
    QCoro::Task<bool> exists(QString account);

    QCoro::Task<void> saveSigningKey(crypto::Ed25519PrivateKey key, QString account, Accessibility accessibility);
    QCoro::Task<crypto::Ed25519PrivateKey> loadSigningKey(QString account);
    QCoro::Task<void> saveAgreementKey(crypto::X25519PrivateKey key, QString account, Accessibility accessibility);
    QCoro::Task<crypto::X25519PrivateKey> loadAgreementKey(QString account);
    QCoro::Task<void> saveSymmetricKey(crypto::SymmetricKey key, QString account, Accessibility accessibility);
    QCoro::Task<crypto::SymmetricKey> loadSymmetricKey(QString account);

    // Ascending; empty when the item is missing, unreadable or not a JSON array of u32.
    QCoro::Task<QList<std::uint32_t>> loadPrekeyIndex(DeviceID device);
    QCoro::Task<void> savePrekeyIndex(QList<std::uint32_t> ids, DeviceID device);

    // Deletes every item of the service: the account's fixed items, then every name of the
    // index. An index that cannot be read is a keychain error.
    QCoro::Task<void> deleteAll();
    // Deletes the prekey items of the ids; every failure is ignored.
    QCoro::Task<void> deletePrekeys(QList<std::uint32_t> ids, DeviceID device);

private:
    // Unqueued bodies, called with the turn held.
    QCoro::Task<void> saveItem(const QByteArray& data, const QString& account, Accessibility accessibility);
    QCoro::Task<QByteArray> loadItem(const QString& account);
    QCoro::Task<bool> removeItem(const QString& account);
    QCoro::Task<QStringList> readIndex(const QString& accountForErrors);
    QCoro::Task<KeychainResult> writeIndex(const QStringList& names);

    std::shared_ptr<KeychainBackend> m_backend;
    QString m_service;
    OperationQueue m_queue;
};

} // namespace tessarin
