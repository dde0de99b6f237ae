#pragma once

#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinCore/Identifiers/Bytes.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace tessarin::testserver {

// A byte string as the server's JSON carries it: standard base64 with padding.
inline QString b64(const QByteArray& bytes)
{
    return base64::encode(bytes);
}

// A byte string of the server's own saved state, written by b64.
inline QByteArray unb64(const QJsonValue& value)
{
    return QByteArray::fromBase64(value.toString().toLatin1());
}

// Integers as frame fields and digest inputs carry them: most significant byte first.
inline QByteArray bigEndian64(qint64 value)
{
    QByteArray out;
    bytes::appendUInt64BE(out, quint64(value));
    return out;
}

inline QByteArray bigEndian32(quint32 value)
{
    QByteArray out;
    bytes::appendUInt32BE(out, value);
    return out;
}

} // namespace tessarin::testserver
