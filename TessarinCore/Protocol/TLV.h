#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstdint>

namespace tessarin {

// One message header extension: a type byte, a two-byte length and the value.
struct TLV {
    std::uint8_t type = 0; // a Proto::TLVType raw value; unknown values are kept as they are
    QByteArray value;      // at most 65535 bytes

    friend bool operator==(const TLV&, const TLV&) = default;

    // Items back to back from offset to the end of bytes; throws ProtoError::badTLV when an
    // item overruns them. Unknown and repeated types are kept in order.
    static QList<TLV> parseList(QByteArrayView bytes, qsizetype from);
};

} // namespace tessarin
