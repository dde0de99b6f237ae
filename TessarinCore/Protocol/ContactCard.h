#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QString>

#include <optional>

// The text that names a user so another user can add them, e.g. from a scanned QR code.
namespace tessarin::ContactCard {

inline constexpr QStringView scheme = u"tessarin-user";
inline constexpr int version = 1;

QString encode(const UserID& user);
// Starts with the scheme and a colon, exactly as given (no trimming).
bool isContactCard(const QString& text);
// The user id of a card; surrounding whitespace is ignored. Nothing for any other text.
std::optional<UserID> parse(const QString& text);

} // namespace tessarin::ContactCard
