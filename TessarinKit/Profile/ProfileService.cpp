// Own profile images and their broadcast; received profiles and the download of their images.
#include "TessarinKit/Profile/ProfileService.h"

#include "Platform/Logging/LogCategories.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/API/BlobRecords.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"
#include "TessarinKit/Messaging/AttachmentService.h"
#include "TessarinKit/Profile/ProfileImageCodec.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>

namespace tessarin {

namespace {
constexpr qint64 sealChunkSize = 1048576;
// A sealed avatar or cover is no bigger than its plaintext limit plus the codec's overhead.
constexpr qint64 maxSealedAssetBytes = ProfileImageCodec::maxByteCount + 65536;

// Written whole or not at all, readable by the owner only.
void writeAtomically(const QString& path, const QByteArray& data)
{
    // QSaveFile does not create missing folders, so the first image would fail to open without
    // this.
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target on commit. A short write or
    // failed commit throws and leaves an existing file at path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw BlobCodec::FileError(path, file.errorString());
    // The permissions follow the commit because path names the new file only from then on.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Gives the compact JSON kept in a record's descriptor field; descriptorOf reads it back.
QByteArray encoded(const MessagePayload::Attachment& descriptor)
{
    return QJsonDocument(descriptor.toJson()).toJson(QJsonDocument::Compact);
}

// Missing, malformed and incomplete JSON all come back as nullopt, so callers treat a damaged
// descriptor like an absent one instead of handling exceptions.
std::optional<MessagePayload::Attachment> descriptorOf(const std::optional<QByteArray>& json)
{
    if (!json)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*json);
    if (!document.isObject())
        return std::nullopt;
    try {
        return MessagePayload::Attachment::fromJson(document.object());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
} // namespace

ProfileService::ProfileService(ChatSession& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

// The path depends on user and kind alone. A newer image therefore overwrites the older one, and
// removeLocalImage can find the file without reading the record.
QString ProfileService::profileAssetPath(const UserID& user, Kind kind)
{
    return QStringLiteral("profiles/%1-%2.%3")
        .arg(user.hex(), ProfileAssetRecord::text(kind), kind == Kind::avatar ? QStringLiteral("png") : QStringLiteral("jpg"));
}

// ---- Own images -------------------------------------------------------------------------

QCoro::Task<void> ProfileService::updateAvatar(QByteArray png)
{
    // Decoding enforces the avatar's format and exact size and throws before anything is stored or
    // sent. The picture is then encoded afresh, so what gets uploaded is this encoder's output and
    // not the bytes passed in.
    const QImage image = ProfileImageCodec::decodeAvatar(png, ProfileImageCodec::Type::png);
    const QByteArray data = ProfileImageCodec::encodeImage(image, ProfileImageCodec::Type::png);
    co_await updateProfileImage(Kind::avatar, data);
}

QCoro::Task<void> ProfileService::updateCover(QString path)
{
    // The lambda holds its own copy of the path and touches no member, because it runs on another
    // thread.
    auto make = [path] { return ProfileImageCodec::coverData(path); };
    // The service can be destroyed while this coroutine is suspended. The QPointer then turns
    // null, and it has to be checked before a member is used again.
    QPointer<ProfileService> self(this);
    QCoro::Task<QByteArray> making = offMainThread(std::move(make));
    const QByteArray data = co_await std::move(making);
    if (!self)
        throw OperationCancelled();
    co_await updateProfileImage(Kind::cover, data);
}

// Wraps storeOwnImage so that its two scratch files, one of them the unsealed picture, are removed
// on success and on failure alike.
QCoro::Task<void> ProfileService::updateProfileImage(Kind kind, QByteArray data)
{
    if (!m_session.m_identity)
        throw SessionError::notRegistered();
    const UserID user = m_session.m_identity->userID;
    // One reading of the clock serves both the saved record and the broadcast, so this device and
    // the recipients file the change under the same time.
    const qint64 changedAt = m_session.now();
    const AttachmentVault vault = m_session.m_vault;
    const QString plain = vault.scratchFile(QStringLiteral("profile-plain"));
    const QString sealedFile = vault.scratchFile(QStringLiteral("profile"));
    std::exception_ptr failure;
    // A QCoro task starts running at the call, but an exception inside it surfaces at the
    // co_await, so the call can stand outside the try.
    QCoro::Task<void> storing = storeOwnImage(kind, data, user, changedAt, plain, sealedFile);
    try {
        co_await std::move(storing);
    } catch (...) {
        // The exception is held back until the scratch files are gone, then rethrown to the
        // caller.
        failure = std::current_exception();
    }
    // This is a static call on local values, so it also works when storeOwnImage ended because the
    // service was destroyed.
    AttachmentService::removeScratchFiles(plain, sealedFile);
    if (failure)
        std::rethrow_exception(failure);
}

// The order matters. The blob is uploaded before the record and the broadcast name it, so
// recipients are not pointed at something the server lacks. Replaced blobs are deleted last, after
// the recipients have been told of the new one. If sealing or uploading throws, the previous image
// and record are still in place.
QCoro::Task<void> ProfileService::storeOwnImage(Kind kind, QByteArray data, UserID user, qint64 changedAt, QString plain,
                                                QString sealedFile)
{
    auto seal = [data, plain, sealedFile] {
        writeAtomically(plain, data);
        return BlobCodec::seal(plain, sealedFile, sealChunkSize);
    };
    // The session may end while the image is sealed or sent: the record and broadcast are its own.
    QPointer<ProfileService> self(this);
    QCoro::Task<BlobCodec::Sealed> sealing = offMainThread(std::move(seal));
    const BlobCodec::Sealed sealed = co_await std::move(sealing);
    if (!self)
        throw OperationCancelled();
    co_await m_session.m_api.uploadBlob(sealed.blobID, sealedFile, APIClient::BlobKind::profile, sealed.sha256);
    if (!self)
        throw OperationCancelled();

    const QString relative = profileAssetPath(user, kind);
    // The unsealed image goes straight into the vault, so the user's own picture needs no
    // download. It is written before the record is saved, so a failed write leaves no record
    // pointing to it.
    writeAtomically(m_session.m_vault.url(relative), data);
    MessagePayload::Attachment descriptor = AttachmentService::descriptor(sealed, data.size());
    descriptor.mime = kind == Kind::avatar ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");

    ProfileAssetRecord record;
    record.userID = user;
    record.kind = kind;
    record.blobID = sealed.blobID;
    record.descriptor = encoded(descriptor);
    record.changedAt = changedAt;
    record.localPath = relative;
    record.updatedAt = changedAt;
    const QList<BlobID> retired = saveOwnRecord(record);

    // Just the changed kind is filled in. The other one stays unset, which receiveProfile takes as
    // no change.
    ProfileBroadcastPayload broadcast;
    broadcast.changedAt = changedAt;
    (kind == Kind::avatar ? broadcast.avatar : broadcast.cover) = descriptor;
    // A failed recipient does not throw here, so the replaced blobs are retired even when some
    // contacts could not be reached.
    co_await broadcastProfile(broadcast);
    for (const BlobID& blob : retired) {
        if (!self)
            co_return;
        co_await retireBlob(user, kind, blob);
    }
}

// Returns no, one or two blobs. Say B replaced A but the app quit before A was deleted: saving C
// hands back A, the saved record names B, and the result is A and B.
QList<BlobID> ProfileService::saveOwnRecord(const ProfileAssetRecord& record)
{
    // The store keeps the replaced blob in the saved record and hands back one that an earlier
    // update had retired and not yet deleted: both leave the server.
    ChatStore& store = m_session.m_store;
    QList<BlobID> retired;
    if (const std::optional<BlobID> earlier = store.saveOwnProfileAsset(record))
        retired.append(*earlier);
    const std::optional<ProfileAssetRecord> saved = store.fetchProfileAsset(record.userID, record.kind);
    // The same blob can arrive by both routes; the contains check keeps it from being deleted
    // twice.
    if (saved && saved->retiredBlobID && !retired.contains(*saved->retiredBlobID))
        retired.append(*saved->retiredBlobID);
    return retired;
}

QCoro::Task<void> ProfileService::retireBlob(UserID user, Kind kind, BlobID blob)
{
    QPointer<ProfileService> self(this);
    QCoro::Task<void> deleting = m_session.m_api.deleteBlob(blob);
    try {
        co_await std::move(deleting);
    } catch (...) {
        // The replaced blob stays on the server; its mark stays too.
    }
    if (!self)
        co_return;
    try {
        m_session.m_store.clearRetiredProfileBlob(user, kind, blob);
    } catch (const std::exception&) {
    }
}

QCoro::Task<void> ProfileService::clearProfileImage(Kind kind)
{
    if (!m_session.m_identity)
        throw SessionError::notRegistered();
    const UserID user = m_session.m_identity->userID;
    const qint64 changedAt = m_session.now();
    // The record has no blob, descriptor or local path. Such an empty record with a fresh
    // changedAt is how a removed image is stored.
    ProfileAssetRecord record;
    record.userID = user;
    record.kind = kind;
    record.changedAt = changedAt;
    record.updatedAt = changedAt;
    // The record is saved before the file is removed, so if the store throws, the old image is
    // still complete.
    const QList<BlobID> retired = saveOwnRecord(record);
    removeLocalImage(user, kind);
    QPointer<ProfileService> self(this);
    for (const BlobID& blob : retired) {
        co_await retireBlob(user, kind, blob);
        if (!self)
            co_return;
    }
    // The removal needs its own flag, because a payload that merely lacks the descriptor means no
    // change to receiveProfile.
    ProfileBroadcastPayload broadcast;
    broadcast.changedAt = changedAt;
    (kind == Kind::avatar ? broadcast.avatarCleared : broadcast.coverCleared) = true;
    co_await broadcastProfile(broadcast);
}

void ProfileService::removeLocalImage(const UserID& user, Kind kind) const
{
    m_session.m_vault.removeFile(profileAssetPath(user, kind));
}

// Sends the payload to one recipient after another, so a slow one delays those behind it. The
// user's own ID comes last and stands for the user's other devices.
QCoro::Task<void> ProfileService::broadcastProfile(ProfileBroadcastPayload payload)
{
    if (!m_session.m_identity)
        co_return;
    const UserID me = m_session.m_identity->userID;
    std::vector<ContactRecord> contacts;
    try {
        contacts = m_session.m_store.fetchContacts();
    } catch (const std::exception&) {
        // Without the contact list the broadcast still goes to the user's own devices.
        contacts.clear();
    }
    const QByteArray json = payload.toJson();
    QList<UserID> targets;
    for (const ContactRecord& contact : contacts) {
        // The own ID is left out here and appended once below, so it is served exactly once
        // whether or not the contacts contain it.
        if (contact.userID != me)
            targets.append(contact.userID);
    }
    targets.append(me);
    QPointer<ProfileService> self(this);
    for (const UserID& target : targets) {
        // Both are checked again on each turn, because the session can end during the previous
        // send and sendTo reads the identity without a check.
        if (!self || !m_session.m_identity)
            co_return;
        QCoro::Task<void> sending = sendTo(target, json, target == me);
        try {
            co_await std::move(sending);
        } catch (...) {
            // This recipient is skipped; the others are still served.
        }
    }
}

// Sends the profile JSON to the devices of one user. The identity must be set on entry; both
// callers test it with no suspension in between.
QCoro::Task<void> ProfileService::sendTo(UserID target, QByteArray json, bool own)
{
    const UserID me = m_session.m_identity->userID;
    const DeviceID thisDevice = m_session.m_identity->deviceID;
    QPointer<ProfileService> self(this);
    const DirectoryDTO directory = co_await m_session.m_api.directory(target);
    if (!self)
        co_return;
    const VerifiedPeer peer = co_await m_session.verifiedPeer(target, directory);
    QList<VerifiedDevice> devices;
    // When the target is the user, this device is left out because it already holds the image.
    // With no other device the list stays empty and nothing is sent.
    for (const VerifiedDevice& device : peer.devices) {
        if (!own || device.deviceID != thisDevice)
            devices.append(device);
    }
    // A message to a contact also goes to the user's other devices. For the own ID they are
    // already in the list.
    if (!own)
        devices += co_await m_session.ownOtherDevices();
    if (!self || devices.isEmpty())
        co_return;
    MessagePayload payload;
    payload.t = MessagePayload::Kind::profile;
    // The JSON travels as the message's text body, and receiveProfile parses it from there.
    payload.b = QString::fromUtf8(json);
    const ChatSession::SendOptions options = ChatSession::directSendOptions(target, peer.dirHead, false);
    co_await m_session.send(payload, Conversation::directID(me, target), devices, options);
}

// Sends the current avatar and cover to a single user, built from the stored records and not from
// a fresh change.
QCoro::Task<void> ProfileService::sendProfile(UserID user)
{
    if (!m_session.m_identity || m_session.m_identity->userID == user)
        co_return;
    const UserID me = m_session.m_identity->userID;
    ProfileBroadcastPayload payload;
    qint64 changedAt = 0;
    for (const Kind kind : ProfileAssetRecord::allKinds) {
        std::optional<ProfileAssetRecord> record;
        try {
            record = m_session.m_store.fetchProfileAsset(me, kind);
        } catch (const std::exception&) {
            // A kind that cannot be read is left out, and the other one can still be sent.
            record.reset();
        }
        if (!record)
            continue;
        // The payload has a single time for both kinds, so the later one is used: an avatar from
        // 100 and a cover from 300 go out as 300. A removed image has no descriptor and is not
        // announced, but its time still counts.
        changedAt = std::max(changedAt, record->changedAt);
        (kind == Kind::avatar ? payload.avatar : payload.cover) = descriptorOf(record->descriptor);
    }
    if (!payload.avatar && !payload.cover)
        co_return;
    payload.changedAt = changedAt;
    QCoro::Task<void> sending = sendTo(user, payload.toJson(), false);
    try {
        co_await std::move(sending);
    } catch (...) {
    }
}

// ---- Others' images ---------------------------------------------------------------------

QCoro::Task<void> ProfileService::receiveProfile(MessagePayload message, UserID sender)
{
    // A message without a body or with unreadable JSON is dropped silently, before the store is
    // touched.
    if (!message.b)
        co_return;
    ProfileBroadcastPayload payload;
    try {
        payload = ProfileBroadcastPayload::fromJson(message.b->toUtf8());
    } catch (const ProfileBroadcastError&) {
        co_return;
    }
    // With now at 1000, a claimed time of 90000000 is cut to 1000 + 86400000 = 86401000. Since the
    // newest record wins, an unbounded time could block the sender's later changes for good. The
    // same reading becomes updatedAt, the local time of receipt.
    const qint64 now = m_session.now();
    // A sender whose clock runs ahead cannot claim a time more than a day in the future.
    const qint64 changedAt = std::min(payload.changedAt, now + futureLimitMillis);
    QPointer<ProfileService> self(this);
    // Each kind is handled by itself: a removal, a new image or no change. A problem with the
    // avatar does not keep the cover from being processed.
    for (const Kind kind : ProfileAssetRecord::allKinds) {
        if (!self)
            co_return;
        const bool cleared = (kind == Kind::avatar ? payload.avatarCleared : payload.coverCleared).value_or(false);
        const std::optional<MessagePayload::Attachment> descriptor = kind == Kind::avatar ? payload.avatar : payload.cover;
        ProfileAssetRecord record;
        record.userID = sender; // from the verified envelope, never from the payload
        record.kind = kind;
        record.changedAt = changedAt;
        record.updatedAt = now;
        // The removal flag is tested first, so it wins if a payload carries both the flag and a
        // descriptor.
        if (cleared) {
            try {
                // The file is deleted only if the store took the record, so an outdated removal
                // that arrives late leaves a newer image alone.
                if (m_session.m_store.applyProfileAsset(record))
                    removeLocalImage(sender, kind);
            } catch (const std::exception&) {
            }
            continue;
        }
        if (!descriptor)
            continue;
        try {
            record.blobID = BlobID::fromHex(descriptor->blobId);
        } catch (const std::exception&) {
            continue;
        }
        record.descriptor = encoded(*descriptor);
        std::optional<ProfileAssetRecord> stored;
        try {
            stored = m_session.m_store.applyProfileAsset(record);
        } catch (const std::exception&) {
            continue;
        }
        // The decision rests on the record the store returned. A repeated announcement causes no
        // second download while the file is there, and a path whose file has vanished is fetched
        // again.
        if (stored && (!stored->localPath || !m_session.m_vault.fileExists(*stored->localPath)))
            co_await downloadProfileAsset(*stored);
    }
}

// Validates the stored descriptor and then hands the work to fetchAsset. The scratch paths are
// chosen here so that they can be removed however the download ends.
QCoro::Task<void> ProfileService::downloadProfileAsset(ProfileAssetRecord record)
{
    const std::optional<MessagePayload::Attachment> descriptor = descriptorOf(record.descriptor);
    if (!record.blobID || !descriptor)
        co_return;
    const std::optional<QByteArray> key = base64::decodeStrict(descriptor->key);
    const std::optional<QByteArray> noncePrefix = base64::decodeStrict(descriptor->noncePrefix);
    const std::optional<QByteArray> sha256 = base64::decodeStrict(descriptor->sha256);
    // The descriptor's values come from the sender, so they are checked before any request is
    // made. A size of 0 or above 4194304 bytes ends the download here without a log entry.
    if (!key || !noncePrefix || !sha256 || key->size() != 32 || descriptor->size < 1
        || descriptor->size > ProfileImageCodec::maxByteCount)
        co_return;
    const AttachmentVault vault = m_session.m_vault;
    const QString downloaded = vault.scratchFile(QStringLiteral("profile-dl"));
    const QString opened = vault.scratchFile(QStringLiteral("profile-open"));
    QCoro::Task<void> fetching = fetchAsset(record, *descriptor, *key, *noncePrefix, *sha256, downloaded, opened);
    try {
        co_await std::move(fetching);
    } catch (const std::exception& error) {
        qCCritical(log::session).noquote() << QString::fromUtf8("资料图下载失败 %1 %2：%3")
                                                  .arg(record.userID.shortHex(), ProfileAssetRecord::text(record.kind),
                                                       QString::fromUtf8(error.what()));
    }
    // From the co_await on, this method uses just its own copies and static functions, so it does
    // not depend on the service still existing.
    AttachmentService::removeScratchFiles(downloaded, opened);
}

QCoro::Task<void> ProfileService::fetchAsset(ProfileAssetRecord record, MessagePayload::Attachment descriptor,
                                             QByteArray key, QByteArray noncePrefix, QByteArray sha256,
                                             QString downloaded, QString opened)
{
    // The smaller bound wins. The fixed one is 4194304 + 65536 = 4259840 bytes, so a descriptor
    // whose chunks would allow 10000000 is still cut off there, while a small image gets a tighter
    // limit.
    const qint64 limit = std::min(maxSealedAssetBytes, BlobCodec::sealedSizeLimit(descriptor.chunkSize, descriptor.chunks));
    QCoro::Task<void> downloading = m_session.m_api.downloadBlob(*record.blobID, downloaded, {}, limit);
    try {
        co_await std::move(downloading);
    } catch (const APIClient::APIError& error) {
        // Cut off at the bound: the server's blob is bigger than this image can be.
        if (error.kind() == APIClient::APIError::Kind::decoding)
            throw ProfileImageCodec::Failure(ProfileImageCodec::Failure::Kind::tooLarge);
        throw;
    }
    const BlobID blob = *record.blobID;
    const qint64 chunkSize = descriptor.chunkSize;
    const qint64 chunks = descriptor.chunks;
    const Kind kind = record.kind;
    const QString destination = m_session.m_vault.url(profileAssetPath(record.userID, kind));
    // The steps run from sealed to plain: size, hash, decryption, plain size, then format and
    // dimensions. The destination is written last, so a failure at an earlier step leaves the
    // previous image untouched. The values are captured by copy because this runs on another
    // thread.
    auto check = [downloaded, opened, blob, key, noncePrefix, sha256, chunkSize, chunks, kind, destination] {
        if (QFileInfo(downloaded).size() > maxSealedAssetBytes)
            throw ProfileImageCodec::Failure(ProfileImageCodec::Failure::Kind::tooLarge);
        BlobCodec::verifyHash(downloaded, sha256);
        BlobCodec::open(downloaded, opened, blob, crypto::SymmetricKey(key), noncePrefix, chunkSize, chunks);
        QFile file(opened);
        if (file.size() > ProfileImageCodec::maxByteCount)
            throw ProfileImageCodec::Failure(ProfileImageCodec::Failure::Kind::tooLarge);
        if (!file.open(QIODevice::ReadOnly))
            throw BlobCodec::FileError(opened, file.errorString());
        const QByteArray bytes = file.readAll();
        // The decoded picture is thrown away; the call is made for the exceptions it raises. What
        // gets stored are the bytes that passed.
        if (kind == Kind::avatar)
            ProfileImageCodec::decodeAvatar(bytes, ProfileImageCodec::Type::png);
        else
            ProfileImageCodec::decodeCover(bytes, ProfileImageCodec::Type::jpeg);
        writeAtomically(destination, bytes);
    };
    QCoro::Task<void> checking = offMainThread(std::move(check));
    co_await std::move(checking);
    // The path is recorded after the file has been written, so a failed download leaves the record
    // without it and open to another try. The blob ID says which image the file holds, as a newer
    // announcement may have arrived meanwhile.
    m_session.m_store.setProfileAssetLocalPath(record.userID, kind, record.blobID, profileAssetPath(record.userID, kind));
}

void ProfileService::startProfileAssetTask()
{
    // A filled slot means a run is in progress, so calling this repeatedly does not start a second
    // one.
    if (m_session.m_profileAssetTask)
        return;
    std::stop_source stop;
    // The slot is filled before the start because a QCoro task runs at once up to its first
    // suspension. With nothing pending, runAssetTask finishes and empties the slot within the call
    // below. The copy shares its stop state with the token handed over.
    m_session.m_profileAssetTask = stop;
    runAssetTask(stop.get_token());
}

QCoro::Task<void> ProfileService::runAssetTask(std::stop_token stop)
{
    QPointer<ProfileService> self(this);
    ChatSession::BackgroundScope background(&m_session);
    std::vector<ProfileAssetRecord> pending;
    try {
        // One run takes at most 50 records; what is left over waits for a later run.
        pending = m_session.m_store.fetchProfileAssetsToDownload(pendingDownloads);
    } catch (const std::exception&) {
        pending.clear();
    }
    for (const ProfileAssetRecord& record : pending) {
        // A stop takes effect between two images; a download already under way is finished first.
        if (!self || stop.stop_requested())
            break;
        // Failed downloads are logged inside the call, so one bad image does not end the run.
        co_await downloadProfileAsset(record);
    }
    // A stopped run leaves the slot alone, since it may already belong to a newer run.
    if (self && !stop.stop_requested())
        m_session.m_profileAssetTask.reset();
}

// A store error, a record without a path and a missing file all give nullopt, so callers can fall
// back to a placeholder without telling them apart.
std::optional<QString> ProfileService::profileAssetURL(const UserID& user, Kind kind) const
{
    std::optional<ProfileAssetRecord> record;
    try {
        record = m_session.m_store.fetchProfileAsset(user, kind);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!record || !record->localPath || !m_session.m_vault.fileExists(*record->localPath))
        return std::nullopt;
    return m_session.m_vault.url(*record->localPath);
}

} // namespace tessarin
