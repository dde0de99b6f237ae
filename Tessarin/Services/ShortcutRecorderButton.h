#pragma once

#include "Tessarin/Preferences/AppShortcut.h"

#include <QPushButton>

#include <functional>
#include <optional>

namespace tessarin {

class AppShortcutController;

// The settings' control that records a key combination: click, then press the combination.
// Escape keeps the old value, Delete clears it, a key without Ctrl, Alt or Meta beeps.
class ShortcutRecorderButton : public QPushButton {
    Q_OBJECT
public:
    using OnChange = std::function<void(std::optional<AppShortcut>)>;

    ShortcutRecorderButton(AppShortcutController* controller, QWidget* parent = nullptr);

    // Shows the shortcut's text, or "未设置"; `title` names the command for assistive tools.
    void configure(const QString& title, const std::optional<AppShortcut>& shortcut, OnChange onChange);
    // Shows another value and keeps the handler: safe to call from inside it.
    void showShortcut(const std::optional<AppShortcut>& shortcut);
    bool capturing() const { return m_capturing; }
    void beginRecording();
    void endRecording();
    // One key press while capturing; false when it did not end the recording.
    bool record(QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    AppShortcutController* m_controller;
    QString m_savedTitle;
    bool m_capturing = false;
    OnChange m_onChange = [](std::optional<AppShortcut>) {};
};

} // namespace tessarin
