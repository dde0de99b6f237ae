/*
 * Renders a stored key combination as text and converts it to and from JSON, where fromJson
 * accepts a combination whole or not at all.
 */
#include "Tessarin/Preferences/AppShortcut.h"

#include <QJsonObject>

#include <cmath>

namespace tessarin {

// control | command with the label "A" gives "⌃⌘A"; bits other than these four show nothing.
QString AppShortcut::displayText() const
{
    QString text;
    if (modifiers & control)
        text += QStringLiteral("⌃");
    if (modifiers & option)
        text += QStringLiteral("⌥");
    if (modifiers & shift)
        text += QStringLiteral("⇧");
    if (modifiers & command)
        text += QStringLiteral("⌘");
    return text + keyLabel;
}

QJsonValue AppShortcut::toJson() const
{
    // modifiers goes out as a double because its 32 unsigned bits may not fit an int, while a
    // double holds them exactly.
    return QJsonObject{{QStringLiteral("keyCode"), int(keyCode)},
                       {QStringLiteral("modifiers"), double(modifiers)},
                       {QStringLiteral("keyLabel"), keyLabel}};
}

namespace {
// The range is checked before fromJson narrows the number: a key code of 65536 is refused here,
// where the cast to quint16 would turn it into 0, the code of A.
std::optional<qint64> wholeNumber(const QJsonValue& value, qint64 maximum)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) || number < 0 || number > double(maximum))
        return std::nullopt;
    return qint64(number);
}
} // namespace

std::optional<AppShortcut> AppShortcut::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto keyCode = wholeNumber(object.value(QStringLiteral("keyCode")), 0xFFFF);
    const auto modifiers = wholeNumber(object.value(QStringLiteral("modifiers")), 0xFFFFFFFFLL);
    const QJsonValue label = object.value(QStringLiteral("keyLabel"));
    if (!keyCode || !modifiers || !label.isString())
        return std::nullopt;
    return AppShortcut{quint16(*keyCode), quint32(*modifiers), label.toString()};
}

} // namespace tessarin
