#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Text/VisibleName.h"
#include "TessarinStorage/ChatStore/Records/RecordSchema.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessarin {

// Another user whose identity keys this device has pinned (trust on first use).
struct ContactRecord {
    UserID userID;
    QString username;
    QByteArray ikSigPub;
    QByteArray ikDhPub;
    qint64 pinnedAt = 0;
    bool verified = false;
    std::optional<qint64> verifiedAt;
    std::optional<QString> note;       // the user's own remark name
    std::optional<qint64> dirVersion;  // key directory version last accepted
    std::optional<QByteArray> dirHead; // key directory head last accepted
    std::optional<qint64> identityChangedAt; // set while a key change is unacknowledged

    const UserID& id() const { return userID; }
    // The note when it is present and shows something (spaces count), else the user name, both
    // as visibleName() shows them; the short ID when neither shows anything.
    QString displayName() const
    {
        if (note) {
            QString shown = visibleName(*note);
            if (!shown.isEmpty())
                return shown;
        }
        QString shown = visibleName(username);
        return shown.isEmpty() ? userID.shortHex() : shown;
    }

    friend bool operator==(const ContactRecord&, const ContactRecord&) = default;
};

template <>
struct RecordSchema<ContactRecord> {
    static constexpr const char* table = "contact";
    static constexpr auto columns = std::tuple{
        column("userID", &ContactRecord::userID),
        column("username", &ContactRecord::username),
        column("ikSigPub", &ContactRecord::ikSigPub),
        column("ikDhPub", &ContactRecord::ikDhPub),
        column("pinnedAt", &ContactRecord::pinnedAt),
        column("verified", &ContactRecord::verified),
        column("verifiedAt", &ContactRecord::verifiedAt),
        column("note", &ContactRecord::note),
        column("dirVersion", &ContactRecord::dirVersion),
        column("dirHead", &ContactRecord::dirHead),
        column("identityChangedAt", &ContactRecord::identityChangedAt),
    };
    static constexpr std::array<const char*, 1> key{"userID"};
};

} // namespace tessarin
