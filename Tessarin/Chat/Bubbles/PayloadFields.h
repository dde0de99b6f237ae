#pragma once

#include "Tessarin/Voice/WaveformBars.h"
#include "TessarinKit/Payload/MessagePayload.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessarin {

// An id from its 32 hexadecimal characters; anything else is no id.
template <typename Id>
std::optional<Id> optionalID(const QString& hex)
{
    try {
        return Id::fromHex(hex);
    } catch (...) {
        return std::nullopt;
    }
}

// A stored payload, or none when it is absent or does not decode.
inline std::optional<MessagePayload> decodedPayload(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return std::nullopt;
    try {
        return MessagePayload::decode(*bytes);
    } catch (...) {
        return std::nullopt;
    }
}

// The waveform bytes of strict Base64, at most as many bars as are drawn; anything else is an
// empty waveform.
inline QByteArray decodeWaveform(const std::optional<QString>& text)
{
    if (!text)
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? boundedWaveform(*decoded) : QByteArray();
}

} // namespace tessarin
