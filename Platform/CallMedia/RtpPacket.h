#pragma once

#include <QByteArray>

namespace tessarin {

// An RTP packet: the fixed header, CSRCs and a header extension are read and skipped.
struct RtpPacket {
    quint8 payloadType = 0;
    bool marker = false;
    quint16 sequence = 0;
    quint32 timestamp = 0;
    quint32 ssrc = 0;
    QByteArray payload;

    QByteArray serialize() const;
    // Throws CallMediaError for short or malformed input.
    static RtpPacket parse(const QByteArray& data);
    // RTP and RTCP share the port: RTCP packet types are 192 to 223 in the second byte.
    static bool looksLikeRtcp(const QByteArray& data);
};

} // namespace tessarin
