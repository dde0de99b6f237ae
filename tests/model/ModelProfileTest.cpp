/*
 * Covers the account's own data in the model: saving the avatar and cover, reacting to changed
 * profile pictures, and keeping preferences and synced settings in step both ways. Outgoing
 * changes are read from the fake engine's list of updates. Incoming ones are put into the engine
 * and announced through the store, after which a pump in the model writes them to the preferences.
 * The central rule is that a value written by the pump must not be sent back, while a local change
 * sends just the fields that differ.
 */
#include "tests/model/ModelFixture.h"

#include "TessarinKit/API/APIError.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QDir>

namespace tessarin::test {
namespace {

class ProfileTest : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
    }

    // A change of the account's settings item as sync stores it; the pump reads the engine's copy.
    void receiveSettings(const AccountSettings& settings)
    {
        // The engine's copy has to be in place before the change is staged. The staged payload is
        // an empty object, so a pump that woke earlier would apply the previous settings.
        fake->storedSettings = settings;
        const int before = ++m_deliveries;
        model->store().stageSyncChange(Proto::SyncDomain::settings, accountItemID(), QByteArray("{}"), before);
    }
    // Waits until the pump has applied what the engine holds.
    void waitApplied(const std::function<bool(const ModelPreferences&)>& applied)
    {
        // The condition must be false before the delivery, or the wait returns at once and the
        // checks after it prove nothing.
        ASSERT_TRUE(waitUntil([&] { return applied(preferences->values()); }));
    }

    // Raised for every delivery, so no two staged changes carry the same number.
    int m_deliveries = 0;
};

TEST_F(ProfileTest, FailedPictureSavesWarnWithTheirOwnPrefix)
{
    const QByteArray png("png");
    EXPECT_TRUE(runTask(model->updateAvatar(png)));
    EXPECT_TRUE(runTask(model->updateCover(QUrl::fromLocalFile(QStringLiteral("/tmp/cover.jpg")))));
    EXPECT_EQ(fake->avatars, QList<QByteArray>{png});
    EXPECT_EQ(fake->covers, QStringList{QStringLiteral("/tmp/cover.jpg")});
    EXPECT_FALSE(model->banner());

    // From here on both saves fail with the same transport error. The reason is therefore shared,
    // and the banners differ only in the prefix that names the picture.
    fake->profileError = std::make_exception_ptr(APIClient::APIError::transport(QStringLiteral("x")));
    const QString reason = QString::fromUtf8("当前网络不可用，请检查网络设置。");
    EXPECT_FALSE(runTask(model->updateAvatar(png)));
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("头像保存失败：") + reason);
    EXPECT_EQ(model->banner()->kind, AppBanner::Kind::warning);
    EXPECT_FALSE(runTask(model->updateCover(QUrl::fromLocalFile(QStringLiteral("/tmp/cover.jpg")))));
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("封面保存失败：") + reason);
}

TEST_F(ProfileTest, EveryProfilePictureChangeBumpsTheRevisionOnceAndDropsOnlyAvatars)
{
    EXPECT_EQ(avatarCache->directories, QStringList{QDir(model->vault().root()).filePath(QStringLiteral("profiles"))});
    // Start-up itself causes one bump with an empty user list. Waiting for it fixes the base, so
    // the two changes below must give exactly 2 and 3.
    ASSERT_TRUE(waitUntil([&] { return model->profileAssetRevision() == 1; })); // the first delivery
    EXPECT_EQ(avatarCache->invalidated, QList<QList<UserID>>{{}});

    const UserID ann = UserID::random(), bob = UserID::random();
    ProfileAssetRecord cover;
    cover.userID = bob;
    cover.kind = ProfileAssetRecord::Kind::cover;
    cover.blobID = BlobID::random();
    cover.changedAt = 1;
    model->store().applyProfileAsset(cover);
    ASSERT_TRUE(waitUntil([&] { return model->profileAssetRevision() == 2; }));
    // A cover change raises the revision but names no user, so no cached avatar is dropped for
    // bob.
    EXPECT_EQ(avatarCache->invalidated.last(), QList<UserID>{});

    // Copied from the cover, so just the user and the kind differ; the kind is what makes ann
    // appear in the invalidated list.
    ProfileAssetRecord avatar = cover;
    avatar.userID = ann;
    avatar.kind = ProfileAssetRecord::Kind::avatar;
    model->store().applyProfileAsset(avatar);
    ASSERT_TRUE(waitUntil([&] { return model->profileAssetRevision() == 3; }));
    EXPECT_EQ(avatarCache->invalidated.last(), QList<UserID>{ann});
}

// Which synced field a local change carries; changes outside the six carry nothing.
TEST_F(ProfileTest, LocalChangesSendOnlyTheChangedSyncedFields)
{
    struct Case {
        const char* name;
        std::function<void(ModelPreferences&)> change;
        std::optional<AccountSettings> sent;
    };
    // Builds settings with one field set and the rest left at their defaults. Comparing whole
    // objects then also catches a field that was sent without having changed.
    const auto with = [](auto member, auto value) {
        AccountSettings settings;
        settings.*member = value;
        return std::optional<AccountSettings>(settings);
    };
    // Every case starts from default preferences. The reminder and badge cases flip the value
    // instead of setting it, so they are real changes whatever the default is. Clearing the
    // language is a change to send too, not a missing value.
    const std::vector<Case> cases{
        {"translation language", [](ModelPreferences& p) { p.translationLanguage = QStringLiteral("en"); },
         with(&AccountSettings::translationLanguage, QStringLiteral("en"))},
        {"language cleared", [](ModelPreferences& p) { p.translationLanguage.clear(); },
         with(&AccountSettings::translationLanguage, QString())},
        {"voice language", [](ModelPreferences& p) { p.voiceRecognitionLanguage = QStringLiteral("en-US"); },
         with(&AccountSettings::voiceRecognitionLanguage, QStringLiteral("en-US"))},
        {"reminders", [](ModelPreferences& p) { p.momentsReminders = !p.momentsReminders; },
         with(&AccountSettings::momentsReminders, !ModelPreferences{}.momentsReminders)},
        {"direct interactions", [](ModelPreferences& p) { p.momentsOnlyDirectInteractions = true; },
         with(&AccountSettings::momentsOnlyDirectInteractions, true)},
        {"translate", [](ModelPreferences& p) { p.translateReceivedMessages = true; },
         with(&AccountSettings::translateReceivedMessages, true)},
        {"transcribe", [](ModelPreferences& p) { p.transcribeVoiceMessages = true; },
         with(&AccountSettings::transcribeVoiceMessages, true)},
        {"not synced", [](ModelPreferences& p) { p.notificationBadge = !p.notificationBadge; }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelPreferences before;
        ModelPreferences after = before;
        c.change(after);
        // First the pure comparison of two preference sets, then below the same change made
        // through the preferences, which must reach the engine as one update.
        EXPECT_EQ(model->accountSettingsChanges(before, after), c.sent);

        fake->settingsUpdates.clear();
        preferences->setValues(before);
        // Going back to the defaults may itself send an update, for example undoing "en" from the
        // first case. It is dropped so that only the change under test is counted.
        fake->settingsUpdates.clear();
        preferences->setValues(after);
        EXPECT_EQ(fake->settingsUpdates.size(), c.sent ? 1u : 0u);
        // front() on an empty list is undefined, so a case that has already failed the size check
        // skips the comparison.
        if (c.sent && !fake->settingsUpdates.empty()) {
            EXPECT_EQ(fake->settingsUpdates.front(), *c.sent);
        }
    }
}

TEST_F(ProfileTest, SyncedSettingsAreWrittenWithoutBeingSentBack)
{
    AccountSettings incoming;
    incoming.translateReceivedMessages = true;
    incoming.translationLanguage = QStringLiteral("ja");
    incoming.momentsReminders = false;
    receiveSettings(incoming);
    // The language is the sign that this delivery was applied; the other two fields are read after
    // it.
    waitApplied([](const ModelPreferences& p) { return p.translationLanguage == QStringLiteral("ja"); });
    EXPECT_TRUE(preferences->values().translateReceivedMessages);
    EXPECT_FALSE(preferences->values().momentsReminders);
    // The flag must be down again once the values are written, or later local changes would be
    // taken for synced ones.
    EXPECT_FALSE(model->applyingAccountSettings());
    EXPECT_TRUE(fake->settingsUpdates.empty());

    // Empty languages and the epoch count change nothing; a later local change still goes out.
    AccountSettings blank;
    blank.translationLanguage = QString();
    blank.voiceRecognitionLanguage = QString();
    blank.momentsHistoryEpochs = 4;
    // The one field here that takes effect. It shows that the delivery has been processed, so the
    // unchanged languages below are a result and not just a delay.
    blank.transcribeVoiceMessages = true;
    receiveSettings(blank);
    waitApplied([](const ModelPreferences& p) { return p.transcribeVoiceMessages; });
    EXPECT_EQ(preferences->values().translationLanguage, QStringLiteral("ja"));
    EXPECT_EQ(preferences->values().voiceRecognitionLanguage, ModelPreferences{}.voiceRecognitionLanguage);
    EXPECT_TRUE(fake->settingsUpdates.empty());

    // Starts from the current values, so the language is the only difference from what the
    // preferences hold.
    ModelPreferences local = preferences->values();
    local.translationLanguage = QStringLiteral("en");
    preferences->setValues(local);
    ASSERT_EQ(fake->settingsUpdates.size(), 1u);
    EXPECT_EQ(fake->settingsUpdates.front().translationLanguage, QStringLiteral("en"));
    // Locally this setting is true since the first delivery. Its absence from the update shows
    // that the difference is sent and not the full set.
    EXPECT_FALSE(fake->settingsUpdates.front().translateReceivedMessages);
}

TEST_F(ProfileTest, RestartingAPumpCancelsThePreviousOne)
{
    // Takes hold of the running pump's handle first, since the restart puts another one in its
    // place.
    const TaskHandle first = model->accountSettingsPump();
    model->startAccountSettingsPump();
    EXPECT_TRUE(first->isCancelled());
    EXPECT_FALSE(model->accountSettingsPump()->isCancelled());

    AccountSettings incoming;
    incoming.transcribeVoiceMessages = true;
    // The replacement must also do the work: a delivery after the restart still reaches the
    // preferences.
    receiveSettings(incoming);
    waitApplied([](const ModelPreferences& p) { return p.transcribeVoiceMessages; });
}

} // namespace
} // namespace tessarin::test
