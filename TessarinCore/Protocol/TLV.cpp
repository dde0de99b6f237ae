/*
 * Splits a run of header extensions into items, checking before each read that enough bytes
 * remain.
 */
#include "TessarinCore/Protocol/TLV.h"

#include "TessarinCore/Identifiers/Bytes.h"
#include "TessarinCore/Protocol/ProtoError.h"

namespace tessarin {

QList<TLV> TLV::parseList(QByteArrayView bytes, qsizetype from)
{
    QList<TLV> items;
    qsizetype offset = from;
    // Starting exactly at the end gives an empty list.
    while (offset < bytes.size()) {
        if (bytes.size() - offset < 3)
            throw ProtoError::badTLV();
        const auto type = static_cast<std::uint8_t>(bytes[offset]);
        const qsizetype length = bytes::readUInt16BE(bytes, offset + 1);
        offset += 3;
        // The bytes 01 00 04 require four more; a length of 0 is valid and gives an empty value.
        if (bytes.size() - offset < length)
            throw ProtoError::badTLV();
        items.append(TLV{type, bytes::slice(bytes, offset, length)});
        offset += length;
    }
    return items;
}

} // namespace tessarin
