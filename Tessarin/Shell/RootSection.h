#pragma once

#include "Tessarin/Design/AppIcon.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessarin {

// The four main sections of the main window, in rail order.
enum class RootSection { chats, contacts, favorites, discover };

namespace RootSections {
QList<RootSection> allCases();
QString rawValue(RootSection section);
std::optional<RootSection> fromRawValue(const QString& raw);
// "聊天", "通讯录", "收藏", "发现", translated.
QString title(RootSection section);
AppIcon icon(RootSection section);
} // namespace RootSections

} // namespace tessarin
