/*
 * Converts between the call's media parameters and SDP text for one bundled Opus audio section.
 * Writing fills a fixed list of lines, appends the candidates and lets SDPPolicy set the Opus
 * parameters. Reading runs SDPPolicy::validate first, picks the needed attributes from the
 * validated lines, and throws CallMediaError when the ICE credentials, setup role or a fingerprint
 * is malformed.
 */
#include "Platform/CallMedia/MediaDescription.h"

#include "Platform/CallMedia/CallMediaError.h"
#include "Platform/CallMedia/SDPPolicy.h"

#include <QStringList>

namespace tessarin {

// Two bytes 0xAB 0x01 become "AB:01", the colon-separated form that parse() reads back.
QString MediaDescription::fingerprintText(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

QString MediaDescription::toText(quint64 sessionId, quint64 version) const
{
    const QString pt = QString::number(opusPayloadType);
    // Port 9 and the zero address are placeholders, as trickle ICE supplies the real ones through
    // candidates. Line order matters in SDP: session lines come before "m=", and what follows
    // belongs to the audio section.
    QStringList lines = {
        QStringLiteral("v=0"),
        QStringLiteral("o=- %1 %2 IN IP4 127.0.0.1").arg(sessionId).arg(version),
        QStringLiteral("s=-"),
        QStringLiteral("t=0 0"),
        QStringLiteral("a=group:BUNDLE 0"),
        QStringLiteral("a=fingerprint:sha-256 ") + fingerprintText(fingerprint),
        QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF ") + pt,
        QStringLiteral("c=IN IP4 0.0.0.0"),
        QStringLiteral("a=rtcp:9 IN IP4 0.0.0.0"),
        QStringLiteral("a=ice-ufrag:") + iceUfrag,
        QStringLiteral("a=ice-pwd:") + icePwd,
        QStringLiteral("a=ice-options:trickle"),
        QStringLiteral("a=setup:") + setup,
        QStringLiteral("a=mid:0"),
        QStringLiteral("a=sendrecv"),
        QStringLiteral("a=rtcp-mux"),
        QStringLiteral("a=rtpmap:%1 opus/48000/2").arg(pt),
        QStringLiteral("a=ssrc:%1 cname:tessarin-audio").arg(ssrc),
    };
    // Candidates are kept without "a="; parse() strips the same two characters.
    for (const QString& candidate : candidates)
        lines << QStringLiteral("a=") + candidate;
    return SDPPolicy::rewriteOpusParameters(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

MediaDescription MediaDescription::parse(const QString& policyCheckedText)
{
    const ValidatedSDP validated = SDPPolicy::validate(policyCheckedText);
    MediaDescription description;
    description.opusPayloadType = validated.opusPayloadTypes.first().toInt();
    // The numbers passed to mid() are prefix lengths, so "a=ice-ufrag:" gives 12; change them
    // together. If a credential or setup line repeats, the last one wins, whereas the first
    // fingerprint and the first non-zero SSRC are kept.
    for (const QString& line : validated.lines) {
        if (line.startsWith(QLatin1String("a=ice-ufrag:")))
            description.iceUfrag = line.mid(12).trimmed();
        else if (line.startsWith(QLatin1String("a=ice-pwd:")))
            description.icePwd = line.mid(10).trimmed();
        else if (line.startsWith(QLatin1String("a=setup:")))
            description.setup = line.mid(8).trimmed();
        else if (line.startsWith(QLatin1String("a=candidate:")))
            description.candidates.append(line.mid(2));
        else if (line.startsWith(QLatin1String("a=fingerprint:sha-256 ")) && description.fingerprint.isEmpty()) {
            const QByteArray hex = line.mid(22).trimmed().toLatin1();
            const QByteArray digest = QByteArray::fromHex(QByteArray(hex).replace(':', ""));
            // A SHA-256 digest has 32 bytes: 64 hex digits plus 31 colons make 95 characters. Both
            // sizes are tested because fromHex skips invalid characters, so a text without colons
            // would still decode to 32 bytes.
            if (digest.size() != 32 || hex.size() != 95)
                throw CallMediaError(QStringLiteral("DTLS 指纹格式无效"));
            description.fingerprint = digest;
        } else if (line.startsWith(QLatin1String("a=ssrc:"))) {
            bool ok = false;
            const quint32 ssrc = line.mid(7).section(u' ', 0, 0).toUInt(&ok);
            // Several lines can describe the same source; 0 means none has been read yet, and an
            // unreadable number is passed over.
            if (ok && description.ssrc == 0)
                description.ssrc = ssrc;
        }
    }
    // ICE credentials per RFC 8839: ufrag 4 to 256 characters, pwd 22 to 256.
    if (description.iceUfrag.size() < 4 || description.iceUfrag.size() > 256 || description.icePwd.size() < 22
        || description.icePwd.size() > 256)
        throw CallMediaError(QStringLiteral("ICE 凭据缺失或无效"));
    // Roles outside these three, "holdconn" included, are refused.
    static const QStringList setups = {QStringLiteral("actpass"), QStringLiteral("active"), QStringLiteral("passive")};
    if (!setups.contains(description.setup))
        throw CallMediaError(QStringLiteral("DTLS 角色缺失或无效"));
    return description;
}

} // namespace tessarin
