/*
 * Checks a session description against the call policy and rewrites it so that Opus is the only
 * codec left. validate() cuts the text into lines, makes one pass over them and returns the lines,
 * the place of the audio line and the Opus payload types. rewriteOpusParameters() starts from that
 * result and builds new text. Both read payload types through payloadAttribute(), so they agree on
 * which line belongs to which type.
 */
#include "Platform/CallMedia/SDPPolicy.h"

#include <QSet>

namespace tessarin {

namespace {
const char* kindName(SDPPolicyViolation::Kind kind)
{
    switch (kind) {
    case SDPPolicyViolation::Kind::unexpectedMedia: return "unexpectedMedia";
    case SDPPolicyViolation::Kind::missingFingerprint: return "missingFingerprint";
    case SDPPolicyViolation::Kind::sdesCrypto: return "sdesCrypto";
    case SDPPolicyViolation::Kind::noAudio: return "noAudio";
    case SDPPolicyViolation::Kind::noOpus: return "noOpus";
    case SDPPolicyViolation::Kind::tooLarge: return "tooLarge";
    }
    return "unknown";
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Accepts CRLF and bare LF endings and drops the single empty piece after a final line break:
// "a\r\nb\r\n" gives "a" and "b". Empty text gives an empty list, which validate() refuses. Other
// empty lines stay.
QList<QString> cutLines(const QString& sdp)
{
    QString text = sdp;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QList<QString> lines = text.split(u'\n', Qt::KeepEmptyParts);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

SDPPolicyViolation::SDPPolicyViolation(Kind kind, QString media) : m_kind(kind), m_media(std::move(media)) {}

const char* SDPPolicyViolation::what() const noexcept
{
    return kindName(m_kind);
}

namespace SDPPolicy {

// With the defaults "a  b" gives "a" and "b"; with omitEmpty false it gives "a", "" and "b". With
// maxSplits 1, "a b c" gives "a" and "b c".
QList<QString> splitFields(QStringView line, qsizetype maxSplits, bool omitEmpty)
{
    QList<QString> pieces;
    qsizetype splits = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (!isBlank(line[i]))
            continue;
        // Once the limit is reached the remainder stays whole, and the code after the loop appends
        // it with its blanks.
        if (maxSplits >= 0 && splits >= maxSplits)
            break;
        const QStringView piece = line.mid(start, i - start);
        if (!omitEmpty || !piece.isEmpty()) {
            pieces.append(piece.toString());
        }
        // An omitted empty piece is no split: runs of blanks count as one separator.
        if (!piece.isEmpty() || !omitEmpty)
            ++splits;
        start = i + 1;
    }
    const QStringView rest = line.mid(start);
    if (!omitEmpty || !rest.isEmpty())
        pieces.append(rest.toString());
    return pieces;
}

// "a=rtpmap:111 opus/48000/2" gives ("rtpmap", "111"). The type is whatever stands before the
// first blank, which may be empty; it is not checked to be a number.
std::optional<std::pair<QString, QString>> payloadAttribute(QStringView line)
{
    static const QString kinds[] = {QStringLiteral("rtpmap"), QStringLiteral("fmtp"), QStringLiteral("rtcp-fb")};
    for (const QString& kind : kinds) {
        const QString prefix = QStringLiteral("a=") + kind + u':';
        if (!line.startsWith(prefix))
            continue;
        const QStringView rest = line.mid(prefix.size());
        qsizetype end = 0;
        while (end < rest.size() && !isBlank(rest[end]))
            ++end;
        return std::make_pair(kind, rest.left(end).toString());
    }
    return std::nullopt;
}

ValidatedSDP validate(const QString& sdp)
{
    // The limit applies to UTF-8 bytes, not to the UTF-16 units that QString::size() counts.
    if (sdp.toUtf8().size() > maximumBytes)
        throw SDPPolicyViolation(SDPPolicyViolation::Kind::tooLarge);
    ValidatedSDP result;
    result.lines = cutLines(sdp);
    if (result.lines.isEmpty())
        throw SDPPolicyViolation(SDPPolicyViolation::Kind::missingFingerprint);

    bool fingerprintSeen = false;
    bool audioSeen = false;
    QList<QString> audioPayloadTypes;
    for (qsizetype i = 0; i < result.lines.size(); ++i) {
        const QString& line = result.lines[i];
        if (line.startsWith(QLatin1String("a=crypto:")))
            throw SDPPolicyViolation(SDPPolicyViolation::Kind::sdesCrypto);
        if (line.startsWith(QLatin1String("a=fingerprint:sha-256 "))) {
            fingerprintSeen = true;
        } else if (line.startsWith(QLatin1String("m="))) {
            const QList<QString> fields = splitFields(line);
            const QString media = fields.isEmpty() ? QString() : fields.first().mid(2);
            // A second audio section is refused just like video, so everything after the audio
            // line belongs to that one section.
            if (media != QLatin1String("audio") || audioSeen)
                throw SDPPolicyViolation(SDPPolicyViolation::Kind::unexpectedMedia, media);
            // Skips "m=audio", the port and the protocol, leaving the offered payload types. The
            // qMin keeps the start inside the list when the line has fewer fields.
            audioPayloadTypes = fields.mid(qMin<qsizetype>(3, fields.size()));
            audioSeen = true;
            result.audioLineIndex = i;
        } else if (audioSeen && line.startsWith(QLatin1String("a=rtpmap:"))) {
            // The payload type is read as the rewrite reads it, or the rewrite would change its
            // own output.
            const QString payloadType = payloadAttribute(line)->second;
            // 9 is the length of "a=rtpmap:". For type 111 the cut leaves " opus/48000/2", which
            // is one field.
            const QList<QString> fields = splitFields(QStringView(line).mid(9 + payloadType.size()));
            if (fields.size() != 1 || !audioPayloadTypes.contains(payloadType))
                continue;
            const QString& encoding = fields[0];
            // "opus/48000" has 10 characters, so the text must end there or go on with a slash.
            // "opus/48000/2" passes and "opus/480000" does not.
            const bool isOpus = encoding.toLower().startsWith(QLatin1String("opus/48000"))
                && (encoding.size() == 10 || encoding[10] == u'/');
            if (isOpus && !result.opusPayloadTypes.contains(payloadType))
                result.opusPayloadTypes.append(payloadType);
        }
    }
    if (!fingerprintSeen)
        throw SDPPolicyViolation(SDPPolicyViolation::Kind::missingFingerprint);
    if (!audioSeen)
        throw SDPPolicyViolation(SDPPolicyViolation::Kind::noAudio);
    if (result.opusPayloadTypes.isEmpty())
        throw SDPPolicyViolation(SDPPolicyViolation::Kind::noOpus);
    return result;
}

QString rewriteOpusParameters(const QString& sdp)
{
    const ValidatedSDP validated = validate(sdp);
    const QSet<QString> opus(validated.opusPayloadTypes.begin(), validated.opusPayloadTypes.end());
    const QString parameters = QString::fromLatin1(opusParameters);
    QSet<QString> written;
    QList<QString> output;
    output.reserve(validated.lines.size() + validated.opusPayloadTypes.size());

    for (qsizetype i = 0; i < validated.audioLineIndex; ++i)
        output.append(validated.lines[i]);
    // Keeps media, port and protocol, then lists the Opus types in the order of their rtpmap
    // lines.
    QList<QString> media = splitFields(validated.lines[validated.audioLineIndex]).mid(0, 3);
    media.append(validated.opusPayloadTypes);
    output.append(media.join(u' '));

    for (qsizetype i = validated.audioLineIndex + 1; i < validated.lines.size(); ++i) {
        const QString& line = validated.lines[i];
        const auto attribute = payloadAttribute(line);
        if (!attribute) {
            output.append(line);
            continue;
        }
        const auto& [kind, payloadType] = *attribute;
        // Drops the rtpmap, fmtp and rtcp-fb lines of codecs that the media line no longer names.
        if (!opus.contains(payloadType))
            continue;
        if (kind == QLatin1String("fmtp")) {
            // The first fmtp line of a type is replaced in place and later ones are dropped, so
            // each type ends up with one fixed set of parameters.
            if (written.contains(payloadType))
                continue;
            output.append(QStringLiteral("a=fmtp:") + payloadType + u' ' + parameters);
            written.insert(payloadType);
            continue;
        }
        output.append(line);
    }
    // Types that came without an fmtp line get theirs at the end, which is still inside the audio
    // section because it is the last one.
    for (const QString& payloadType : validated.opusPayloadTypes) {
        if (!written.contains(payloadType))
            output.append(QStringLiteral("a=fmtp:") + payloadType + u' ' + parameters);
    }
    return output.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace SDPPolicy

} // namespace tessarin
