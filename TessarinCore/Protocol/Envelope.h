#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/Proto.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace tessarin {

// The message key sealed for one recipient device.
struct Wrap {
    DeviceID deviceID;
    QByteArray bytes; // at most 65535 bytes

    friend bool operator==(const Wrap&, const Wrap&) = default;
};

// The transport unit of one message: header bytes in clear, signature, body sealed once,
// optional sealed notification preview and one wrap per recipient device. Encoding is
// canonical, so an envelope decoded from the outbox re-encodes to the same bytes.
struct Envelope {
    std::uint8_t envVersion = Proto::envelopeVersion;
    QByteArray hdr;                 // MessageHeader::wireBytes(), at most 65535 bytes
    QByteArray sig;                 // 64 bytes
    QByteArray ct;
    std::optional<QByteArray> push; // an empty push part encodes like none
    QList<Wrap> wraps;              // at most 256, no device twice

    friend bool operator==(const Envelope&, const Envelope&) = default;

    QByteArray encode() const;
    // Throws ProtoError for every malformed input; every field is copied out.
    static Envelope decode(QByteArrayView bytes);

    // The first wrap for that device.
    std::optional<QByteArray> wrap(const DeviceID& device) const;
    // A copy holding only that device's first wrap, or nothing without one.
    std::optional<Envelope> narrowed(const DeviceID& device) const;
};

} // namespace tessarin
