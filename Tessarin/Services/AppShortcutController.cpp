/*
 * Turns key presses into show/hide, lock, screenshot, dictation and hold-to-talk actions. The
 * system-wide hot key calls toggleWindows directly, while keys inside the application pass through
 * eventFilter into handleKeyEvent, which tests them against the current preferences. attach has to
 * run first: before it there is no event filter, and registerHotKey registers nothing. While a
 * shortcut is being recorded, both paths are switched off.
 */
#include "Tessarin/Services/AppShortcutController.h"

#include "Tessarin/Model/LockArming.h"

#include "Tessarin/Design/WindowPlacement.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Platform/HotKey/GlobalHotKey.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Services/ShortcutKeys.h"
#include "Tessarin/Services/ShortcutRecorderButton.h"

#include <QApplication>
#include <QKeyEvent>

#include <utility>

namespace tessarin {

namespace {
// X11 keysyms, compared with nativeVirtualKey() because Qt::Key_Alt and Qt::Key_Control do not
// tell the right key from the left.
constexpr quint32 rightAltKeysym = 0xffea;
constexpr quint32 rightControlKeysym = 0xffe4;
} // namespace

AppShortcutController::AppShortcutController(AppPreferences* preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_hotKey(new GlobalHotKey(this))
{
    connect(m_hotKey, &GlobalHotKey::pressed, this, &AppShortcutController::toggleWindows);
    // Once another application is active the key's release may never arrive here, so a running
    // hold is cancelled instead of staying on.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && m_holdingVoice) {
            m_holdingVoice = false;
            emit chatVoiceShortcutCancelled();
        }
    });
}

AppShortcutController::~AppShortcutController()
{
    // qApp is null when the application object is destroyed before this controller.
    if (m_filterInstalled && qApp)
        qApp->removeEventFilter(this);
}

void AppShortcutController::attach(QWidget* mainWindow, AppModel* model)
{
    m_mainWindow = mainWindow;
    m_model = model;
    if (!m_filterInstalled) {
        qApp->installEventFilter(this);
        // registerHotKey gives up while this flag is false, so it must be set before the call
        // below.
        m_filterInstalled = true;
    }
    registerHotKey();
}

std::optional<QString> AppShortcutController::registrationError() const
{
    if (!m_registrationFailure)
        return std::nullopt;
    switch (*m_registrationFailure) {
    case RegistrationFailure::refused:
        return tr("显示/隐藏快捷键已被其他应用或另一个客户端占用，修改组合键后可启用。");
    case RegistrationFailure::unsupported:
        return tr("当前桌面会话不支持全局快捷键（仅 X11 可用），显示/隐藏快捷键只在本应用处于前台时有效。");
    }
    return std::nullopt;
}

void AppShortcutController::setRegistrationFailure(std::optional<RegistrationFailure> failure)
{
    if (failure == m_registrationFailure)
        return;
    m_registrationFailure = failure;
    emit registrationErrorChanged();
}

void AppShortcutController::setRecordingShortcut(bool recording)
{
    m_recording = recording;
    registerHotKey();
}

void AppShortcutController::registerHotKey()
{
    // Recording counts as wanting no shortcut: the old combination is released and can itself be
    // typed into the recorder. The end of the recording registers the preference again.
    const std::optional<AppShortcut> wanted = m_recording ? std::nullopt : m_preferences->values().toggleWindowShortcut;
    // After a failure m_registered is empty and would equal an empty wish. The second test lets
    // that case through, so that the old error is cleared.
    if (wanted == m_registered && !m_registrationFailure)
        return;
    m_hotKey->unregister();
    m_registered.reset();
    // Clearing first means that a repeated refusal emits registrationErrorChanged twice, once for
    // the clearing and once for the new failure.
    setRegistrationFailure(std::nullopt);
    if (!wanted || wanted->keyLabel.isEmpty() || !m_filterInstalled)
        return;
    // A combination without Control, Option or Command is not registered and reports no error.
    // Grabbed system-wide, a bare letter could no longer be typed in other applications.
    if (!(wanted->modifiers & (AppShortcut::control | AppShortcut::option | AppShortcut::command)))
        return;
    const auto combination = ShortcutKeys::combination(*wanted);
    if (!combination)
        return;
    switch (m_hotKey->registerCombination(*combination)) {
    case GlobalHotKey::Result::registered: m_registered = wanted; break;
    case GlobalHotKey::Result::refused: setRegistrationFailure(RegistrationFailure::refused); break;
    case GlobalHotKey::Result::unsupported: setRegistrationFailure(RegistrationFailure::unsupported); break;
    }
}

void AppShortcutController::toggleWindows()
{
    if (!m_mainWindow)
        return;
    // A filled list means the last toggle hid these windows, so this one brings them back. Entries
    // of windows destroyed in between have become null and are skipped.
    if (!m_hiddenWindows.isEmpty()) {
        for (const QPointer<QWidget>& window : std::as_const(m_hiddenWindows)) {
            if (window)
                window->show();
        }
        m_hiddenWindows.clear();
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
        return;
    }
    const bool all = m_preferences->values().windowShortcutScope == WindowShortcutScope::all;
    if (all) {
        // Collects visible normal windows and dialogs. Stay-on-top windows and other types, such
        // as popups and tool windows, are left as they are.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->isWindow() && !(window->windowFlags() & Qt::WindowStaysOnTopHint) &&
                (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog))
                m_hiddenWindows.append(window);
        }
    } else {
        m_hiddenWindows.append(m_mainWindow);
    }
    // Without the system-wide key nothing could show a hidden window again (no key reaches an
    // application without a window): the windows go to the task bar instead, and come back from it.
    if (!m_hotKey->isRegistered()) {
        // The list is emptied here because nothing was hidden: left filled, it would make the next
        // toggle take the restore branch above.
        for (const QPointer<QWidget>& window : std::exchange(m_hiddenWindows, {}))
            window->showMinimized();
        return;
    }
    for (const QPointer<QWidget>& window : std::as_const(m_hiddenWindows))
        window->hide();
}

void AppShortcutController::showMainWindow()
{
    if (!m_mainWindow)
        return;
    // The list is dropped without showing its windows. If it stayed filled, the next toggle would
    // restore them instead of hiding the main window.
    m_hiddenWindows.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != m_mainWindow && window->isVisible() && window->windowType() == Qt::Window)
            window->hide();
    }
    bringWindowForward(m_mainWindow);
}

bool AppShortcutController::belongsToMainWindow(QObject* target) const
{
    auto* widget = qobject_cast<QWidget*>(target);
    // window() stops at the nearest top-level widget, so a key typed in a dialog does not count,
    // even if the main window is the dialog's parent.
    return widget && m_mainWindow && widget->window() == m_mainWindow;
}

bool AppShortcutController::modelReady() const
{
    return m_model && m_model->phase().kind == AppPhase::Kind::ready;
}

bool AppShortcutController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        // A key event reaches the filter once per widget on its way up: take it where Qt
        // delivers it first, the focus widget, or the window when nothing has focus.
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        if (!widget || (focus ? widget != focus : !widget->isWindow()))
            return QObject::eventFilter(watched, event);
        if (handleKeyEvent(watched, event))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

// The order of the tests is the rule: first the hold key, then show/hide and lock from any window,
// then screenshot and dictation, which need the main window and a ready model. Preferences are
// read for each event, so a change takes effect with the next key.
bool AppShortcutController::handleKeyEvent(QObject* target, QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    if (m_recording)
        return false;
    // A recorder button with focus takes its keys itself, the application's shortcuts too: Space
    // starts a recording there, and the settings page must not lock or hide under it.
    if (qobject_cast<ShortcutRecorderButton*>(target))
        return false;
    const AppPreferenceValues prefs = m_preferences->values();
    const quint32 holdSym = prefs.voiceHoldKey == HoldVoiceKey::rightOption    ? rightAltKeysym
                            : prefs.voiceHoldKey == HoldVoiceKey::rightControl ? rightControlKeysym
                                                                               : 0;
    // holdSym is 0 when neither right-hand key is chosen. Testing it first keeps events whose
    // native key is also 0 from counting as the hold key.
    const bool isHoldKey = holdSym && key->nativeVirtualKey() == holdSym;

    // Another modifier during a press cancels it.
    if (m_holdingVoice && event->type() == QEvent::KeyPress && !isHoldKey &&
        (key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt ||
         key->key() == Qt::Key_Meta)) {
        m_holdingVoice = false;
        emit chatVoiceShortcutCancelled();
    }
    if (isHoldKey) {
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
            // The hold key's own modifier is masked out, as the event may carry it. Right Alt
            // alone leaves nothing and starts the hold; with Shift down, ShiftModifier remains and
            // the press is ignored.
            const Qt::KeyboardModifiers others = key->modifiers() & ~(holdSym == rightAltKeysym ? Qt::AltModifier : Qt::ControlModifier);
            if (!others && !m_holdingVoice && belongsToMainWindow(target) && modelReady()) {
                m_holdingVoice = true;
                emit chatVoiceShortcutPressed();
            }
        } else if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat() && m_holdingVoice) {
            // Neither the window nor the model is checked on release, so a hold that has started
            // also ends when the focus has moved.
            m_holdingVoice = false;
            emit chatVoiceShortcutReleased();
        }
        // The hold key is not consumed, so the focused widget still receives it.
        return false;
    }
    if (event->type() != QEvent::KeyPress || key->isAutoRepeat())
        return false;
    if (ShortcutKeys::matches(prefs.toggleWindowShortcut, key->key(), key->modifiers())) {
        toggleWindows();
        return true;
    }
    if (ShortcutKeys::matches(prefs.lockShortcut, key->key(), key->modifiers())) {
        if (m_model && m_lockArming)
            m_lockArming->requestLock(m_model);
        // Consumed even when no lock was requested, so the combination does not reach the focused
        // widget.
        return true;
    }
    if (!belongsToMainWindow(target) || !modelReady())
        return false;
    if (ShortcutKeys::matches(prefs.screenshotShortcut, key->key(), key->modifiers())) {
        if (m_model->visibleConversation())
            emit chatScreenshotShortcut();
        else
            m_model->setBanner(AppBanner::warning(tr("请先打开要发送截图的聊天。")));
        return true;
    }
    if (ShortcutKeys::matches(prefs.dictationShortcut, key->key(), key->modifiers())) {
        emit chatDictationShortcut();
        return true;
    }
    return false;
}

} // namespace tessarin
