/*
 * Checks how AppPreferences loads, repairs, migrates and saves its record, a JSON object under one
 * settings key. Each fixture test works on an INI file in its own temporary folder: it stores a
 * record or older keys, constructs AppPreferences on the same QSettings, and reads back the values
 * or the rewritten record. Constructing is itself a step under test, since it already writes the
 * record back. The last two tests cover the text scale and the shortcut text, which need no
 * storage.
 */
#include "Tessarin/Preferences/AppPreferences.h"

#include "TessarinCore/Connection/TessarinServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <memory>

using namespace tessarin;

namespace {

class PreferencesTest : public ::testing::Test {
protected:
    // Declared before the settings so that it is destroyed after them: QSettings writes pending
    // changes in its destructor and needs the folder to be there still.
    test::TempFolder folder;
    std::unique_ptr<QSettings> settings =
        std::make_unique<QSettings>(folder.path() + QStringLiteral("/defaults.ini"), QSettings::IniFormat);

    // Replaces the whole record, so keys left out of the object are missing from it afterwards. To
    // take effect it must run before the AppPreferences that is to read it is constructed.
    void store(const QJsonObject& object, const QString& key = QStringLiteral("tessarin.preferences.v1"))
    {
        settings->setValue(key, QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    // A missing or unreadable record comes back as an empty object, so a test that expects a key
    // to be absent should make sure that a record was written.
    QJsonObject stored(const QString& key = QStringLiteral("tessarin.preferences.v1"))
    {
        return QJsonDocument::fromJson(settings->value(key).toByteArray()).object();
    }
};

} // namespace

TEST_F(PreferencesTest, DefaultsAreWrittenBackWithEveryKeyAndTheLanguageKey)
{
    AppPreferences preferences(settings.get(), std::nullopt);
    EXPECT_EQ(preferences.values(), AppPreferenceValues());
    const QJsonObject object = stored();
    // A new preference changes this count. It guards that each value is written, even one that
    // equals its default.
    EXPECT_EQ(object.size(), 35);
    // A shortcut that isn't set is written as null and not left out, because a missing key would
    // bring the default back on the next load.
    EXPECT_TRUE(object.value(QStringLiteral("dictationShortcut")).isNull());
    EXPECT_EQ(object.value(QStringLiteral("screenshotShortcut")).toObject(),
              (QJsonObject{{QStringLiteral("keyCode"), 0}, {QStringLiteral("modifiers"), 1310720}, {QStringLiteral("keyLabel"), QStringLiteral("A")}}));
    EXPECT_EQ(object.value(QStringLiteral("toggleWindowShortcut")).toObject().value(QStringLiteral("modifiers")).toInt(), 1179648);
    // The language is also kept as plain text under a key of its own, outside the JSON record.
    EXPECT_EQ(settings->value(QStringLiteral("tessarin.interfaceLanguage")).toString(), QStringLiteral("system"));
}

TEST_F(PreferencesTest, OneBadValueKeepsItsDefaultAndTheRestLoads)
{
    struct Case {
        const char* name;
        QJsonObject stored;
        std::function<void(const AppPreferenceValues&)> check;
    };
    // Two kinds of repair are told apart. A whole number out of range moves to the nearest limit,
    // so step 12 becomes 7 and a download limit of 0 becomes 1. A value of the wrong type or an
    // unknown name falls back to its default: 2.5 gives step 1 and is not rounded. Several cases
    // carry a second, valid value to show that one bad entry doesn't discard its neighbours.
    const std::vector<Case> cases{
        {"clamped", {{"fontStep", 12}, {"downloadLimitMB", 0}}, [](const auto& v) {
             EXPECT_EQ(v.fontStep, 7);
             EXPECT_EQ(v.downloadLimitMB, 1);
         }},
        {"bad send key", {{"sendKey", "enter"}, {"notificationsEnabled", false}}, [](const auto& v) {
             EXPECT_EQ(v.sendKey, MessageSendKey::returnKey);
             EXPECT_FALSE(v.notificationsEnabled);
         }},
        {"unknown tone", {{"messageSound", "tone9"}}, [](const auto& v) { EXPECT_EQ(v.messageSound, MessageNotificationSound::tone1); }},
        {"tone as number", {{"messageSound", 3}, {"appearance", "dark"}}, [](const auto& v) {
             EXPECT_EQ(v.messageSound, MessageNotificationSound::tone1);
             EXPECT_EQ(v.appearance, AppAppearance::dark);
         }},
        {"cleared shortcut", {{"lockShortcut", QJsonValue::Null}}, [](const auto& v) { EXPECT_FALSE(v.lockShortcut); }},
        {"shortcut without label", {{"screenshotShortcut", QJsonObject{{"keyCode", 0}, {"modifiers", 1310720}}}},
         [](const auto& v) { EXPECT_EQ(v.screenshotShortcut, AppPreferenceValues().screenshotShortcut); }},
        {"wrong type", {{"locked", "yes"}, {"signedOut", true}}, [](const auto& v) {
             EXPECT_FALSE(v.locked);
             EXPECT_TRUE(v.signedOut);
         }},
        {"fractional step", {{"fontStep", 2.5}}, [](const auto& v) { EXPECT_EQ(v.fontStep, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = QJsonDocument(c.stored).toJson();
        c.check(AppPreferenceValues::decodeTolerantly(data));
    }
    // Data that doesn't parse, or parses to something other than an object, gives the defaults for
    // everything.
    EXPECT_EQ(AppPreferenceValues::decodeTolerantly(QByteArray("not json")), AppPreferenceValues());
    EXPECT_EQ(AppPreferenceValues::decodeTolerantly(QByteArray("[1,2]")), AppPreferenceValues());
}

TEST_F(PreferencesTest, ClearedShortcutStaysClearedAndUnknownKeysAreDropped)
{
    store({{"lockShortcut", QJsonValue::Null}, {"somethingElse", 1}});
    {
        // The first instance reads the null and rewrites the record without the unknown key. The
        // scope ends it before the second one loads, so the cleared shortcut there can only come
        // from what was written.
        AppPreferences preferences(settings.get(), std::nullopt);
        EXPECT_FALSE(preferences.values().lockShortcut);
    }
    EXPECT_FALSE(stored().contains(QStringLiteral("somethingElse")));
    AppPreferences again(settings.get(), std::nullopt);
    EXPECT_FALSE(again.values().lockShortcut);
}

TEST_F(PreferencesTest, OlderKeysMigrateOnlyWhenTheRecordLacksThem)
{
    // With no record stored yet, both values can only come from these older keys.
    settings->setValue(QStringLiteral("serverURL"), QStringLiteral("http://127.0.0.1:9000"));
    settings->setValue(QStringLiteral("tessarin.screenshot.hideWindowByDefault"), true);
    {
        AppPreferences preferences(settings.get(), std::nullopt);
        EXPECT_EQ(preferences.values().serverURL, QStringLiteral("http://127.0.0.1:9000"));
        EXPECT_TRUE(preferences.values().hideScreenshotWindow);
    }
    // Migration copies and leaves the old key in place, so the old value is still there to compete
    // with the record in the next step.
    EXPECT_TRUE(settings->contains(QStringLiteral("serverURL")));
    // An empty string and false are values like others: the keys exist in the record, so the older
    // address and the older true must not replace them.
    store({{"serverURL", ""}, {"hideScreenshotWindow", false}});
    AppPreferences again(settings.get(), std::nullopt);
    EXPECT_EQ(again.values().serverURL, QString());
    EXPECT_FALSE(again.values().hideScreenshotWindow);
}

TEST_F(PreferencesTest, ABuiltInEndpointAsOverrideIsEmptied)
{
    // The override is for servers other than the built-in ones. A record that names the built-in
    // address loads as if no override had been set.
    store({{"serverURL", TessarinServer::primary().toString()}});
    AppPreferences preferences(settings.get(), std::nullopt);
    EXPECT_EQ(preferences.values().serverURL, QString());
}

TEST_F(PreferencesTest, InstanceNameSuffixesBothKeysEvenWhenEmpty)
{
    AppPreferences named(settings.get(), QStringLiteral("second"));
    EXPECT_EQ(named.key(), QStringLiteral("tessarin.preferences.v1.second"));
    EXPECT_EQ(named.localizationKey(), QStringLiteral("tessarin.interfaceLanguage.second"));
    EXPECT_TRUE(settings->contains(QStringLiteral("tessarin.preferences.v1.second")));
    // An empty name is still a name: it adds the dot with nothing after it, and so uses other keys
    // than std::nullopt, which adds no suffix.
    AppPreferences empty(settings.get(), QString());
    EXPECT_EQ(empty.key(), QStringLiteral("tessarin.preferences.v1."));
    EXPECT_EQ(empty.localizationKey(), QStringLiteral("tessarin.interfaceLanguage."));
}

TEST_F(PreferencesTest, ChangesAreSavedAndReportedOnlyWhenTheRecordDiffers)
{
    AppPreferences preferences(settings.get(), std::nullopt);
    int calls = 0;
    AppPreferenceValues seenPrevious;
    preferences.setOnChange([&](const AppPreferenceValues& previous, const AppPreferenceValues& current) {
        ++calls;
        seenPrevious = previous;
        EXPECT_EQ(current.interfaceLanguage, AppInterfaceLanguage::english);
    });
    // Setting equal values must not call back, or a listener that sets values in response could be
    // called without end.
    preferences.setValues(preferences.values());
    EXPECT_EQ(calls, 0);
    // The edit reaches the callback as one change with the record before and after it, and by the
    // time update() returns both the record and the separate language key hold the new value.
    preferences.update([](AppPreferenceValues& v) { v.interfaceLanguage = AppInterfaceLanguage::english; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenPrevious.interfaceLanguage, AppInterfaceLanguage::system);
    EXPECT_EQ(stored().value(QStringLiteral("interfaceLanguage")).toString(), QStringLiteral("en"));
    EXPECT_EQ(settings->value(QStringLiteral("tessarin.interfaceLanguage")).toString(), QStringLiteral("en"));
}

TEST(ChatTextScaleTest, FollowsTheTableAndClampsTheStep)
{
    // Steps outside 0 to 7 take the scale of the nearest end, so -3 gives the 0.9 of step 0 and 12
    // gives the 1.55 of step 7. Step 1, the default, leaves the text at its normal size.
    EXPECT_DOUBLE_EQ(chatTextScale(-3), 0.9);
    EXPECT_DOUBLE_EQ(chatTextScale(0), 0.9);
    EXPECT_DOUBLE_EQ(chatTextScale(1), 1.0);
    EXPECT_DOUBLE_EQ(chatTextScale(7), 1.55);
    EXPECT_DOUBLE_EQ(chatTextScale(12), 1.55);
}

TEST(AppShortcutTest, DisplayTextOrdersTheModifierSymbols)
{
    // The symbols come in a fixed order, control, option, shift, command, however the flags were
    // combined, and the stored label follows them. Key code 0 is a real key here; a cleared
    // shortcut is an empty optional, not a zero.
    EXPECT_EQ((AppShortcut{0, AppShortcut::control | AppShortcut::command, QStringLiteral("A")}.displayText()),
              QStringLiteral("⌃⌘A"));
    EXPECT_EQ((AppShortcut{13, AppShortcut::command | AppShortcut::shift, QStringLiteral("W")}.displayText()),
              QStringLiteral("⇧⌘W"));
    EXPECT_EQ((AppShortcut{0, AppShortcut::shift | AppShortcut::control | AppShortcut::option, QStringLiteral("A")}.displayText()),
              QStringLiteral("⌃⌥⇧A"));
}
