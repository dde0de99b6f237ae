/*
 * Converts RTCP sender and receiver reports between RtcpReport values and the big-endian wire
 * form. serialize() writes a single report with its blocks, while parseRtcp() walks a compound
 * packet and collects the reports in order. Both rely on the same layout: a fixed part of 28 or 8
 * bytes, then blocks of 24 bytes.
 */
#include "Platform/CallMedia/RtcpPacket.h"

#include "Platform/CallMedia/CallMediaError.h"

#include <QtEndian>

namespace tessarin {

namespace {
constexpr int senderReport = 200;
constexpr int receiverReport = 201;
constexpr qsizetype blockSize = 24;

RtcpReportBlock readBlock(const uchar* bytes)
{
    RtcpReportBlock block;
    block.ssrc = qFromBigEndian<quint32>(bytes);
    block.fractionLost = bytes[4];
    qint32 lost = (bytes[5] << 16) | (bytes[6] << 8) | bytes[7];
    // The loss count is a signed 24-bit number, so its top bit has to be extended by hand:
    // 0xFFFFFF is 16777215, less 16777216 gives -1.
    if (lost & 0x800000)
        lost -= 0x1000000;
    block.cumulativeLost = lost;
    block.highestSequence = qFromBigEndian<quint32>(bytes + 8);
    block.jitter = qFromBigEndian<quint32>(bytes + 12);
    block.lastSenderReport = qFromBigEndian<quint32>(bytes + 16);
    block.delaySinceLastSenderReport = qFromBigEndian<quint32>(bytes + 20);
    return block;
}
} // namespace

QByteArray RtcpReport::serialize() const
{
    // A sender report has 4 header bytes, 4 for the SSRC and 20 of sender information; a receiver
    // report stops after the SSRC.
    const qsizetype fixed = isSenderReport ? 28 : 8;
    // The header has five bits for the block count, so blocks after the 31st are left out.
    const qsizetype blockCount = qMin<qsizetype>(blocks.size(), 31);
    QByteArray data(fixed + blockSize * blockCount, '\0');
    auto* bytes = reinterpret_cast<uchar*>(data.data());
    bytes[0] = static_cast<uchar>(0x80 | blockCount);
    bytes[1] = static_cast<uchar>(isSenderReport ? senderReport : receiverReport);
    // The length field counts 32-bit words less one: a sender report with one block has 52 bytes
    // and stores 12.
    qToBigEndian(static_cast<quint16>(data.size() / 4 - 1), bytes + 2);
    qToBigEndian(senderSsrc, bytes + 4);
    if (isSenderReport) {
        qToBigEndian(ntpTime, bytes + 8);
        qToBigEndian(rtpTime, bytes + 16);
        qToBigEndian(packetCount, bytes + 20);
        qToBigEndian(octetCount, bytes + 24);
    }
    for (qsizetype i = 0; i < blockCount; ++i) {
        uchar* out = bytes + fixed + i * blockSize;
        const RtcpReportBlock& block = blocks[i];
        qToBigEndian(block.ssrc, out);
        out[4] = block.fractionLost;
        // Masking to 24 bits keeps the two's complement form that readBlock() undoes, so -1 goes
        // out as 0xFFFFFF.
        const quint32 lost = static_cast<quint32>(block.cumulativeLost) & 0xFFFFFF;
        out[5] = static_cast<uchar>(lost >> 16);
        out[6] = static_cast<uchar>(lost >> 8);
        out[7] = static_cast<uchar>(lost);
        qToBigEndian(block.highestSequence, out + 8);
        qToBigEndian(block.jitter, out + 12);
        qToBigEndian(block.lastSenderReport, out + 16);
        qToBigEndian(block.delaySinceLastSenderReport, out + 20);
    }
    return data;
}

QList<RtcpReport> parseRtcp(const QByteArray& data)
{
    QList<RtcpReport> reports;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    qsizetype offset = 0;
    if (data.isEmpty())
        throw CallMediaError(QStringLiteral("RTCP 包为空"));
    while (offset < data.size()) {
        if (data.size() - offset < 4)
            throw CallMediaError(QStringLiteral("RTCP 头过短"));
        const uchar* header = bytes + offset;
        if ((header[0] >> 6) != 2)
            throw CallMediaError(QStringLiteral("RTCP 版本无效"));
        const int count = header[0] & 0x1F;
        const int type = header[1];
        // The reverse of the length rule in serialize(): 12 stands for 52 bytes. The result is at
        // least 4, so the loop moves forward even over a packet with no body.
        const qsizetype length = (qFromBigEndian<quint16>(header + 2) + 1) * 4;
        if (length > data.size() - offset)
            throw CallMediaError(QStringLiteral("RTCP 长度越界"));
        if (type == senderReport || type == receiverReport) {
            const qsizetype fixed = type == senderReport ? 28 : 8;
            // The count comes from the sender, so it is checked against the packet's own length
            // before a field is read; one packet's blocks can't reach into the next.
            if (fixed + count * blockSize > length)
                throw CallMediaError(QStringLiteral("RTCP 报告块越界"));
            RtcpReport report;
            report.isSenderReport = type == senderReport;
            report.senderSsrc = qFromBigEndian<quint32>(header + 4);
            if (report.isSenderReport) {
                report.ntpTime = qFromBigEndian<quint64>(header + 8);
                report.rtpTime = qFromBigEndian<quint32>(header + 16);
                report.packetCount = qFromBigEndian<quint32>(header + 20);
                report.octetCount = qFromBigEndian<quint32>(header + 24);
            }
            for (int i = 0; i < count; ++i)
                report.blocks.append(readBlock(header + fixed + i * blockSize));
            reports.append(report);
        }
        // Stepping by the stated length passes over other packet types and over bytes that follow
        // the last block.
        offset += length;
    }
    return reports;
}

} // namespace tessarin
