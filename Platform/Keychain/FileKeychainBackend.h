#pragma once

#include "Platform/Keychain/KeychainBackend.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace tessarin {

// Keeps items in one file, for test clients whose keys must survive a restart of their process.
// TEST ONLY: the secrets lie in the file unencrypted (0600, replaced atomically on every change),
// so it is never a default and is chosen only by an explicit option of a test tool.
class FileKeychainBackend final : public KeychainBackend {
public:
    explicit FileKeychainBackend(QString filePath);

    QCoro::Task<KeychainResult> read(QString service, QString account) override;
    QCoro::Task<KeychainResult> write(QString service, QString account, QByteArray data,
                                      KeychainAccessibility accessibility) override;
    QCoro::Task<KeychainResult> remove(QString service, QString account) override;

    const QString& filePath() const { return m_filePath; }

private:
    // The stored items keyed by service and account; nothing when the file cannot be read.
    std::optional<QJsonObject> load(QString* error) const;
    bool save(const QJsonObject& items, QString* error) const;

    QString m_filePath;
};

} // namespace tessarin
