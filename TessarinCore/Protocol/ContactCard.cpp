/*
 * Writes and reads the three-part card text; isContactCard() looks only at the scheme, so parse()
 * can still return nothing for a text it accepts.
 */
#include "TessarinCore/Protocol/ContactCard.h"

#include "TessarinCore/Protocol/ProtoError.h"

#include <QStringList>

namespace tessarin::ContactCard {

QString encode(const UserID& user)
{
    return QStringLiteral("%1:%2:%3").arg(scheme).arg(version).arg(user.hex());
}

bool isContactCard(const QString& text)
{
    return text.startsWith(scheme.toString() + u':');
}

std::optional<UserID> parse(const QString& text)
{
    // Keeping empty parts makes a trailing colon count as a fourth part, which the size check
    // rejects.
    const QStringList parts = text.trimmed().split(u':', Qt::KeepEmptyParts);
    if (parts.size() != 3 || parts[0] != scheme || parts[1] != QString::number(version))
        return std::nullopt;
    try {
        return UserID::fromHex(parts[2]);
    } catch (const ProtoError&) {
        return std::nullopt;
    }
}

} // namespace tessarin::ContactCard
