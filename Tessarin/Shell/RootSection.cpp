/*
 * Ties each main section to its place in the rail, a text key, a translated title and an icon. The
 * keys let the section cache and the page timing work with plain strings; fromRawValue finds the
 * way back by comparing against rawValue, so the key spellings stand in one place.
 */
#include "Tessarin/Shell/RootSection.h"

#include <QCoreApplication>

namespace tessarin::RootSections {

// NavigationRail adds its buttons from top to bottom in this order.
QList<RootSection> allCases()
{
    return {RootSection::chats, RootSection::contacts, RootSection::favorites, RootSection::discover};
}

QString rawValue(RootSection section)
{
    switch (section) {
    case RootSection::chats: return QStringLiteral("chats");
    case RootSection::contacts: return QStringLiteral("contacts");
    case RootSection::favorites: return QStringLiteral("favorites");
    case RootSection::discover: return QStringLiteral("discover");
    }
    return {};
}

// The match is exact and case-sensitive: "discover" finds its section, "Discover" gives nullopt.
std::optional<RootSection> fromRawValue(const QString& raw)
{
    for (const RootSection s : allCases()) {
        if (rawValue(s) == raw)
            return s;
    }
    return std::nullopt;
}

QString title(RootSection section)
{
    switch (section) {
    // Translations are looked up under NavigationRail's context; without an entry there, Qt
    // returns the Chinese source text.
    case RootSection::chats: return QCoreApplication::translate("tessarin::NavigationRail", "聊天");
    case RootSection::contacts: return QCoreApplication::translate("tessarin::NavigationRail", "通讯录");
    case RootSection::favorites: return QCoreApplication::translate("tessarin::NavigationRail", "收藏");
    case RootSection::discover: return QCoreApplication::translate("tessarin::NavigationRail", "发现");
    }
    return {};
}

AppIcon icon(RootSection section)
{
    switch (section) {
    case RootSection::chats: return AppIcon::chat;
    case RootSection::contacts: return AppIcon::contacts;
    case RootSection::favorites: return AppIcon::favorites;
    case RootSection::discover: return AppIcon::discover;
    }
    return AppIcon::chat;
}

} // namespace tessarin::RootSections
