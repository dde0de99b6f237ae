/*
 * Keeps the fixed facts about each settings page in one table and answers lookups from it, by page
 * or by raw name. The table's order is also the order in which allCases lists the pages.
 */
#include "Tessarin/Settings/SettingsPage.h"

#include <QCoreApplication>

namespace tessarin::SettingsPages {

namespace {
struct Entry {
    SettingsPage page;
    const char* raw;
    const char* title;
    AppIcon icon;
};

// The sidebar's titles are translated in the "SettingsPage" context.
constexpr Entry entries[] = {
    {SettingsPage::account, "account", QT_TRANSLATE_NOOP("SettingsPage", "账号与存储"), AppIcon::personCircle},
    {SettingsPage::general, "general", QT_TRANSLATE_NOOP("SettingsPage", "通用"), AppIcon::gear},
    {SettingsPage::shortcuts, "shortcuts", QT_TRANSLATE_NOOP("SettingsPage", "快捷键"), AppIcon::textbox},
    {SettingsPage::notifications, "notifications", QT_TRANSLATE_NOOP("SettingsPage", "通知"), AppIcon::bell},
    {SettingsPage::plugins, "plugins", QT_TRANSLATE_NOOP("SettingsPage", "插件"), AppIcon::grid},
    {SettingsPage::about, "about", QT_TRANSLATE_NOOP("SettingsPage", "关于 Tessarin"), AppIcon::infoCircle},
};

// The enum value is the index, unchecked: entries must stand in the enum's order with none left
// out, or a page gets another's title and icon.
const Entry& entry(SettingsPage page) { return entries[int(page)]; }
} // namespace

QList<SettingsPage> allCases()
{
    QList<SettingsPage> pages;
    for (const Entry& e : entries)
        pages.append(e.page);
    return pages;
}

QString rawValue(SettingsPage page) { return QString::fromLatin1(entry(page).raw); }

std::optional<SettingsPage> fromRawValue(const QString& raw)
{
    // The match is exact and case-sensitive: "general" is found, "General" gives no page.
    for (const Entry& e : entries) {
        if (raw == QLatin1String(e.raw))
            return e.page;
    }
    return std::nullopt;
}

// Translated on each call, so the title follows the translator installed at that moment.
QString title(SettingsPage page) { return QCoreApplication::translate("SettingsPage", entry(page).title); }

AppIcon icon(SettingsPage page) { return entry(page).icon; }

} // namespace tessarin::SettingsPages
