/*
 * Writes and reads RTP packets and tells RTCP apart on a shared port. serialize() emits the plain
 * 12-byte header and the payload, while parse() also accepts CSRCs, a header extension and
 * padding, checking each length before it moves on.
 */
#include "Platform/CallMedia/RtpPacket.h"

#include "Platform/CallMedia/CallMediaError.h"

#include <QtEndian>

namespace tessarin {

QByteArray RtpPacket::serialize() const
{
    QByteArray data(12, '\0');
    auto* bytes = reinterpret_cast<uchar*>(data.data());
    // Version 2, with no padding, no extension and no CSRCs.
    bytes[0] = 0x80;
    bytes[1] = static_cast<uchar>((marker ? 0x80 : 0) | (payloadType & 0x7F));
    qToBigEndian(sequence, bytes + 2);
    qToBigEndian(timestamp, bytes + 4);
    qToBigEndian(ssrc, bytes + 8);
    return data + payload;
}

RtpPacket RtpPacket::parse(const QByteArray& data)
{
    if (data.size() < 12)
        throw CallMediaError(QStringLiteral("RTP 包过短"));
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    if ((bytes[0] >> 6) != 2)
        throw CallMediaError(QStringLiteral("RTP 版本无效"));
    const bool padding = bytes[0] & 0x20;
    const bool extension = bytes[0] & 0x10;
    const int csrcCount = bytes[0] & 0x0F;
    RtpPacket packet;
    packet.marker = bytes[1] & 0x80;
    packet.payloadType = bytes[1] & 0x7F;
    packet.sequence = qFromBigEndian<quint16>(bytes + 2);
    packet.timestamp = qFromBigEndian<quint32>(bytes + 4);
    packet.ssrc = qFromBigEndian<quint32>(bytes + 8);
    qsizetype offset = 12 + 4 * csrcCount;
    if (offset > data.size())
        throw CallMediaError(QStringLiteral("RTP CSRC 越界"));
    if (extension) {
        if (offset + 4 > data.size())
            throw CallMediaError(QStringLiteral("RTP 扩展头越界"));
        // The extension's length excludes its own 4-byte header: a value of 1 moves the offset by
        // 8.
        const qsizetype words = qFromBigEndian<quint16>(bytes + offset + 2);
        offset += 4 + 4 * words;
        if (offset > data.size())
            throw CallMediaError(QStringLiteral("RTP 扩展越界"));
    }
    qsizetype end = data.size();
    if (padding) {
        // The last byte counts all padding bytes including itself, so 0 is invalid, and the
        // padding must not reach back into the headers. An empty payload is accepted.
        const qsizetype pad = bytes[data.size() - 1];
        if (pad == 0 || end - pad < offset)
            throw CallMediaError(QStringLiteral("RTP 填充无效"));
        end -= pad;
    }
    packet.payload = data.mid(offset, end - offset);
    return packet;
}

bool RtpPacket::looksLikeRtcp(const QByteArray& data)
{
    if (data.size() < 2)
        return false;
    // The marker bit shares this byte: payload type 111 with the marker set reads as 239 and stays
    // RTP, whereas marked types 64 to 95 would be taken for RTCP.
    const auto type = static_cast<uchar>(data[1]);
    return type >= 192 && type <= 223;
}

} // namespace tessarin
