#pragma once

#include <QString>

namespace tessarin::OnboardingInput {

// The text without leading and trailing horizontal white space (space separators and tab);
// line breaks stay.
QString trimmed(const QString& text);
// A user name of 2 to 32 characters as the user sees them, once trimmed, and an invite code
// that is not empty as typed; everything else is left to the server.
bool canSubmit(const QString& username, const QString& inviteCode);

} // namespace tessarin::OnboardingInput
