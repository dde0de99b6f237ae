#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QString>
#include <QStringList>

namespace tessarin {

// The star and tags the user gave one contact. One row of `contactPreference`; a contact
// without a row is not starred and has no tags.
struct ContactPreferences {
    UserID userID;
    bool starred = false;
    QStringList tags; // in the user's order, stored as a JSON array of strings

    friend bool operator==(const ContactPreferences&, const ContactPreferences&) = default;
};

} // namespace tessarin
