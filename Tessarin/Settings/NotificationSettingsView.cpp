/*
 * Binds the notification controls to the stored preferences in both directions: a control writes
 * its own field through update, and valuesChanged runs showValues, which sets all of them from one
 * copy of the values. The tone preview is separate from this loop: it plays the stored tone and is
 * stopped when the page is hidden. Without a preferences object the page shows defaults and stores
 * nothing.
 */
#include "Tessarin/Settings/NotificationSettingsView.h"

#include "Tessarin/Design/SettingsRow.h"
#include "Tessarin/Design/SettingsToggle.h"
#include "Tessarin/Platform/Notifications/MessageTonePlayer.h"
#include "Tessarin/Platform/Notifications/SystemNotificationSettings.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Settings/SettingsPicker.h"
#include "Tessarin/Settings/SettingsSection.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

// Empty arguments are replaced in the initializer list, so m_tones is never null and
// m_openSystemSettings is never empty. playPreview, hideEvent and the button rely on that and do
// not test them; calling an empty std::function would throw.
NotificationSettingsView::NotificationSettingsView(AppPreferences* preferences,
                                                   std::unique_ptr<MessageTonePlayer> tones,
                                                   std::function<void()> openSystemSettings, QWidget* parent)
    : QWidget(parent), m_preferences(preferences),
      m_tones(tones ? std::move(tones) : std::make_unique<MessageTonePlayer>()),
      m_openSystemSettings(openSystemSettings ? std::move(openSystemSettings)
                                              : std::function<void()>([] { openSystemNotificationSettings(); }))
{
    // Copied into the handlers below. Each call tests the guarded pointer again, so the controls
    // go quiet if the preferences are destroyed before the page.
    const auto write = [this](auto change) {
        if (m_preferences)
            m_preferences->update(change);
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(44);

    auto* open = new SettingsSection(tr("Tessarin 打开时"));
    m_systemSettings = new QPushButton(tr("前往系统设置"));
    connect(m_systemSettings, &QPushButton::clicked, this, [this] { m_openSystemSettings(); });
    open->addRow(new SettingsRow(tr("消息横幅"), tr("横幅样式与系统权限由桌面环境管理。"), m_systemSettings));
    m_enabled = new SettingsToggle(tr("新消息通知"), std::nullopt,
                                   [write](bool on) { write([on](AppPreferenceValues& v) { v.notificationsEnabled = on; }); });
    open->addRow(m_enabled);
    m_preview = settingsPicker(tr("通知显示消息详情"), 210);
    m_preview->addItem(tr("显示名称和消息内容"), int(NotificationPreview::full));
    m_preview->addItem(tr("仅显示朋友和群聊名称"), int(NotificationPreview::names));
    m_preview->addItem(tr("不显示名称和消息内容"), int(NotificationPreview::hidden));
    // Connected once the three entries are in place, because inserting the first entry selects it
    // and would otherwise store full detail as if it had been chosen.
    connect(m_preview, &QComboBox::currentIndexChanged, this, [this, write] {
        const auto level = NotificationPreview(m_preview->currentData().toInt());
        write([level](AppPreferenceValues& v) { v.notificationPreview = level; });
    });
    open->addRow(new SettingsRow(tr("通知显示消息详情"), std::nullopt, m_preview));
    m_sound = new SettingsToggle(tr("新消息通知声音"), std::nullopt,
                                 [write](bool on) { write([on](AppPreferenceValues& v) { v.notificationSound = on; }); });
    open->addRow(m_sound);
    m_tone = settingsPicker(tr("新消息提示音"), 130);
    // Each entry carries its enum value as data, and both directions use that value rather than
    // the position, so the order here can change without altering stored choices.
    for (MessageNotificationSound tone : {MessageNotificationSound::tone1, MessageNotificationSound::tone2,
                                          MessageNotificationSound::tone3, MessageNotificationSound::tone4})
        m_tone->addItem(messageToneTitle(tone), int(tone));
    // As with the detail picker, the connection follows the entries so that filling the list
    // writes nothing. Choosing a tone only stores it; hearing it takes the button beside the
    // picker.
    connect(m_tone, &QComboBox::currentIndexChanged, this, [this, write] {
        const auto tone = MessageNotificationSound(m_tone->currentData().toInt());
        write([tone](AppPreferenceValues& v) { v.messageSound = tone; });
    });
    m_listen = new QPushButton(tr("试听"));
    connect(m_listen, &QPushButton::clicked, this, &NotificationSettingsView::playPreview);
    // A settings row takes a single control, so the picker and its button share one plain widget
    // without margins.
    auto* toneControls = new QWidget;
    auto* toneLayout = new QHBoxLayout(toneControls);
    toneLayout->setContentsMargins(0, 0, 0, 0);
    toneLayout->addWidget(m_tone);
    toneLayout->addWidget(m_listen);
    open->addRow(new SettingsRow(tr("新消息提示音"), std::nullopt, toneControls));
    m_badge = new SettingsToggle(tr("任务栏未读消息角标"), std::nullopt,
                                 [write](bool on) { write([on](AppPreferenceValues& v) { v.notificationBadge = on; }); });
    open->addRow(m_badge);
    layout->addWidget(open);

    auto* discover = new SettingsSection(tr("发现页管理"));
    m_moments = new SettingsToggle(tr("朋友圈"), tr("有新动态或互动时，在发现页显示提醒。"), [write](bool on) {
        write([on](AppPreferenceValues& v) { v.momentsReminders = on; });
    });
    discover->addRow(m_moments);
    layout->addWidget(discover);

    auto* reminders = new SettingsSection(tr("朋友圈提醒"));
    m_direct = new SettingsToggle(
        tr("仅提醒朋友与我的互动"),
        tr("我发布的动态和对我的评论的回复仍会提醒。其他参与动态中的互动不显示发现提醒，仍可在朋友圈消息列表查看。"),
        [write](bool on) { write([on](AppPreferenceValues& v) { v.momentsOnlyDirectInteractions = on; }); });
    reminders->addRow(m_direct);
    layout->addWidget(reminders);

    // Shown once by hand, since valuesChanged reports only later changes. It has to come after the
    // last control is made: showValues uses the control pointers without testing them, and they
    // have no initial value.
    showValues();
    if (m_preferences)
        connect(m_preferences, &AppPreferences::valuesChanged, this, &NotificationSettingsView::showValues);
}

NotificationSettingsView::~NotificationSettingsView() = default;

void NotificationSettingsView::showValues()
{
    // Default values stand in when there are no preferences, so the controls still get a defined
    // state.
    const AppPreferenceValues values = m_preferences ? m_preferences->values() : AppPreferenceValues();
    m_enabled->setOn(values.notificationsEnabled);
    showPickerChoice(m_preview, int(values.notificationPreview));
    m_sound->setOn(values.notificationSound);
    showPickerChoice(m_tone, int(values.messageSound));
    m_badge->setOn(values.notificationBadge);
    m_moments->setOn(values.momentsReminders);
    m_direct->setOn(values.momentsOnlyDirectInteractions);
}

void NotificationSettingsView::playPreview()
{
    // The tone stored now, which is the one the picker shows: it writes at once.
    const AppPreferenceValues values = m_preferences ? m_preferences->values() : AppPreferenceValues();
    // The notification and sound toggles are not consulted, so a tone can be tried while either of
    // them is off.
    m_tones->play(values.messageSound);
}

void NotificationSettingsView::hideEvent(QHideEvent* event)
{
    // A preview still playing must not go on after the user leaves the page or closes the window.
    m_tones->stop();
    QWidget::hideEvent(event);
}

} // namespace tessarin
