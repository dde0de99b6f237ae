#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinKit/Session/LocalIdentity.h"

#include <QString>

namespace tessarin::bench {

// Groups created by the account, each a chain of one signed operation; every third one also
// holds the contact.
struct SharedGroupsSeed {
    UserID contact;
    int groups = 0;
    int shared = 0;
};

SharedGroupsSeed generateGroups(const QString& databasePath, const QString& keyHex, const LocalIdentity& identity,
                                int groups, qint64 start);

} // namespace tessarin::bench
