// The local data owner guard, logout and the wipe of a signed-out device.
#include "TessarinKit/DeviceLink/LocalDataService.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Session/StoreWork.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QPointer>

namespace tessarin {

namespace {
constexpr int ownerRecordSize = 32;
constexpr int httpNotFound = 404;

QString joinedSteps(const QStringList& steps)
{
    return steps.join(QStringLiteral("、"));
}

bool isUnauthorized(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const APIClient::APIError& error) {
        return error.isUnauthorized();
    } catch (...) {
        return false;
    }
}

// One step of clearing local data, run off the main thread.
struct ClearingStep {
    QString label;
    std::function<void()> work;
};

// Runs every step, also after one failed; returns the labels of those that failed. The steps
// touch `owner`'s store: none starts once it went.
QCoro::Task<QStringList> runClearingSteps(QList<ClearingStep> steps, QPointer<const QObject> owner)
{
    QStringList failed;
    for (const ClearingStep& step : steps) {
        if (!owner)
            throw OperationCancelled();
        std::function<void()> work = step.work;
        // The task is made before the try block: GCC 12 mishandles temporaries there.
        QCoro::Task<void> running = offMainThread(std::move(work));
        try {
            co_await std::move(running);
        } catch (...) {
            qCWarning(log::session).noquote() << QString::fromUtf8("清除本机数据失败 %1").arg(step.label);
            failed.append(step.label);
        }
    }
    co_return failed;
}
// Built outside the coroutines: GCC 12 mishandles braced lists inside them.
QList<ClearingStep> wipeSteps(ChatStore* store, AttachmentVault vault, bool last)
{
    auto prune = [store, vault] {
        QSet<QString> blobIDs;
        QSet<QString> paths;
        try {
            blobIDs = store->favoriteBlobHexIDs();
            paths = store->favoriteFilePaths();
        } catch (const std::exception&) {
            blobIDs.clear(); // unreadable favorites count as none
            paths.clear();
        }
        vault.pruneFiles(blobIDs, paths);
    };
    QList<ClearingStep> steps{{QString::fromUtf8("附件"), prune},
                              {QString::fromUtf8("聊天记录"), [store] { store->clearAllConversations(); }}};
    if (last) {
        auto wipe = [store, vault] {
            vault.reset();
            store->wipeAllContent();
        };
        steps.append({QString::fromUtf8("收藏和其他本机数据"), wipe});
    }
    return steps;
}

QList<ClearingStep> accountRecordSteps(ChatStore* store)
{
    // Reminders go with the account: a signed-out device shows none of its chats.
    return {{QString::fromUtf8("消息提醒"), [store] { store->deleteMessageReminders(); }},
            {QString::fromUtf8("账号记录"), [store] { store->deleteAccount(); }}};
}

QList<ClearingStep> resetSteps(ChatStore* store, AttachmentVault vault)
{
    return {{QString::fromUtf8("附件"), [vault] { vault.reset(); }},
            {QString::fromUtf8("聊天记录"), [store] { store->deleteDatabaseFiles(); }}};
}
} // namespace

LocalDataService::LogoutError::LogoutError(Kind kind, QStringList steps)
    : m_kind(kind)
    , m_steps(std::move(steps))
    , m_what(description().toUtf8())
{
}

QString LocalDataService::LogoutError::description() const
{
    switch (m_kind) {
    case Kind::lastDevice:
        return QString::fromUtf8("这是账号下最后一台设备，退出将永久注销账号，聊天身份无法恢复。");
    case Kind::needsNetwork:
        return QString::fromUtf8("连不上服务器，无法安全退出，请联网后重试");
    case Kind::incomplete:
        return QString::fromUtf8("已退出，但这些本机数据未能清除：%1").arg(joinedSteps(m_steps));
    case Kind::goneUnconfirmed:
        return QString::fromUtf8("服务器称本机已不在这个账号中，这无法核实。退出会永久删除本机的账号密钥；"
                                 "如果本机其实是这个账号唯一的设备，这个账号将再也无法登入。");
    }
    return {};
}

LocalDataService::ClearLocalDataError::ClearLocalDataError(Kind kind, QStringList steps)
    : m_kind(kind)
    , m_steps(std::move(steps))
    , m_what(description().toUtf8())
{
}

QString LocalDataService::ClearLocalDataError::description() const
{
    if (m_kind == Kind::alreadyRegistered)
        return QString::fromUtf8("已登录账号的数据不能清除");
    return QString::fromUtf8("这些本机数据未能清除：%1").arg(joinedSteps(m_steps));
}

LocalDataService::LocalDataService(ChatSession& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

QByteArray LocalDataService::ownerRecord(const UserID& userID)
{
    return userID.toByteArray() + QByteArray(16, '\0');
}

QCoro::Task<void> LocalDataService::ensureLocalDataOwner(UserID userID)
{
    const std::optional<QByteArray> owner = co_await m_session.m_keys.loadIfPresent(KeyStore::Account::previousOwner);
    const bool same = owner && owner->size() == ownerRecordSize && owner->left(16) == userID.toByteArray();
    if (!same) {
        const AttachmentVault vault = m_session.m_vault;
        ChatStore* store = &m_session.m_store;
        auto wipe = [vault, store] {
            vault.reset();
            store->deleteDatabaseFiles();
        };
        QCoro::Task<void> wiping = m_session.onStoreWorker(std::move(wipe));
        co_await std::move(wiping);
    }
    co_await m_session.m_keys.save(ownerRecord(userID), KeyStore::Account::previousOwner,
                                   KeyStore::Accessibility::afterFirstUnlock);
}

QCoro::Task<LocalDataService::DeviceState> LocalDataService::fetchDeviceState(DeviceID deviceID)
{
    const QList<OwnDeviceDTO> devices = co_await m_session.m_api.ownDevices();
    const QString own = deviceID.hex();
    for (const OwnDeviceDTO& device : devices) {
        if (device.deviceId == own)
            co_return DeviceState{false, devices.size() == 1};
    }
    co_return DeviceState{true, false};
}

QCoro::Task<LocalDataService::DeviceState> LocalDataService::deviceState(DeviceID deviceID)
{
    std::exception_ptr failure;
    QPointer<LocalDataService> self(this);
    QCoro::Task<DeviceState> fetching = fetchDeviceState(deviceID);
    try {
        co_return co_await std::move(fetching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw OperationCancelled();
    if (!isUnauthorized(failure))
        throw LogoutError::needsNetwork();
    // An expired login is renewed once; credentials the server refuses mean the device is gone.
    try {
        co_await m_session.login();
        QCoro::Task<DeviceState> again = fetchDeviceState(deviceID);
        co_return co_await std::move(again);
    } catch (...) {
        failure = std::current_exception();
    }
    if (isUnauthorized(failure))
        co_return DeviceState{true, false};
    throw LogoutError::needsNetwork();
}

QCoro::Task<LocalDataService::LogoutResult> LocalDataService::logout(LogoutOptions options)
{
    if (!m_session.m_identity)
        throw SessionError::notRegistered();
    const UserID userID = m_session.m_identity->userID;
    const DeviceID deviceID = m_session.m_identity->deviceID;
    // The application may quit while the server is asked; the steps after it need the session.
    QPointer<LocalDataService> self(this);
    const DeviceState state = co_await deviceState(deviceID);
    if (!self)
        throw OperationCancelled();
    if (state.last && !options.confirmDeregister)
        throw LogoutError::lastDevice();
    // Refused credentials or a list without this device are the server's word only: a forged
    // answer would otherwise skip the last-device question and erase the only device's keys.
    if (state.gone && !options.confirmGoneDevice)
        throw LogoutError::goneUnconfirmed();

    if (options.beforeDisconnect) {
        QCoro::Task<void> before = options.beforeDisconnect();
        co_await std::move(before);
        if (!self)
            throw OperationCancelled();
    }
    co_await m_session.shutdown();
    // Its connection's loop is waited for: the application may quit meanwhile too.
    if (!self)
        throw OperationCancelled();
    if (!state.gone) {
        bool revoked = true;
        QCoro::Task<void> revoking = m_session.m_api.revokeDevice(deviceID);
        try {
            co_await std::move(revoking);
        } catch (const APIClient::APIError& error) {
            revoked = error.kind() == APIClient::APIError::Kind::http && error.status() == httpNotFound;
        } catch (...) {
            revoked = false;
        }
        if (!self)
            throw OperationCancelled();
        if (!revoked)
            throw LogoutError::needsNetwork();
    }

    const bool keep = options.preserveHistory && !state.last;
    const QStringList failed = co_await clearAfterLogout(keep, state.last, userID);
    if (!failed.isEmpty())
        throw LogoutError::incomplete(failed);
    co_return LogoutResult{state.last};
}

QCoro::Task<QStringList> LocalDataService::clearAfterLogout(bool keep, bool last, UserID userID)
{
    // Every step runs even when an earlier one failed: no secret or file may stay behind
    // because something before it went wrong. An owner that waits for the session's background
    // work (quitting does) waits for all of it: a sign-out ended between its steps would keep
    // the account row, or lose the record that keeps the history. An owner that does not wait
    // may end the session at each wait: its keys and store are gone then.
    QPointer<LocalDataService> self(this);
    ChatSession::BackgroundScope background(&m_session);
    ChatStore* store = &m_session.m_store;
    const AttachmentVault vault = m_session.m_vault;
    QList<ClearingStep> steps;
    if (!keep) {
        qCInfo(log::session).noquote() << QString::fromUtf8("清空本机聊天数据 deregistered=%1").arg(last ? 1 : 0);
        steps = wipeSteps(store, vault, last);
    }
    QCoro::Task<QStringList> clearing = runClearingSteps(std::move(steps), this);
    QStringList failed = co_await std::move(clearing);
    if (!self)
        throw OperationCancelled();
    KeyStore& keys = m_session.m_keys;
    QCoro::Task<void> deleting = keys.deleteAll();
    try {
        co_await std::move(deleting);
    } catch (...) {
        failed.append(QString::fromUtf8("钥匙串"));
    }
    if (!self)
        throw OperationCancelled();
    if (keep) {
        QCoro::Task<void> saving =
            keys.save(ownerRecord(userID), KeyStore::Account::previousOwner, KeyStore::Accessibility::afterFirstUnlock);
        try {
            co_await std::move(saving);
        } catch (...) {
            failed.append(QString::fromUtf8("本机记录的归属"));
        }
        if (!self)
            throw OperationCancelled();
    }
    QCoro::Task<QStringList> forgetting = runClearingSteps(accountRecordSteps(store), this);
    failed += co_await std::move(forgetting);
    if (!self)
        throw OperationCancelled();
    store->close();
    m_session.m_identity.reset();
    m_session.m_retainedSPKKeys.clear();
    m_session.m_peerCache.clear();
    co_return failed;
}

QCoro::Task<void> LocalDataService::clearLocalData()
{
    if (m_session.m_identity)
        throw ClearLocalDataError::alreadyRegistered();
    const AttachmentVault vault = m_session.m_vault;
    ChatStore* store = &m_session.m_store;
    QPointer<LocalDataService> self(this);
    // All of it, the keys' removal too, is waited for by an owner that waits for background work.
    ChatSession::BackgroundScope background(&m_session);
    QCoro::Task<QStringList> clearing = runClearingSteps(resetSteps(store, vault), this);
    QStringList failed = co_await std::move(clearing);
    if (!self)
        throw OperationCancelled();
    QCoro::Task<void> deleting = m_session.m_keys.deleteAll();
    try {
        co_await std::move(deleting);
    } catch (...) {
        failed.append(QString::fromUtf8("钥匙串"));
    }
    if (!failed.isEmpty())
        throw ClearLocalDataError::incomplete(failed);
}

QCoro::Task<bool> LocalDataService::hasRetainedLocalData()
{
    if (m_session.m_identity)
        co_return false;
    const std::optional<QByteArray> owner = co_await m_session.m_keys.loadIfPresent(KeyStore::Account::previousOwner);
    co_return owner && owner->size() == ownerRecordSize && m_session.m_store.databaseFileExists();
}

} // namespace tessarin
