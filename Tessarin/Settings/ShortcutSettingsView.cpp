/*
 * Edits the preferences that concern keys and keeps the controls a mirror of the stored values.
 * Pickers write straight through AppPreferences::update(), while recorded combinations go through
 * change(), which refuses duplicates first. valuesChanged leads back to showValues(), which
 * reloads the pickers with their signals blocked, so a write does not echo. Registration errors
 * take a separate path, from the shortcut controller to the orange label. Both collaborators are
 * held by QPointer and may be null; without preferences the page shows default values and stores
 * nothing.
 */
#include "Tessarin/Settings/ShortcutSettingsView.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/SettingsRow.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Services/AppShortcutController.h"
#include "Tessarin/Services/ShortcutRecorderButton.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tessarin {

namespace {
// Fills the combo before the caller connects to it. The first addItem() moves the current index
// from -1 to 0, which a connected handler would take for a choice and write over the stored
// preference.
QComboBox* choices(const QString& accessibleName, int width, const QList<std::pair<QString, int>>& items)
{
    auto* combo = new QComboBox;
    combo->setAccessibleName(accessibleName);
    combo->setFixedWidth(width);
    for (const auto& [text, value] : items)
        combo->addItem(text, value);
    return combo;
}

// Blocking signals keeps a display update from being written back as a user's choice. A value with
// no entry makes findData() return -1, which leaves the picker without a selection.
void choose(QComboBox* combo, int value)
{
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(combo->findData(value));
}

// The detail names the key that breaks the line, the counterpart of the one that sends: Shift +
// Return while returnKey sends, otherwise plain Return. Calling the class's tr() puts the texts in
// its translation context.
QString sendKeyDetail(MessageSendKey key)
{
    return key == MessageSendKey::returnKey ? ShortcutSettingsView::tr("Shift + Return 换行。")
                                            : ShortcutSettingsView::tr("Return 换行。");
}
} // namespace

// Pointers to members let one loop read, compare or write the settings through values.*field. A
// combination left out of this list would be neither checked for conflicts nor restored.
const QList<ShortcutSettingsView::ShortcutField>& ShortcutSettingsView::shortcutFields()
{
    static const QList<ShortcutField> fields{&AppPreferenceValues::screenshotShortcut, &AppPreferenceValues::lockShortcut,
                                             &AppPreferenceValues::toggleWindowShortcut,
                                             &AppPreferenceValues::dictationShortcut};
    return fields;
}

ShortcutSettingsView::ShortcutSettingsView(AppPreferences* preferences, AppShortcutController* shortcuts, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_shortcuts(shortcuts)
{
    // The pickers' handlers each keep a copy of this. Testing the pointer at call time covers
    // preferences that are destroyed while the page lives.
    const auto write = [this](auto change) {
        if (m_preferences)
            m_preferences->update(change);
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_sendKey = choices(tr("发送消息"), 150,
                        {{tr("Return ↵"), int(MessageSendKey::returnKey)}, {tr("Ctrl + Return"), int(MessageSendKey::commandReturn)}});
    connect(m_sendKey, &QComboBox::currentIndexChanged, this, [this, write] {
        const auto key = MessageSendKey(m_sendKey->currentData().toInt());
        write([key](AppPreferenceValues& v) { v.sendKey = key; });
    });
    // The detail given here only holds until showValues() below sets the one for the stored key.
    m_sendKeyRow = new SettingsRow(tr("发送消息"), sendKeyDetail(MessageSendKey::returnKey), m_sendKey);
    layout->addWidget(m_sendKeyRow);

    m_voiceKey = choices(tr("发送语音消息"), 150,
                         {{tr("右 Alt"), int(HoldVoiceKey::rightOption)},
                          {tr("右 Ctrl"), int(HoldVoiceKey::rightControl)},
                          {tr("未设置"), int(HoldVoiceKey::disabled)}});
    connect(m_voiceKey, &QComboBox::currentIndexChanged, this, [this, write] {
        const auto key = HoldVoiceKey(m_voiceKey->currentData().toInt());
        write([key](AppPreferenceValues& v) { v.voiceHoldKey = key; });
    });
    layout->addWidget(new SettingsRow(tr("发送语音消息"), tr("按住开始录音，松开发送；切走窗口时取消。"), m_voiceKey));

    // Display order, which differs from that of shortcutFields(). Both lists must name the same
    // fields, or a combination could be recorded without being checked against later ones.
    const std::pair<ShortcutField, QString> recorders[] = {
        {&AppPreferenceValues::dictationShortcut, tr("附加听写快捷键")},
        {&AppPreferenceValues::screenshotShortcut, tr("截图")},
        {&AppPreferenceValues::lockShortcut, tr("锁定")},
        {&AppPreferenceValues::toggleWindowShortcut, tr("显示/隐藏窗口")},
    };
    for (const auto& [field, title] : recorders) {
        auto* recorder = new ShortcutRecorderButton(m_shortcuts);
        recorder->setFixedSize(150, 28);
        // The callback returns change()'s result, so the recorder is told whether the combination
        // was stored. The init-capture copies field, because a structured binding cannot be
        // captured by its plain name before C++20.
        recorder->configure(title, std::nullopt,
                            [this, field = field](const std::optional<AppShortcut>& shortcut) { change(field, shortcut); });
        m_recorders.append({field, recorder});
        layout->addWidget(new SettingsRow(title, std::nullopt, recorder));
    }

    m_scope = choices(tr("窗口显隐控制范围"), 190,
                      {{tr("仅聊天相关窗口"), int(WindowShortcutScope::chat)},
                       {tr("全部 Tessarin 窗口"), int(WindowShortcutScope::all)}});
    connect(m_scope, &QComboBox::currentIndexChanged, this, [this, write] {
        const auto scope = WindowShortcutScope(m_scope->currentData().toInt());
        write([scope](AppPreferenceValues& v) { v.windowShortcutScope = scope; });
    });
    layout->addWidget(new SettingsRow(tr("－ 控制范围"), std::nullopt, m_scope));

    // Hidden, it takes no room: the margin above belongs to the label.
    m_registrationError = plainLabel(QString(), Typography::font(Typography::Style::caption),
                                     DesignTokens::systemOrange());
    m_registrationError->setWordWrap(true);
    m_registrationError->setContentsMargins(0, 12, 0, 0);
    layout->addWidget(m_registrationError);

    auto* restoreRow = new QHBoxLayout;
    restoreRow->setContentsMargins(0, 26, 0, 0);
    restoreRow->addStretch(1);
    m_restore = new QPushButton(tr("恢复默认设置"));
    connect(m_restore, &QPushButton::clicked, this, &ShortcutSettingsView::confirmRestore);
    restoreRow->addWidget(m_restore);
    layout->addLayout(restoreRow);

    auto* hint = plainLabel(tr("点击快捷键框后输入组合键；Backspace 清除，Esc 取消。"),
                            Typography::font(Typography::Style::caption), DesignTokens::secondaryLabel());
    hint->setWordWrap(true);
    hint->setContentsMargins(0, 14, 0, 0);
    layout->addWidget(hint);

    // Must follow the creation of the controls, since showValues() touches the pickers, the send
    // key row and the recorders. These two calls set the initial state; the connections below
    // cover later changes.
    showValues();
    showRegistrationError();
    if (m_preferences)
        connect(m_preferences, &AppPreferences::valuesChanged, this, &ShortcutSettingsView::showValues);
    if (m_shortcuts)
        connect(m_shortcuts, &AppShortcutController::registrationErrorChanged, this,
                &ShortcutSettingsView::showRegistrationError);
}

QMessageBox* ShortcutSettingsView::conflictAlert() const { return m_conflictAlert; }

QMessageBox* ShortcutSettingsView::restoreDialog() const { return m_restoreDialog; }

ShortcutRecorderButton* ShortcutSettingsView::recorder(ShortcutField field) const
{
    // Member pointers can be compared for equality but have no ordering or standard hash, so a
    // linear search over the few entries serves instead of a map.
    for (const auto& [f, button] : m_recorders) {
        if (f == field)
            return button;
    }
    return nullptr;
}

void ShortcutSettingsView::showValues()
{
    const AppPreferenceValues values = m_preferences ? m_preferences->values() : AppPreferenceValues();
    choose(m_sendKey, int(values.sendKey));
    if (QLabel* detail = m_sendKeyRow->detailLabel())
        detail->setText(sendKeyDetail(values.sendKey));
    choose(m_voiceKey, int(values.voiceHoldKey));
    choose(m_scope, int(values.windowShortcutScope));
    // as_const keeps the loop from detaching the implicitly shared list.
    for (const auto& [field, recorder] : std::as_const(m_recorders))
        recorder->showShortcut(values.*field);
}

void ShortcutSettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The controller's text is looked up anew in the language just installed.
    if (event->type() == QEvent::LanguageChange)
        showRegistrationError();
}

void ShortcutSettingsView::showRegistrationError()
{
    const std::optional<QString> error = m_shortcuts ? m_shortcuts->registrationError() : std::nullopt;
    // An absent error also clears the text, so the label does not keep an outdated message while
    // hidden.
    m_registrationError->setText(error.value_or(QString()));
    m_registrationError->setVisible(error.has_value());
}

// An empty shortcut clears the field and skips the conflict test, so several fields may be empty
// at once. The result is false when nothing was stored, be it for a conflict or for lack of
// preferences.
bool ShortcutSettingsView::change(ShortcutField field, const std::optional<AppShortcut>& shortcut)
{
    if (!m_preferences)
        return false;
    if (shortcut) {
        // The same keys and modifiers are the same combination, whatever the labels say.
        const AppPreferenceValues& values = m_preferences->values();
        // If lock holds a combination and the user records it for screenshot, the loop passes over
        // screenshot itself, finds the match at lock and refuses. Recording it again for lock
        // succeeds, because a field is not compared with itself.
        for (ShortcutField other : shortcutFields()) {
            const std::optional<AppShortcut>& stored = values.*other;
            if (other != field && stored && stored->keyCode == shortcut->keyCode && stored->modifiers == shortcut->modifiers) {
                // Shown as it is: the text is not looked up.
                showConflict(QStringLiteral("这个组合键已分配给其他操作。"));
                return false;
            }
        }
    }
    m_preferences->update([field, shortcut](AppPreferenceValues& v) { v.*field = shortcut; });
    return true;
}

void ShortcutSettingsView::showConflict(const QString& text)
{
    m_conflict = text;
    if (m_conflictAlert)
        m_conflictAlert->close();
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("快捷键冲突"), text, QMessageBox::NoButton, this);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->addButton(tr("好"), QMessageBox::RejectRole);
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        if (m_conflictAlert == alert)
            m_conflict.reset();
    });
    m_conflictAlert = alert;
    // open() returns at once instead of running a nested event loop, so change() can return false
    // to its caller while the alert is still up.
    alert->open();
}

void ShortcutSettingsView::confirmRestore()
{
    // The QPointer turns null when the dialog is deleted on closing, so a second request raises an
    // open dialog and a later one builds a new one.
    if (m_restoreDialog) {
        m_restoreDialog->raise();
        return;
    }
    auto* dialog = new QMessageBox(QMessageBox::Question, tr("恢复默认快捷键？"), tr("恢复默认快捷键？"),
                                   QMessageBox::NoButton, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* restore = dialog->addButton(tr("恢复默认"), QMessageBox::AcceptRole);
    dialog->addButton(tr("取消"), QMessageBox::RejectRole);
    // Only the accept button restores; cancelling or dismissing the dialog changes nothing.
    connect(dialog, &QMessageBox::buttonClicked, this, [this, restore](QAbstractButton* button) {
        if (button == restore)
            restoreDefaults();
    });
    m_restoreDialog = dialog;
    dialog->open();
}

void ShortcutSettingsView::restoreDefaults()
{
    if (!m_preferences)
        return;
    const AppPreferenceValues defaults;
    // Writes directly and not through change(), because the steps in between may hold duplicates.
    // If lock uses screenshot's default, the two match after the first step until the second gives
    // lock its own default; the conflict test would refuse that first step.
    for (ShortcutField field : shortcutFields())
        m_preferences->update([field, &defaults](AppPreferenceValues& v) { v.*field = defaults.*field; });
    m_preferences->update([&defaults](AppPreferenceValues& v) { v.sendKey = defaults.sendKey; });
    m_preferences->update([&defaults](AppPreferenceValues& v) { v.voiceHoldKey = defaults.voiceHoldKey; });
    m_preferences->update([&defaults](AppPreferenceValues& v) { v.windowShortcutScope = defaults.windowShortcutScope; });
}

} // namespace tessarin
