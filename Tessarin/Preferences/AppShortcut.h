#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace tessarin {

// A key combination as the preferences store it: the virtual key code and modifier bits of
// the original desktop platform (0 is A, 13 is W, 37 is L), mapped to Qt keys in
// ShortcutKeys only.
struct AppShortcut {
    static constexpr quint32 shift = 0x20000;
    static constexpr quint32 control = 0x40000;
    static constexpr quint32 option = 0x80000;
    static constexpr quint32 command = 0x100000;
    static constexpr quint32 storedModifiers = shift | control | option | command;

    quint16 keyCode = 0;
    quint32 modifiers = 0;
    QString keyLabel;

    // "⌃⌥⇧⌘" in that order, then the key label.
    QString displayText() const;

    QJsonValue toJson() const;
    // All three keys are required, with the right types and ranges.
    static std::optional<AppShortcut> fromJson(const QJsonValue& value);

    bool operator==(const AppShortcut&) const = default;
};

} // namespace tessarin
