#pragma once

#include "Tessarin/Design/AppIcon.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// The pages of the settings window, in sidebar order.
enum class SettingsPage { account, general, shortcuts, notifications, plugins, about };

namespace SettingsPages {

QList<SettingsPage> allCases();
QString rawValue(SettingsPage page);
std::optional<SettingsPage> fromRawValue(const QString& raw);
// The sidebar title in the interface language.
QString title(SettingsPage page);
AppIcon icon(SettingsPage page);

} // namespace SettingsPages
} // namespace tessarin
