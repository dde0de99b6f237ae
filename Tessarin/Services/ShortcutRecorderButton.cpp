/*
 * Turns a button into a recorder for one shortcut. A click starts capturing, key presses go
 * through record(), and an accepted or cleared shortcut goes to the m_onChange handler.
 * m_capturing decides whether a key belongs to the recorder or to the plain button, and
 * m_savedTitle holds the text to return to.
 */
#include "Tessarin/Services/ShortcutRecorderButton.h"

#include "Tessarin/Services/AppShortcutController.h"
#include "Tessarin/Services/ShortcutKeys.h"

#include <QApplication>
#include <QKeyEvent>

namespace tessarin {

ShortcutRecorderButton::ShortcutRecorderButton(AppShortcutController* controller, QWidget* parent)
    : QPushButton(parent), m_controller(controller), m_savedTitle(tr("未设置"))
{
    setText(m_savedTitle);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QPushButton::clicked, this, &ShortcutRecorderButton::beginRecording);
}

void ShortcutRecorderButton::configure(const QString& title, const std::optional<AppShortcut>& shortcut, OnChange onChange)
{
    showShortcut(shortcut);
    setAccessibleName(title);
    m_onChange = std::move(onChange);
}

void ShortcutRecorderButton::showShortcut(const std::optional<AppShortcut>& shortcut)
{
    // During capture the prompt stays visible and only the saved title changes; endRecording()
    // shows it later.
    m_savedTitle = shortcut ? shortcut->displayText() : tr("未设置");
    if (!m_capturing)
        setText(m_savedTitle);
}

void ShortcutRecorderButton::beginRecording()
{
    m_capturing = true;
    setText(tr("按组合键…"));
    if (m_controller)
        m_controller->setRecordingShortcut(true);
    // Key presses reach the button only with focus, and losing it ends the recording.
    setFocus(Qt::OtherFocusReason);
}

void ShortcutRecorderButton::endRecording()
{
    // focusOutEvent() calls this on every loss of focus, so without a running capture the
    // controller must not be told anything.
    if (!m_capturing)
        return;
    m_capturing = false;
    setText(m_savedTitle);
    if (m_controller)
        m_controller->setRecordingShortcut(false);
}

bool ShortcutRecorderButton::record(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        endRecording();
        return true;
    }
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        // The handler runs while m_capturing is still set, so a showShortcut() call from it stores
        // the new title for endRecording() to display.
        m_onChange(std::nullopt);
        endRecording();
        return true;
    }
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const auto code = ShortcutKeys::keyCode(Qt::Key(event->key()));
    const QString label = code ? QKeySequence(event->key()).toString(QKeySequence::NativeText).toUpper() : QString();
    // Shift alone is not enough: Shift+K beeps and capturing goes on, while Ctrl+K gives code 40,
    // the command bit and the label "K".
    if (!code || label.isEmpty() || !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        QApplication::beep();
        return false;
    }
    m_onChange(AppShortcut{*code, ShortcutKeys::storedModifiers(modifiers), label});
    endRecording();
    return true;
}

void ShortcutRecorderButton::keyPressEvent(QKeyEvent* event)
{
    if (!m_capturing) {
        QPushButton::keyPressEvent(event);
        return;
    }
    // Modifier keys alone only build up the combination.
    if (event->key() == Qt::Key_Shift || event->key() == Qt::Key_Control || event->key() == Qt::Key_Alt ||
        event->key() == Qt::Key_Meta)
        return;
    record(event);
}

void ShortcutRecorderButton::focusOutEvent(QFocusEvent* event)
{
    endRecording();
    QPushButton::focusOutEvent(event);
}

} // namespace tessarin
