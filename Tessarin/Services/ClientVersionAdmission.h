#pragma once

#include "TessarinKit/API/ClientReleasePolicy.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

#include <optional>

namespace tessarin {

// Whether this build may be used. Blocked by a release policy that says so, or at once by the
// server's upgrade-required answer; opened only by a later policy that no longer blocks.
class ClientVersionAdmission : public QObject {
    Q_OBJECT
public:
    explicit ClientVersionAdmission(QObject* parent = nullptr);

    bool blocked() const { return m_blocked; }
    bool checking() const { return m_checking; }
    const std::optional<ClientReleasePolicy>& policy() const { return m_policy; }
    const std::optional<QString>& error() const { return m_error; }

    // Fetches the policy from the server; one fetch at a time.
    QCoro::Task<void> refresh(QUrl serverURL);
    void handleUpgradeRequired();

signals:
    void blockedChanged();
    void checkingChanged();
    void policyChanged();
    void errorChanged();

private:
    void setBlocked(bool value);
    void setChecking(bool value);
    void setError(std::optional<QString> value);

    bool m_blocked = false;
    bool m_checking = false;
    std::optional<ClientReleasePolicy> m_policy;
    std::optional<QString> m_error;
    std::optional<QUrl> m_serverURL;
};

} // namespace tessarin
