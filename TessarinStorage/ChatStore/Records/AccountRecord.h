#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"

#include <QString>

namespace tessarin {

// The account signed in on this installation; the table holds this one row, id 1.
struct AccountRecord {
    qint64 id = 1;
    UserID userID;
    QString username;
    DeviceID deviceID;
    QString serverURL; // absolute base URL in use when the record was made
    qint64 createdAt = 0;

    static AccountRecord make(UserID userID, QString username, DeviceID deviceID, QString serverURL, qint64 createdAt)
    {
        return {1, userID, std::move(username), deviceID, std::move(serverURL), createdAt};
    }

    friend bool operator==(const AccountRecord&, const AccountRecord&) = default;
};

template <>
struct RecordSchema<AccountRecord> {
    static constexpr const char* table = "account";
    static constexpr auto columns = std::tuple{
        column("id", &AccountRecord::id),
        column("userID", &AccountRecord::userID),
        column("username", &AccountRecord::username),
        column("deviceID", &AccountRecord::deviceID),
        column("serverURL", &AccountRecord::serverURL),
        column("createdAt", &AccountRecord::createdAt),
    };
    static constexpr std::array<const char*, 1> key{"id"};
};

} // namespace tessarin
