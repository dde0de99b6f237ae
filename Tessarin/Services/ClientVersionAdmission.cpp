/*
 * Holds the blocked, checking and error states and signals each change. An upgrade-required notice
 * blocks at once, then asks the last used server for its policy, which decides whether the block
 * stays. A failed fetch leaves the block as it was.
 */
#include "Tessarin/Services/ClientVersionAdmission.h"

#include "TessarinCore/Protocol/ClientReleaseIdentity.h"
#include "TessarinKit/API/APIClient.h"

#include <QCoreApplication>
#include <QPointer>

namespace tessarin {

ClientVersionAdmission::ClientVersionAdmission(QObject* parent) : QObject(parent)
{
    // Queued, so the handler runs from the event loop and not inside the code that emits the
    // signal.
    connect(&ClientReleaseIdentity::instance(), &ClientReleaseIdentity::upgradeRequired, this,
            &ClientVersionAdmission::handleUpgradeRequired, Qt::QueuedConnection);
}

void ClientVersionAdmission::handleUpgradeRequired()
{
    if (m_blocked)
        return;
    setBlocked(true);
    if (m_serverURL)
        refresh(*m_serverURL);
}

QCoro::Task<void> ClientVersionAdmission::refresh(QUrl serverURL)
{
    // Stored even while a fetch is running, so a later upgrade notice uses the newest address.
    m_serverURL = serverURL;
    if (m_checking)
        co_return;
    setChecking(true);
    QPointer<ClientVersionAdmission> self(this);
    auto client = std::make_unique<APIClient>(APIClient::Configuration{serverURL, 20.0});
    std::optional<ClientReleasePolicy> policy;
    bool failed = false;
    try {
        QCoro::Task<ClientReleasePolicy> fetch = client->clientReleasePolicy();
        policy = co_await std::move(fetch);
    } catch (...) {
        failed = true;
    }
    // This object may be deleted during the await; from here on members are touched only if it
    // still exists.
    if (!self)
        co_return;
    if (policy) {
        m_policy = policy;
        emit policyChanged();
        setBlocked(policy->blocked);
        setError(std::nullopt);
    } else if (failed && m_blocked) {
        setError(tr("暂时无法获取更新信息，请检查网络后重试。"));
    }
    setChecking(false);
}

void ClientVersionAdmission::setBlocked(bool value)
{
    if (value == m_blocked)
        return;
    m_blocked = value;
    emit blockedChanged();
}

void ClientVersionAdmission::setChecking(bool value)
{
    if (value == m_checking)
        return;
    m_checking = value;
    emit checkingChanged();
}

void ClientVersionAdmission::setError(std::optional<QString> value)
{
    if (value == m_error)
        return;
    m_error = std::move(value);
    emit errorChanged();
}

} // namespace tessarin
