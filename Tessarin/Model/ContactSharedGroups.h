#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QList>
#include <QString>

namespace tessarin {

// One group the signed-in user shares with a contact.
struct ContactSharedGroup {
    ConversationID id;
    QString title;
    friend bool operator==(const ContactSharedGroup&, const ContactSharedGroup&) = default;
};

// The groups shared with one contact, sorted for display; the flag tells that some group
// could not be examined.
struct ContactSharedGroups {
    QList<ContactSharedGroup> groups;
    bool hasUnavailableRecords = false;
};

} // namespace tessarin
