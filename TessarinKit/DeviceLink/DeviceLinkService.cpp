// The device link on both devices and the account's device list.
#include "TessarinKit/DeviceLink/DeviceLinkService.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinCore/Crypto/DeviceCert.h"
#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/API/BlobRecords.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"
#include "TessarinKit/DeviceLink/LinkError.h"
#include "TessarinKit/DeviceLink/LocalDataService.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Session/StoreWork.h"
#include "TessarinStorage/Archive/HistoryArchive.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <atomic>

namespace tessarin {

namespace {
// Both ends of linking a device run here: the new device publishes an offer, polls the server for
// the answer and imports what it is sent, while the signed-in device answers the offer, registers
// the new device and posts the sealed account material with an optional history archive. The two
// ends meet in two server sessions made from one offer, one for the hello and one for the payload.
// Store work goes to the store worker and sealing or opening of archives off the main thread, and
// the coroutines resume with the results. What they share is the session's identity, API client,
// store and keys, and since the session can end during a wait, a QPointer is tested before much of
// the work that follows one. The signed-in side must accept the offer and have the code confirmed
// before it sends.
constexpr int notFound = 404;
constexpr int conflict = 409;
constexpr qint64 progressEvery = 256; // archive lines between two progress reports

// Archive progress arrives on a worker thread; the caller hears of it on the session's thread.
HistoryArchive::Progress progressOnThread(QObject* context, std::function<void(qint64)> report)
{
    if (!report)
        return {};
    QPointer<QObject> guard(context);
    return [guard, report](qint64 count) {
        // Only multiples of 256 pass, so 256 and 512 are reported while 300 is not, and a last
        // count of 300 is never shown by itself.
        if (count % progressEvery != 0 || !guard)
            return;
        // Queued, so the report runs from the event loop of the context's thread and not on the
        // worker; Qt drops the call if the context is destroyed before it is delivered.
        QMetaObject::invokeMethod(
            guard.data(), [report, count] { report(count); }, Qt::QueuedConnection);
    };
}

void report(const DeviceLinkService::Progress& progress, double fraction, const QString& text)
{
    // Progress defaults to an empty function in the public methods, and calling an empty
    // std::function throws.
    if (progress)
        progress(fraction, text);
}

void removeQuietly(const QString& path)
{
    // The result is ignored because the file may not exist: an earlier step can fail before it
    // writes its scratch file.
    QFile::remove(path);
}

// Suspends once, so that a refusal is not thrown before the coroutine's first suspension.
QCoro::Task<void> yieldOnce()
{
    // Even a timer of zero length completes through the event loop. QCoro tasks start running when
    // called, so without this wait the caller would not yet hold the task when the code after it
    // runs.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}
} // namespace

DeviceLinkService::DeviceLinkService(ChatSession& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

// ---- New device -------------------------------------------------------------------------

QCoro::Task<DeviceLinkSession::Attempt> DeviceLinkService::makeLinkOffer()
{
    co_await yieldOnce();
    // Linking is for an installation without an account; importLinkPayload checks again, since an
    // identity can appear while the offer waits to be scanned.
    if (m_session.m_identity)
        throw LinkError::alreadyRegistered();
    // The session's clock gives the starting time, and the lifetime of 604800 seconds is seven
    // days.
    DeviceLinkSession::Attempt attempt =
        DeviceLinkSession::makeOffer(QDateTime::fromMSecsSinceEpoch(m_session.now(), Qt::UTC), prekeyLifetimeSeconds);
    // The session may end while the server answers; the second request needs it.
    QPointer<DeviceLinkService> self(this);
    // The offer needs two sessions on the server: this one later receives the sealed payload, and
    // the hello session below receives the other device's first answer.
    co_await m_session.m_api.createLinkSession(attempt.offer.sessionID);
    if (!self)
        throw OperationCancelled();
    co_await m_session.m_api.createLinkSession(attempt.offer.helloSessionID());
    qCInfo(log::session).noquote() << QStringLiteral("等待扫码 session=%1").arg(attempt.offer.sessionID.shortHex());
    co_return attempt;
}

// The deadline is an absolute time in milliseconds on the session's clock. It is tested only
// before a request, so a blob whose request began in time is still returned when it arrives late,
// and with a deadline already past no request is made. When the deadline has passed and a stop was
// also asked for, timedOut wins.
QCoro::Task<QByteArray> DeviceLinkService::pollLinkSession(SyncItemID session, qint64 deadline, std::stop_token stop)
{
    QPointer<DeviceLinkService> self(this);
    while (true) {
        if (!self)
            throw OperationCancelled();
        if (m_session.now() >= deadline)
            throw LinkError::timedOut();
        if (stop.stop_requested())
            throw OperationCancelled();
        std::optional<QByteArray> blob;
        QCoro::Task<std::optional<QByteArray>> fetching = m_session.m_api.fetchLinkBlob(session);
        try {
            blob = co_await std::move(fetching);
        } catch (...) {
            // Every failure counts as "nothing yet", so a lasting one shows up only as timedOut at
            // the deadline.
            blob.reset(); // not there yet, or the server is unreachable: ask again
        }
        if (blob)
            co_return *blob;
        if (!self)
            throw OperationCancelled();
        // The stop token goes into the sleep as well, so a stop need not wait out the two seconds;
        // a false result is treated as being called off.
        const bool slept = co_await m_session.m_clock->sleep(std::chrono::milliseconds(pollIntervalMs), stop);
        if (!slept)
            throw OperationCancelled();
    }
}

// Turns the timeout into a deadline for the poll, for example 90.0 seconds into now plus 90000 ms,
// then hands the blob to acceptHello together with the caller's attempt, which is passed as
// mutable. The same attempt must go on to awaitLinkAuthorization, which insists on its hello.
QCoro::Task<QString> DeviceLinkService::awaitLinkHello(DeviceLinkSession::Attempt& attempt, double timeoutSeconds,
                                                       std::stop_token stop)
{
    const qint64 deadline = m_session.now() + static_cast<qint64>(timeoutSeconds * 1000.0);
    const QByteArray hello = co_await pollLinkSession(attempt.offer.helloSessionID(), deadline, stop);
    co_return DeviceLinkSession::acceptHello(hello, attempt);
}

QCoro::Task<QByteArray> DeviceLinkService::awaitLinkAuthorization(const DeviceLinkSession::Attempt& attempt,
                                                                  double timeoutSeconds, std::stop_token stop)
{
    // Refused before polling starts: the payload is opened with this attempt, and without a hello
    // the wait could not lead to anything usable.
    if (!attempt.hello)
        throw LinkError::helloNotReceived();
    const qint64 deadline = m_session.now() + static_cast<qint64>(timeoutSeconds * 1000.0);
    // Polls the offer's main session, not the hello session, because handOver posts the sealed
    // payload there.
    const QByteArray sealed = co_await pollLinkSession(attempt.offer.sessionID, deadline, stop);
    co_return DeviceLinkSession::openPayload(sealed, attempt).payload;
}

// Decodes and checks the whole payload before it touches the installation, so a malformed one
// leaves nothing to undo. Then it claims the local data for the user and lets adoptAccount do the
// lasting steps, with undoImport as the way back when one of them fails.
QCoro::Task<qint64> DeviceLinkService::importLinkPayload(const DeviceLinkSession::Attempt& attempt, QByteArray bytes,
                                                         Progress progress, std::stop_token stop)
{
    co_await yieldOnce();
    LinkPayload payload;
    try {
        payload = LinkPayload::fromJson(bytes);
    } catch (const JsonDecodeError& error) {
        throw LinkError::malformedPayload(error.description());
    }
    const std::optional<QByteArray> ikSigRaw = base64::decodeStrict(payload.ikSigPriv);
    const std::optional<QByteArray> ikDhRaw = base64::decodeStrict(payload.ikDhPriv);
    const std::optional<QByteArray> adk = base64::decodeStrict(payload.adk);
    const QUrl serverURL(payload.serverURL, QUrl::StrictMode);
    // One error covers an undecodable key and an empty or invalid server address. The address can
    // arrive empty, since sendLinkPayload leaves it so when it finds no account row.
    if (!ikSigRaw || !ikDhRaw || !adk || payload.serverURL.isEmpty() || !serverURL.isValid())
        throw LinkError::malformedPayload(QString::fromUtf8("私钥不是合法 base64"));
    // Tested again because time has passed since makeLinkOffer, and adopting a second account
    // would overwrite the identity in the session.
    if (m_session.m_identity)
        throw LinkError::alreadyRegistered();

    // Joins two sources: the user and the keys shared by the account's devices come from the
    // payload, while the device id and the device's own keys come from the attempt made here and
    // were never sent by the other side. The initialiser goes by position, so the order must
    // follow LocalIdentity.
    LocalIdentity identity{UserID::fromHex(payload.userId),
                           attempt.offer.deviceID,
                           payload.username,
                           crypto::Ed25519PrivateKey::fromRaw(*ikSigRaw),
                           crypto::X25519PrivateKey::fromRaw(*ikDhRaw),
                           attempt.dkSig,
                           attempt.dkDh,
                           attempt.spk,
                           0,
                           {},
                           crypto::SymmetricKey(*adk)};
    report(progress, 0.05, QCoreApplication::translate("ProgressNote", "正在登录…"));

    // Comes before the guarded part: if the claim itself fails, its error goes straight to the
    // caller and undoImport does not run.
    co_await m_session.localData().ensureLocalDataOwner(identity.userID);
    // From here on a failure is undone: the installation must not keep half an account.
    std::exception_ptr failure;
    qint64 imported = 0;
    QPointer<ChatSession> session(&m_session);
    QCoro::Task<qint64> adopting = adoptAccount(identity, payload, serverURL, progress, stop);
    try {
        imported = co_await std::move(adopting);
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the exception is kept here and
        // undoImport is awaited after the try block.
        failure = std::current_exception();
    }
    if (failure) {
        // undoImport works entirely through the session, so without one there is nothing to undo
        // it with; the original error is still rethrown.
        if (session)
            co_await undoImport(identity.userID);
        std::rethrow_exception(failure);
    }
    report(progress, 1.0, QCoreApplication::translate("ProgressNote", "完成"));
    co_return imported;
}

// Takes the account over in a fixed order: open the store, save the keys, write the account row,
// set the identity in memory, log in, import the history. It cleans up nothing itself; whatever it
// throws makes importLinkPayload undo all of it. The parameters are taken by value so that they
// live in the coroutine across its waits.
QCoro::Task<qint64> DeviceLinkService::adoptAccount(LocalIdentity identity, LinkPayload payload, QUrl serverURL,
                                                    Progress progress, std::stop_token stop)
{
    // A stop between the steps is undone like a failure: the installation keeps no account.
    const auto stopIfAsked = [&stop] {
        if (stop.stop_requested())
            throw OperationCancelled();
    };
    // The database key is derived from the account's adk, and the store has to be open before the
    // account row can be written.
    co_await m_session.openStore(LocalDatabaseKey::sqlcipherKeyHex(identity.adk.bytes()));
    stopIfAsked();
    co_await identity.save(m_session.m_keys);
    // The new device starts with an empty prekey index, stored under its own device id.
    QList<std::uint32_t> index;
    co_await m_session.m_keys.savePrekeyIndex(index, identity.deviceID);
    ChatStore* store = &m_session.m_store;
    const AccountRecord account = AccountRecord::make(identity.userID, identity.username, identity.deviceID,
                                                      serverURL.toString(QUrl::FullyEncoded), m_session.now());
    // Captures a copy of the record, because the lambda runs on the store worker.
    auto save = [store, account] { store->saveAccount(account); };
    QCoro::Task<void> saving = m_session.onStoreWorker(std::move(save));
    co_await std::move(saving);
    m_session.m_retainedSPKKeys.clear();
    // Filed under 0 because sendLinkPayload registers this device's spk with spkId 0; the two
    // numbers must agree.
    m_session.m_retainedSPKKeys.insert(0, identity.spk);
    // Set before login, which is given no identity and has only the session to work from. From
    // here on a new offer or import is refused until undoImport resets it.
    m_session.m_identity = identity;
    co_await m_session.login();
    stopIfAsked();
    report(progress, 0.2, QCoreApplication::translate("ProgressNote", "正在导入聊天记录…"));
    const qint64 imported = co_await importHistory(payload, progress);
    // A stop that arrives during the import takes effect only here, and then even a completely
    // imported history leads to the undo.
    stopIfAsked();
    co_return imported;
}

// Returns 0 when the payload names no history or its reference cannot be decoded, and the link
// goes on without it. A failure to download, open or import a usable reference is thrown instead
// and undoes the whole link.
QCoro::Task<qint64> DeviceLinkService::importHistory(const LinkPayload& payload, Progress progress)
{
    if (!payload.history)
        co_return 0;
    const LinkPayload::HistoryRef& ref = *payload.history;
    std::optional<BlobID> blobID;
    try {
        blobID = BlobID::fromHex(ref.blobId);
    } catch (const std::exception&) {
        blobID.reset();
    }
    const std::optional<QByteArray> key = base64::decodeStrict(ref.key);
    const std::optional<QByteArray> noncePrefix = base64::decodeStrict(ref.noncePrefix);
    const std::optional<QByteArray> sha256 = base64::decodeStrict(ref.sha256);
    if (!blobID || !key || !noncePrefix || !sha256)
        co_return 0; // an unusable reference skips the history, not the link

    const AttachmentVault vault = m_session.m_vault;
    QPointer<DeviceLinkService> self(this);
    const QString sealed = vault.scratchFile(QStringLiteral("history"));
    const QString plain = vault.scratchFile(QStringLiteral("history-plain"));
    std::exception_ptr failure;
    HistoryStats stats;
    QCoro::Task<HistoryStats> importing =
        downloadAndImport(*blobID, ref, crypto::SymmetricKey(*key), *noncePrefix, *sha256, sealed, plain, progress);
    try {
        stats = co_await std::move(importing);
    } catch (...) {
        failure = std::current_exception();
    }
    // Both files go before any failure is rethrown, since the second holds the messages in
    // readable form. Only local paths are used, so this works even if the service is gone.
    removeQuietly(sealed);
    removeQuietly(plain);
    if (failure)
        std::rethrow_exception(failure);
    if (!self)
        throw OperationCancelled();

    // Reached only after a successful import; a failed one leaves the blob on the server.
    QCoro::Task<void> deleting = m_session.m_api.deleteBlob(*blobID);
    try {
        co_await std::move(deleting);
    } catch (...) {
        // The server drops it on its own later.
    }
    if (!self)
        throw OperationCancelled();
    // Waits until the history is in the store, so the deferred items are retried against the
    // imported messages.
    co_await m_session.retryDeferredSyncItems();
    m_session.startProfileAssetTask();
    co_return stats.messages;
}

// Downloads the sealed archive, checks and opens it off the main thread, then imports the readable
// file on the store worker. It leaves both files behind on success and on failure; importHistory
// removes them.
QCoro::Task<HistoryStats> DeviceLinkService::downloadAndImport(BlobID blobID, LinkPayload::HistoryRef ref,
                                                               crypto::SymmetricKey key, QByteArray noncePrefix,
                                                               QByteArray sha256, QString sealed, QString plain,
                                                               Progress progress)
{
    // The store the history goes into is the session's, which may end meanwhile.
    QPointer<DeviceLinkService> self(this);
    co_await m_session.m_api.downloadBlob(blobID, sealed);
    const qint64 chunkSize = ref.chunkSize;
    const qint64 chunks = ref.chunks;
    auto open = [sealed, plain, blobID, key, noncePrefix, sha256, chunkSize, chunks] {
        // The hash covers the sealed file, so the download is checked before anything is decrypted
        // from it.
        BlobCodec::verifyHash(sealed, sha256);
        BlobCodec::open(sealed, plain, blobID, key, noncePrefix, chunkSize, chunks);
        QFile::setPermissions(plain, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };
    QCoro::Task<void> opening = offMainThread(std::move(open));
    co_await std::move(opening);
    if (!self)
        throw OperationCancelled();
    ChatStore* store = &m_session.m_store;
    auto reportCount = [progress](qint64 count) {
        // Runs from the 0.2 that adoptAccount reported up to a cap of 0.95: 5120 messages give 0.2
        // + 0.256 = 0.456, and from 15000 on the bar stays at 0.95 while the text keeps counting.
        report(progress, std::min(0.2 + double(count) / 20000.0, 0.95),
               QCoreApplication::translate("ProgressNote", "已导入 %1 条…").arg(count));
    };
    const HistoryArchive::Progress onThread = progressOnThread(this, reportCount);
    auto import = [plain, store, onThread] { return HistoryArchive::importHistory(plain, *store, onThread); };
    QCoro::Task<HistoryStats> importing = m_session.onStoreWorker(std::move(import));
    const HistoryStats stats = co_await std::move(importing);
    co_return stats;
}

// Identity, retained keys and token are cleared before the first wait, so the session no longer
// holds the account while the slower steps run. Failures of the later steps are swallowed, so that
// one does not keep the next from running and importLinkPayload can rethrow the error that caused
// the undo.
QCoro::Task<void> DeviceLinkService::undoImport(UserID userID)
{
    qCWarning(log::session).noquote() << QString::fromUtf8("链接导入失败，撤销本机账号材料");
    // The session may go away meanwhile (the application quits): each step checks first.
    QPointer<DeviceLinkService> self(this);
    m_session.m_identity.reset();
    m_session.m_retainedSPKKeys.clear();
    m_session.m_api.setToken(std::nullopt);
    ChatStore* store = &m_session.m_store;
    auto forget = [store] {
        // The import may have failed while opening the store, and then there is no row to delete.
        if (store->isOpen())
            store->deleteAccount();
    };
    {
        QCoro::Task<void> forgetting = m_session.onStoreWorker(std::move(forget));
        try {
            co_await std::move(forgetting);
        } catch (...) {
            // Without an account row the store is not taken for a signed-in account anyway.
        }
    }
    if (!self)
        co_return;
    // Closed only after the worker has finished with the account row.
    store->close();
    // The keys go; the owner record stays, so that history kept for this account survives.
    QCoro::Task<void> deleting = m_session.m_keys.deleteAll();
    try {
        co_await std::move(deleting);
    } catch (...) {
        qCWarning(log::session).noquote() << QString::fromUtf8("撤销链接时未能清除钥匙串");
    }
    if (!self)
        co_return;
    // Written after deleteAll, so that clearing the keys cannot take the record with it.
    QCoro::Task<void> saving = m_session.m_keys.save(LocalDataService::ownerRecord(userID), KeyStore::Account::previousOwner,
                                                     KeyStore::Accessibility::afterFirstUnlock);
    try {
        co_await std::move(saving);
    } catch (...) {
        // The next claim then finds no owner and starts from an empty installation.
    }
}

// ---- Signed-in device -------------------------------------------------------------------

QCoro::Task<DeviceLinkSession::Authorization> DeviceLinkService::acceptLinkOffer(QString text)
{
    co_await yieldOnce();
    const DeviceLinkSession::Offer offer = DeviceLinkSession::Offer::parse(text);
    DeviceLinkSession::Authorization authorization = DeviceLinkSession::authorize(offer);
    // The hello goes to the offer's second session, where awaitLinkHello is polling; no account
    // keys are sent at this stage.
    QCoro::Task<void> posting = m_session.m_api.postLinkBlob(offer.helloSessionID(), authorization.hello());
    try {
        co_await std::move(posting);
    } catch (const APIClient::APIError& error) {
        // A missing hello session means the other device did not create the second session that
        // makeLinkOffer sets up.
        if (error.kind() == APIClient::APIError::Kind::http && error.status() == notFound)
            throw LinkError::peerTooOld();
        // Only a conflict with this code means that the offer was already answered; any other
        // conflict is passed on as it came.
        if (error.kind() == APIClient::APIError::Kind::http && error.status() == conflict
            && error.code() == QStringLiteral("link_taken"))
            throw LinkError::qrAlreadyUsed();
        throw;
    }
    co_return authorization;
}

// Owns the two scratch files around exportAndUpload and removes them whether it succeeds or fails,
// as the first holds readable history. The failure is held back until both are gone.
QCoro::Task<DeviceLinkService::PackedHistory> DeviceLinkService::packHistory(std::optional<int> historyDays,
                                                                            Progress progress)
{
    report(progress, 0.1, QCoreApplication::translate("ProgressNote", "正在打包聊天记录…"));
    const AttachmentVault vault = m_session.m_vault;
    const QString archive = vault.scratchFile(QStringLiteral("export"));
    const QString sealedFile = vault.scratchFile(QStringLiteral("export-sealed"));
    std::exception_ptr failure;
    PackedHistory packed;
    QCoro::Task<PackedHistory> packing = exportAndUpload(historyDays, archive, sealedFile, progress);
    try {
        packed = co_await std::move(packing);
    } catch (...) {
        failure = std::current_exception();
    }
    removeQuietly(archive);
    removeQuietly(sealedFile);
    if (failure)
        std::rethrow_exception(failure);
    co_return packed;
}

// Exports to a readable archive on the store worker, seals it off the main thread, uploads the
// sealed file and returns the reference the other device needs to fetch and open it.
QCoro::Task<DeviceLinkService::PackedHistory> DeviceLinkService::exportAndUpload(std::optional<int> historyDays,
                                                                                QString archive, QString sealedFile,
                                                                                Progress progress)
{
    HistoryScope scope;
    // Without a number of days the scope keeps its default, which stands for the whole history.
    if (historyDays)
        scope.days = *historyDays;
    scope.includeFavorites = true;
    const ChatStore* store = &m_session.m_store;
    // The session may end while the history is packed or sent.
    QPointer<DeviceLinkService> self(this);
    auto reportCount = [progress](qint64 count) {
        // Runs from 0.1 to a cap of 0.5: 10240 messages give 0.1 + 0.256 = 0.356, and the cap is
        // reached at 16000, leaving room for the upload at 0.6.
        report(progress, std::min(0.1 + double(count) / 40000.0, 0.5),
               QCoreApplication::translate("ProgressNote", "已打包 %1 条…").arg(count));
    };
    const HistoryArchive::Progress onThread = progressOnThread(this, reportCount);
    auto exportArchive = [store, scope, archive, onThread] {
        return HistoryArchive::exportHistory(*store, scope, archive, onThread);
    };
    QCoro::Task<HistoryStats> exporting = m_session.onStoreWorker(std::move(exportArchive));
    const HistoryStats stats = co_await std::move(exporting);
    qCInfo(log::session).noquote() << QString::fromUtf8("历史包：%1 条消息").arg(stats.messages);
    // Sealed in chunks of 1048576 bytes, which is 1 MiB; chunk size and count travel in the
    // reference because opening needs both.
    auto seal = [archive, sealedFile] { return BlobCodec::seal(archive, sealedFile, sealChunkSize); };
    QCoro::Task<BlobCodec::Sealed> sealing = offMainThread(std::move(seal));
    const BlobCodec::Sealed sealed = co_await std::move(sealing);
    // The steps since the export use only locals and a static constant; the upload is the first to
    // need the session again.
    if (!self)
        throw OperationCancelled();
    report(progress, 0.6, QCoreApplication::translate("ProgressNote", "正在上传…"));
    co_await m_session.m_api.uploadBlob(sealed.blobID, sealedFile, APIClient::BlobKind::history, sealed.sha256);
    PackedHistory packed;
    // The key is not given to the upload. It travels only in this reference, which handOver places
    // inside the sealed payload.
    packed.ref = LinkPayload::HistoryRef{sealed.blobID.hex(),
                                         base64::encode(sealed.key.bytes()),
                                         base64::encode(sealed.noncePrefix),
                                         base64::encode(sealed.sha256),
                                         sealed.chunkSize,
                                         sealed.chunks};
    packed.messages = stats.messages;
    co_return packed;
}

// Registers the new device first and hands over the account material second, so the server already
// knows the device when it logs in. The parameters are copies, and handOver may refer to the
// authorization because this coroutine outlives it.
QCoro::Task<qint64> DeviceLinkService::sendLinkPayload(DeviceLinkSession::Authorization authorization,
                                                       Proto::Platform platform, std::optional<int> historyDays,
                                                       Progress progress, std::stop_token stop)
{
    // Nothing of the account leaves this device before the user has compared the codes.
    if (!authorization.isConfirmed())
        throw DeviceLinkSession::CodeNotConfirmed();
    if (!m_session.m_identity)
        throw SessionError::notRegistered();
    // A copy, because the session can drop its identity during the waits below.
    const LocalIdentity identity = *m_session.m_identity;
    ChatStore* store = &m_session.m_store;
    // The session may end at each wait: the steps after it are the session's.
    QPointer<DeviceLinkService> self(this);
    auto load = [store] { return store->loadAccount(); };
    QCoro::Task<std::optional<AccountRecord>> loading = m_session.onStoreWorker(std::move(load));
    const std::optional<AccountRecord> account = co_await std::move(loading);
    // A stop here comes before the device is registered, so there is nothing to revoke.
    if (!self || stop.stop_requested())
        throw OperationCancelled();
    const QString serverURL = account ? account->serverURL : QString();

    const DeviceLinkSession::Offer& offer = authorization.offer();
    DeviceCert cert;
    cert.certVersion = 1;
    cert.userID = identity.userID;
    cert.deviceID = offer.deviceID;
    cert.dkSigPub = offer.dkSigPub;
    cert.dkDhPub = offer.dkDhPub;
    cert.platform = platform;
    cert.issuedAt = m_session.now();
    // Signed last, once every field is set, because a field changed afterwards would no longer
    // match the signature. The signing key is the account's ikSig, not a key of this device.
    cert.sign(identity.ikSig);
    report(progress, 0.05, QCoreApplication::translate("ProgressNote", "正在登记新设备…"));

    AddDeviceRequest request;
    request.deviceId = offer.deviceID.hex();
    request.deviceCert = base64::encode(cert.serialized());
    request.platform = Proto::rawValue(platform);
    // Must stay equal to the number under which adoptAccount keeps the key on the new device.
    request.spkId = 0;
    request.spkPub = base64::encode(offer.spkPub);
    request.spkSig = base64::encode(offer.spkSig);
    request.spkExpiresAt = offer.spkExpiresAt;
    QCoro::Task<void> adding = m_session.m_api.addDevice(request);
    try {
        co_await std::move(adding);
    } catch (const APIClient::APIError& error) {
        // Registered by an earlier attempt for the same offer.
        if (error.code() != QStringLiteral("device_exists"))
            throw;
    }
    if (!self)
        throw OperationCancelled();
    // What is cached for the account's own user dates from before the new device was added.
    m_session.m_peerCache.remove(identity.userID);

    // Carries the keys shared by the account's devices, in the base64 form that importLinkPayload
    // decodes. This device's own keys stay out, as the new device made its own.
    LinkPayload payload;
    payload.userId = identity.userID.hex();
    payload.username = identity.username;
    payload.serverURL = serverURL;
    payload.ikSigPriv = base64::encode(identity.ikSig.raw());
    payload.ikDhPriv = base64::encode(identity.ikDh.raw());
    payload.adk = base64::encode(identity.adk.bytes());
    std::exception_ptr failure;
    qint64 sent = 0;
    QCoro::Task<qint64> handing = handOver(authorization, payload, historyDays, progress, stop);
    try {
        sent = co_await std::move(handing);
    } catch (...) {
        failure = std::current_exception();
    }
    // A stop that comes once the payload is posted changes nothing: handOver no longer looks at
    // it, and the device stays registered.
    if (!failure)
        co_return sent;
    // Only a stop revokes the device. After any other failure it stays registered, and a new
    // attempt with the same offer gets device_exists, which is accepted above.
    if (self && stop.stop_requested()) {
        // Called off before the material went: the device registered for it must not stay
        // in the account, where peers would seal messages for it.
        QCoro::Task<void> revoking = m_session.m_api.revokeDevice(offer.deviceID);
        try {
            co_await std::move(revoking);
        } catch (...) {
            qCWarning(log::session).noquote() << QString::fromUtf8("取消链接后未能撤销新设备");
        }
        // Tested again because the revocation was another wait in which the session could end.
        if (self)
            m_session.m_peerCache.remove(identity.userID);
    }
    std::rethrow_exception(failure);
}

// Packs the history, if wanted, and posts the sealed payload as its last request. It returns the
// number of packed messages, which is 0 when history was left out.
QCoro::Task<qint64> DeviceLinkService::handOver(const DeviceLinkSession::Authorization& authorization,
                                                LinkPayload payload, std::optional<int> historyDays, Progress progress,
                                                std::stop_token stop)
{
    QPointer<DeviceLinkService> self(this);
    co_await yieldOnce();
    if (!self || stop.stop_requested())
        throw OperationCancelled();
    PackedHistory packed;
    // No value packs everything and 7 packs seven days, while 0 skips the step and leaves the
    // reference empty.
    if (!historyDays || *historyDays != 0)
        packed = co_await packHistory(historyDays, progress);
    if (!self)
        throw OperationCancelled();
    // The last point at which a stop counts. The history may already be on the server by now, so
    // it is deleted before the cancellation is thrown.
    if (stop.stop_requested()) {
        if (packed.ref) {
            QCoro::Task<void> deleting = m_session.m_api.deleteBlob(BlobID::fromHex(packed.ref->blobId));
            try {
                co_await std::move(deleting);
            } catch (...) {
                // The server drops unclaimed history on its own later.
            }
        }
        throw OperationCancelled();
    }

    report(progress, 0.9, QCoreApplication::translate("ProgressNote", "正在发送…"));
    // An empty reference makes importHistory on the other device return 0 at once.
    payload.history = packed.ref;
    const QByteArray sealed = DeviceLinkSession::sealPayload(payload.toJson(), authorization);
    // Goes to the main session, which awaitLinkAuthorization polls on the new device.
    co_await m_session.m_api.postLinkBlob(authorization.offer().sessionID, sealed);
    report(progress, 1.0, QCoreApplication::translate("ProgressNote", "已发送，等待对方导入"));
    co_return packed.messages;
}

// ---- Devices ----------------------------------------------------------------------------

DeviceLinkService::LinkedDevice::Platform DeviceLinkService::LinkedDevice::platformFromText(const QString& text)
{
    // Compares with platformText, so both directions share one set of names. The match is exact:
    // "ios" is found, "iOS" gives unknown. A new platform must be added to this list as well as to
    // the switch below.
    for (Platform platform : {Platform::ios, Platform::macos, Platform::windows, Platform::android}) {
        if (platformText(platform) == text)
            return platform;
    }
    return Platform::unknown;
}

QString DeviceLinkService::LinkedDevice::platformText(Platform platform)
{
    // There is no default case, so compilers that check enum switches can point out a platform
    // added without a text.
    switch (platform) {
    case Platform::ios:
        return QStringLiteral("ios");
    case Platform::macos:
        return QStringLiteral("macos");
    case Platform::windows:
        return QStringLiteral("windows");
    case Platform::android:
        return QStringLiteral("android");
    case Platform::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

// Joins the server's device list with the names kept in the local store. A failed request is
// thrown to the caller, while names that cannot be read only leave the entries unnamed.
QCoro::Task<QList<DeviceLinkService::LinkedDevice>> DeviceLinkService::linkedDevices()
{
    QPointer<DeviceLinkService> self(this);
    const QList<OwnDeviceDTO> devices = co_await m_session.m_api.ownDevices();
    if (!self)
        throw OperationCancelled();
    QHash<DeviceID, QString> names;
    ChatStore* store = &m_session.m_store;
    auto readNames = [store] { return store->deviceNames(); };
    QCoro::Task<QHash<DeviceID, QString>> reading = m_session.onStoreWorker(std::move(readNames));
    try {
        names = co_await std::move(reading);
    } catch (...) {
        names.clear(); // the list still shows, without names
    }
    QList<LinkedDevice> list;
    for (const OwnDeviceDTO& dto : devices) {
        std::optional<DeviceID> id;
        try {
            id = DeviceID::fromHex(dto.deviceId);
        } catch (const std::exception&) {
            // An entry with an unreadable id is left out, and the rest of the list still shows.
            continue;
        }
        LinkedDevice device;
        device.deviceID = *id;
        device.platform = LinkedDevice::platformFromText(dto.platform);
        if (names.contains(*id))
            device.name = names.value(*id);
        device.createdAt = QDateTime::fromMSecsSinceEpoch(dto.createdAt, Qt::UTC);
        // Zero or less leaves the time unset, where converting it would show a date in 1970 or
        // before.
        if (dto.lastSeenAt > 0)
            device.lastSeenAt = QDateTime::fromMSecsSinceEpoch(dto.lastSeenAt, Qt::UTC);
        device.online = dto.online;
        device.isCurrent = dto.current;
        list.append(device);
    }
    co_return list;
}

QCoro::Task<void> DeviceLinkService::revokeDevice(DeviceID deviceID)
{
    // A refusal by the server reaches the caller, unlike in sendLinkPayload, where a failed
    // revocation is only logged.
    co_await m_session.m_api.revokeDevice(deviceID);
}

} // namespace tessarin
