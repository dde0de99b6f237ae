/*
 * Converts the settings record to JSON and back. Writing puts in every field; reading goes through
 * StrictReader, which collects failures in one flag instead of stopping, so decode yields a whole
 * record or nothing. decodeTolerantly builds on both: it starts from the encoded defaults, tries
 * the stored keys one at a time with decode, and keeps those that pass. The RawValues tables serve
 * both directions, so a name written is a name that can be read. A new field needs its line in
 * encodedData as well as in decode.
 */
#include "Tessarin/Preferences/AppPreferenceValues.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cmath>

namespace tessarin {

namespace {

// Ties an enumeration to its stored names by position: names[i] belongs to the enumerator with
// value i. Reordering either side alone would change the meaning of records already stored.
template <typename E, std::size_t N>
struct RawValues {
    std::array<const char*, N> names;
    QString of(E value) const { return QString::fromLatin1(names[std::size_t(value)]); }
    // Exact, case-sensitive search; an unknown name gives nullopt and leaves the fallback to the
    // caller.
    std::optional<E> parse(const QString& raw) const
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (raw == QLatin1String(names[i]))
                return E(i);
        }
        return std::nullopt;
    }
};

constexpr RawValues<AppAppearance, 3> appearances{{"system", "light", "dark"}};
constexpr RawValues<MessageSendKey, 2> sendKeys{{"returnKey", "commandReturn"}};
constexpr RawValues<NotificationPreview, 3> previews{{"full", "names", "hidden"}};
constexpr RawValues<MessageNotificationSound, 4> tones{{"tone1", "tone2", "tone3", "tone4"}};
constexpr RawValues<HoldVoiceKey, 3> holdKeys{{"rightOption", "rightControl", "disabled"}};
constexpr RawValues<WindowShortcutScope, 2> scopes{{"chat", "all"}};

constexpr std::array<const char*, 4> shortcutKeys{"screenshotShortcut", "lockShortcut", "toggleWindowShortcut",
                                                  "dictationShortcut"};

// Writes a cleared shortcut as an explicit null, so the key is still present and decodeTolerantly
// can tell "cleared" from "never stored", which keeps the default.
QJsonValue shortcutJson(const std::optional<AppShortcut>& shortcut)
{
    return shortcut ? shortcut->toJson() : QJsonValue(QJsonValue::Null);
}

// Reads one whole record; every failed read marks the record undecodable.
class StrictReader {
public:
    explicit StrictReader(const QJsonObject& object) : m_object(object) {}
    bool ok() const { return m_ok; }

    // A missing key comes back as undefined, which is not a bool and so fails like a wrong type;
    // string and real work the same way.
    bool boolean(const char* key)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (!v.isBool())
            m_ok = false;
        return v.toBool();
    }
    QString string(const char* key)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (!v.isString())
            m_ok = false;
        return v.toString();
    }
    double real(const char* key)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (!v.isDouble())
            m_ok = false;
        return v.toDouble();
    }
    int integer(const char* key)
    {
        const double value = real(key);
        // Refuses fractions and anything outside ±2147483647 before the cast, since converting a
        // double beyond int's range is undefined behaviour: 2.5 and 3000000000 both fail, 2.0
        // reads as 2.
        if (!std::isfinite(value) || value != std::floor(value) || std::abs(value) > 2147483647.0) {
            m_ok = false;
            return 0;
        }
        return int(value);
    }
    // A failed parse still returns the first enumerator so that decode can go on; decode discards
    // the value because ok() is then false.
    template <typename E, std::size_t N>
    E enumeration(const char* key, const RawValues<E, N>& values)
    {
        const auto parsed = values.parse(string(key));
        if (!parsed)
            m_ok = false;
        return parsed.value_or(E(0));
    }
    std::optional<AppShortcut> shortcut(const char* key)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        // Null and a missing key both read as a cleared shortcut and are not errors; only a
        // present value that fromJson turns down fails the record.
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        const auto parsed = AppShortcut::fromJson(v);
        if (!parsed)
            m_ok = false;
        return parsed;
    }

private:
    // Held by reference, so the object has to outlive the reader.
    const QJsonObject& m_object;
    // Only ever goes from true to false; a later good read does not repair an earlier bad one.
    bool m_ok = true;
};

} // namespace

QString rawValue(AppAppearance value) { return appearances.of(value); }
QString rawValue(MessageSendKey value) { return sendKeys.of(value); }
QString rawValue(NotificationPreview value) { return previews.of(value); }
QString rawValue(MessageNotificationSound value) { return tones.of(value); }
QString rawValue(HoldVoiceKey value) { return holdKeys.of(value); }
QString rawValue(WindowShortcutScope value) { return scopes.of(value); }

QString messageToneFileName(MessageNotificationSound tone)
{
    // Enumerators count from 0 and file names from 1, so tone1 gives "MessageTone1.wav".
    return QStringLiteral("MessageTone%1.wav").arg(int(tone) + 1);
}

QString messageToneTitle(MessageNotificationSound tone)
{
    return QCoreApplication::translate("tessarin::AppPreferences", "提示音 %1").arg(int(tone) + 1);
}

double chatTextScale(int fontStep)
{
    static constexpr std::array<double, 8> scales{0.9, 1.0, 1.08, 1.16, 1.25, 1.35, 1.45, 1.55};
    // The clamp keeps the index inside the table for any input: -3 uses entry 0 (0.9), 12 uses
    // entry 7 (1.55), and the default step 1 gives 1.0.
    return scales[std::size_t(std::clamp(fontStep, 0, 7))];
}

// The keys must match those decode asks for. decodeTolerantly also takes this output as its list
// of known keys, so a field left out here would be ignored in every stored record it reads.
QByteArray AppPreferenceValues::encodedData() const
{
    QJsonObject o;
    o.insert(QStringLiteral("appearance"), rawValue(appearance));
    o.insert(QStringLiteral("interfaceLanguage"), rawValue(interfaceLanguage));
    o.insert(QStringLiteral("serverURL"), serverURL);
    o.insert(QStringLiteral("hideScreenshotWindow"), hideScreenshotWindow);
    o.insert(QStringLiteral("fontStep"), fontStep);
    o.insert(QStringLiteral("sendKey"), rawValue(sendKey));
    o.insert(QStringLiteral("composerEditorHeight"), composerEditorHeight);
    o.insert(QStringLiteral("screenshotShortcut"), shortcutJson(screenshotShortcut));
    o.insert(QStringLiteral("lockShortcut"), shortcutJson(lockShortcut));
    o.insert(QStringLiteral("toggleWindowShortcut"), shortcutJson(toggleWindowShortcut));
    o.insert(QStringLiteral("dictationShortcut"), shortcutJson(dictationShortcut));
    o.insert(QStringLiteral("voiceHoldKey"), rawValue(voiceHoldKey));
    o.insert(QStringLiteral("windowShortcutScope"), rawValue(windowShortcutScope));
    o.insert(QStringLiteral("notificationsEnabled"), notificationsEnabled);
    o.insert(QStringLiteral("notificationPreview"), rawValue(notificationPreview));
    o.insert(QStringLiteral("notificationSound"), notificationSound);
    o.insert(QStringLiteral("messageSound"), rawValue(messageSound));
    o.insert(QStringLiteral("notificationBadge"), notificationBadge);
    o.insert(QStringLiteral("momentsReminders"), momentsReminders);
    o.insert(QStringLiteral("momentsOnlyDirectInteractions"), momentsOnlyDirectInteractions);
    o.insert(QStringLiteral("preserveHistoryOnLogout"), preserveHistoryOnLogout);
    o.insert(QStringLiteral("requireLocalAuthentication"), requireLocalAuthentication);
    o.insert(QStringLiteral("unlockChecked"), unlockChecked);
    o.insert(QStringLiteral("signedOut"), signedOut);
    o.insert(QStringLiteral("locked"), locked);
    o.insert(QStringLiteral("openFilesReadOnly"), openFilesReadOnly);
    o.insert(QStringLiteral("useDefaultBrowser"), useDefaultBrowser);
    o.insert(QStringLiteral("automaticFileDownloads"), automaticFileDownloads);
    o.insert(QStringLiteral("sendOriginalImages"), sendOriginalImages);
    o.insert(QStringLiteral("downloadLimitMB"), downloadLimitMB);
    o.insert(QStringLiteral("downloadViewedElsewhere"), downloadViewedElsewhere);
    o.insert(QStringLiteral("translateReceivedMessages"), translateReceivedMessages);
    o.insert(QStringLiteral("translationLanguage"), translationLanguage);
    o.insert(QStringLiteral("transcribeVoiceMessages"), transcribeVoiceMessages);
    o.insert(QStringLiteral("voiceRecognitionLanguage"), voiceRecognitionLanguage);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<AppPreferenceValues> AppPreferenceValues::decode(const QJsonObject& object)
{
    StrictReader r(object);
    AppPreferenceValues v;
    v.appearance = r.enumeration("appearance", appearances);
    // Parsed outside the reader, so an unknown name does not set its flag; the optional is kept
    // and checked together with ok() at the end.
    const auto language = interfaceLanguageFromRaw(r.string("interfaceLanguage"));
    v.serverURL = r.string("serverURL");
    v.hideScreenshotWindow = r.boolean("hideScreenshotWindow");
    v.fontStep = r.integer("fontStep");
    v.sendKey = r.enumeration("sendKey", sendKeys);
    v.composerEditorHeight = r.real("composerEditorHeight");
    v.screenshotShortcut = r.shortcut("screenshotShortcut");
    v.lockShortcut = r.shortcut("lockShortcut");
    v.toggleWindowShortcut = r.shortcut("toggleWindowShortcut");
    v.dictationShortcut = r.shortcut("dictationShortcut");
    v.voiceHoldKey = r.enumeration("voiceHoldKey", holdKeys);
    v.windowShortcutScope = r.enumeration("windowShortcutScope", scopes);
    v.notificationsEnabled = r.boolean("notificationsEnabled");
    v.notificationPreview = r.enumeration("notificationPreview", previews);
    v.notificationSound = r.boolean("notificationSound");
    // Any other tone name falls back to the first tone; a non-string is still an error.
    v.messageSound = tones.parse(r.string("messageSound")).value_or(MessageNotificationSound::tone1);
    v.notificationBadge = r.boolean("notificationBadge");
    v.momentsReminders = r.boolean("momentsReminders");
    v.momentsOnlyDirectInteractions = r.boolean("momentsOnlyDirectInteractions");
    v.preserveHistoryOnLogout = r.boolean("preserveHistoryOnLogout");
    v.requireLocalAuthentication = r.boolean("requireLocalAuthentication");
    v.unlockChecked = r.boolean("unlockChecked");
    v.signedOut = r.boolean("signedOut");
    v.locked = r.boolean("locked");
    v.openFilesReadOnly = r.boolean("openFilesReadOnly");
    v.useDefaultBrowser = r.boolean("useDefaultBrowser");
    v.automaticFileDownloads = r.boolean("automaticFileDownloads");
    v.sendOriginalImages = r.boolean("sendOriginalImages");
    v.downloadLimitMB = r.integer("downloadLimitMB");
    v.downloadViewedElsewhere = r.boolean("downloadViewedElsewhere");
    v.translateReceivedMessages = r.boolean("translateReceivedMessages");
    v.translationLanguage = r.string("translationLanguage");
    v.transcribeVoiceMessages = r.boolean("transcribeVoiceMessages");
    v.voiceRecognitionLanguage = r.string("voiceRecognitionLanguage");
    if (!r.ok() || !language)
        return std::nullopt;
    v.interfaceLanguage = *language;
    return v;
}

AppPreferenceValues AppPreferenceValues::decodeTolerantly(const std::optional<QByteArray>& data)
{
    if (!data)
        return {};
    const QJsonDocument stored = QJsonDocument::fromJson(*data);
    // Broken JSON gives a null document, which ends in the defaults here too.
    if (!stored.isObject())
        return {};
    QJsonObject base = QJsonDocument::fromJson(AppPreferenceValues().encodedData()).object();
    const QJsonObject object = stored.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!base.contains(it.key()))
            continue;
        QJsonObject candidate = base;
        candidate.insert(it.key(), it.value());
        // Each key is judged alone against an otherwise valid record, so one bad value cannot cost
        // the others: with {"fontStep":"big","locked":true} the first candidate fails and fontStep
        // stays 1, the second passes and locked becomes true.
        if (decode(candidate))
            base = candidate;
    }
    AppPreferenceValues values = decode(base).value_or(AppPreferenceValues());
    // Out-of-range integers pass decode and are pulled in here rather than reset: a fontStep of 12
    // becomes 7, a downloadLimitMB of 0 becomes 1 and 5000 becomes 1024. decode alone applies no
    // such limits.
    values.fontStep = std::clamp(values.fontStep, 0, 7);
    values.downloadLimitMB = std::clamp(values.downloadLimitMB, 1, 1024);
    return values;
}

} // namespace tessarin
