// The user's own avatar and cover, the profile-picture pump, and the preferences that follow
// the account to its other devices.

#include "Tessarin/Model/AppModel.h"

#include "Tessarin/Model/UserMessages.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QDir>
#include <QPointer>

namespace tessarin {

namespace {

// A settings upload whose failure leaves the preference changed here only.
QCoro::Task<void> sendIgnoringFailure(QCoro::Task<void> sending)
{
    // The await sits inside the try because sendAccountSettingsChanges drops the task this
    // coroutine returns, so no caller is left to catch an exception. The coroutine runs on by
    // itself once started.
    try {
        co_await std::move(sending);
    } catch (const std::exception&) {
    }
}

} // namespace

// A picture save: a failure is shown as a warning with the save's own prefix.
QCoro::Task<bool> AppModel::savePicture(QCoro::Task<void> saving, QString failurePrefix)
{
    // The model can be destroyed while the save is awaited. The guarded pointer turns null then,
    // so what follows the await goes through self and not through members.
    QPointer<AppModel> self(this);
    std::exception_ptr failure;
    try {
        co_await std::move(saving);
    } catch (...) {
        // The exception is kept so that one value decides both outcomes: the caller gets false for
        // a failed save even when the model is gone and no warning can be shown.
        failure = std::current_exception();
    }
    if (failure && self)
        self->showWarning(failurePrefix + self->userMessage(failure));
    co_return !failure;
}

QCoro::Task<bool> AppModel::updateAvatar(QByteArray image)
{
    return savePicture(m_session->updateAvatar(image), AppModelText::tr("头像保存失败："));
}

// The session takes a path, so the URL is reduced to one. Qt gives an empty path for a URL that is
// not a local file, so callers should pass a file URL.
QCoro::Task<bool> AppModel::updateCover(QUrl file)
{
    return savePicture(m_session->updateCover(file.toLocalFile()), AppModelText::tr("封面保存失败："));
}

// An empty result covers two cases the caller can't tell apart: there is no session, or the
// session has no cover file for this user.
std::optional<QUrl> AppModel::profileCoverURL(const UserID& user) const
{
    if (!m_session)
        return std::nullopt;
    const std::optional<QString> file = m_session->profileCoverFile(user);
    if (!file)
        return std::nullopt;
    return QUrl::fromLocalFile(*file);
}

void AppModel::startProfileAssetPump()
{
    // The earlier run is cancelled before its handle is overwritten; afterwards this member could
    // no longer reach it, and two pumps would go on side by side.
    cancelTask(m_profileAssetPump);
    TaskHandle task = newTask();
    m_profileAssetPump = task;
    // The returned task is not awaited. The pump goes on until its observation ends, its handle is
    // cancelled or the model is gone, and the folder is passed by value because it must outlast
    // this call.
    runProfileAssetPump(task, QDir(m_vault->root()).filePath(QStringLiteral("profiles")));
}

QCoro::Task<void> AppModel::runProfileAssetPump(TaskHandle task, QString folder)
{
    QPointer<AppModel> self(this);
    // The shared copy keeps the cache alive across the awaits even if the model goes. The store
    // below is a plain pointer into the model, so it is used after the self check and not before.
    std::shared_ptr<ProfileAvatarCache> cache = m_avatarCache;
    ChatStore* store = m_store.get();
    QCoro::Task<void> pointing = cache->setDirectory(folder);
    co_await std::move(pointing);
    // Setting the directory suspends, and a newer pump may have replaced this one meanwhile.
    // Without the check both would observe the table.
    if (!self || task->isCancelled())
        co_return;
    std::unique_ptr<ValueObservation<std::vector<ProfileAssetRecord>>> observation;
    try {
        observation = store->observeProfileAssets();
    } catch (const std::exception&) {
        co_return;
    }
    while (true) {
        QCoro::Task<std::optional<std::vector<ProfileAssetRecord>>> next = nextValue(*observation, task);
        const std::optional<std::vector<ProfileAssetRecord>> records = co_await std::move(next);
        // A missing value means the observation is over. An empty list is an ordinary delivery and
        // still raises the revision.
        if (!records)
            co_return;
        // Records of other kinds are left out here but still count as a change. Two avatar records
        // and one of another kind invalidate two users and raise the revision by one.
        QList<UserID> avatars;
        for (const ProfileAssetRecord& record : *records)
            if (record.kind == ProfileAssetRecord::Kind::avatar)
                avatars.append(record.userID);
        QCoro::Task<void> invalidating = cache->invalidate(avatars);
        co_await std::move(invalidating);
        if (!self)
            co_return;
        // Raised after the invalidation has finished, so a view that reacts to the signal asks the
        // cache when the old pictures have been dropped.
        ++self->m_profileAssetRevision;
        Q_EMIT self->profileAssetRevisionChanged();
    }
}

void AppModel::startAccountSettingsPump()
{
    cancelTask(m_accountSettingsPump);
    TaskHandle task = newTask();
    m_accountSettingsPump = task;
    runAccountSettingsPump(task);
}

QCoro::Task<void> AppModel::runAccountSettingsPump(TaskHandle task)
{
    QPointer<AppModel> self(this);
    ChatStore* store = m_store.get();
    SessionEngine* session = m_session.get();
    std::unique_ptr<ValueObservation<std::optional<SyncItemState>>> observation;
    try {
        observation = store->observeSyncItemState(Proto::SyncDomain::settings, accountItemID());
    } catch (const std::exception&) {
        co_return;
    }
    while (true) {
        // The row itself is not read: the engine decodes the item.
        QCoro::Task<std::optional<std::optional<SyncItemState>>> next = nextValue(*observation, task);
        // The outer optional is empty when the observation ends; the inner one is empty when there
        // is no row. A missing row is still a delivery and leads to a read of the settings.
        const std::optional<std::optional<SyncItemState>> delivered = co_await std::move(next);
        if (!delivered || !self)
            co_return;
        AccountSettings settings;
        try {
            QCoro::Task<AccountSettings> reading = session->currentAccountSettings();
            settings = co_await std::move(reading);
        } catch (const std::exception&) {
            // Empty settings have no field set, so applying them changes no preference. One failed
            // read therefore costs this update but does not end the pump.
            settings = {};
        }
        if (!self || task->isCancelled())
            co_return;
        self->applyAccountSettings(settings);
    }
}

void AppModel::setApplyingAccountSettings(bool value)
{
    if (value == m_applyingAccountSettings)
        return;
    m_applyingAccountSettings = value;
    Q_EMIT applyingAccountSettingsChanged();
}

// The preferences store and announce the write synchronously, so the change handler sees the
// flag still set and sends nothing back.
void AppModel::applyAccountSettings(const AccountSettings& settings)
{
    setApplyingAccountSettings(true);
    // The copy starts from the current values, so preferences that are not synced, such as the
    // lock flag, are written back as they were.
    const ModelPreferences current = m_preferences->values();
    ModelPreferences synced = current;
    // The test is for presence, not truth: a received false replaces a local true, while an unset
    // field leaves it alone.
    const auto take = [](auto& field, const auto& value) {
        if (value)
            field = *value;
    };
    // An empty language counts as absent, so a blank from the account can't wipe the one chosen
    // here.
    const auto takeText = [](QString& field, const std::optional<QString>& value) {
        if (value && !value->isEmpty())
            field = *value;
    };
    take(synced.momentsReminders, settings.momentsReminders);
    take(synced.momentsOnlyDirectInteractions, settings.momentsOnlyDirectInteractions);
    take(synced.translateReceivedMessages, settings.translateReceivedMessages);
    takeText(synced.translationLanguage, settings.translationLanguage);
    take(synced.transcribeVoiceMessages, settings.transcribeVoiceMessages);
    takeText(synced.voiceRecognitionLanguage, settings.voiceRecognitionLanguage);
    if (synced != current)
        m_preferences->setSyncedValues(synced);
    setApplyingAccountSettings(false);
}

std::optional<AccountSettings> AppModel::accountSettingsChanges(const ModelPreferences& from,
                                                                const ModelPreferences& to) const
{
    // This is the other half of applyAccountSettings: a write that came from the account is not a
    // local change, and sending it would start an echo between devices.
    if (m_applyingAccountSettings)
        return std::nullopt;
    AccountSettings changes;
    bool changed = false;
    // Fields that did not change stay unset. Switching translateReceivedMessages from false to
    // true yields settings with that one field set, so the upload carries no stale copy of the
    // others.
    const auto put = [&changed](auto& field, const auto& old, const auto& now) {
        if (old != now) {
            field = now;
            changed = true;
        }
    };
    put(changes.momentsReminders, from.momentsReminders, to.momentsReminders);
    put(changes.momentsOnlyDirectInteractions, from.momentsOnlyDirectInteractions, to.momentsOnlyDirectInteractions);
    put(changes.translateReceivedMessages, from.translateReceivedMessages, to.translateReceivedMessages);
    put(changes.translationLanguage, from.translationLanguage, to.translationLanguage);
    put(changes.transcribeVoiceMessages, from.transcribeVoiceMessages, to.transcribeVoiceMessages);
    put(changes.voiceRecognitionLanguage, from.voiceRecognitionLanguage, to.voiceRecognitionLanguage);
    // Reached with nothing changed when the write concerned a local preference, such as the lock
    // flag; no upload is made then.
    if (!changed)
        return std::nullopt;
    return changes;
}

void AppModel::sendAccountSettingsChanges(const ModelPreferences& old, const ModelPreferences& current)
{
    const std::optional<AccountSettings> changes = accountSettingsChanges(old, current);
    if (changes)
        sendIgnoringFailure(m_session->updateAccountSettings(*changes));
}

} // namespace tessarin
