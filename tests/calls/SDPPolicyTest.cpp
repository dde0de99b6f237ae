/*
 * Tests the rules SDPPolicy sets for session descriptions. One half checks validate, which throws
 * for the first rule broken, by turning the exception into an optional value that a table can
 * compare. The other half checks the rewrite that leaves Opus alone on the media line with fixed
 * parameters, and that a second rewrite changes nothing. Short texts are put together by sdp and
 * basic.
 */
#include "Platform/CallMedia/SDPPolicy.h"

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

using ViolationKind = SDPPolicyViolation::Kind;

const QString fingerprint = QStringLiteral("a=fingerprint:sha-256 AB:CD");

// Ends each line with CRLF, the last one too, as SDP prescribes.
QString sdp(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Puts the version and a valid fingerprint before the given audio lines, so a case built on it can
// fail only through its audio part.
QString basic(const QStringList& audio = {QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111"),
                                          QStringLiteral("a=rtpmap:111 opus/48000/2")})
{
    return sdp(QStringList{QStringLiteral("v=0"), fingerprint} + audio);
}

// Gives nullopt for an accepted text. Only SDPPolicyViolation is caught, so any other exception
// still fails the test.
std::optional<SDPPolicyViolation> violationOf(const QString& text)
{
    try {
        SDPPolicy::validate(text);
    } catch (const SDPPolicyViolation& violation) {
        return violation;
    }
    return std::nullopt;
}

TEST(SDPPolicyTest, Violations)
{
    struct Case {
        const char* what;
        QString text;
        std::optional<SDPPolicyViolation> expected;
    };
    const QString m = QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111");
    const QString opus = QStringLiteral("a=rtpmap:111 opus/48000/2");
    // Several cases break more than one rule and so fix which is reported. An empty text lacks
    // audio too, yet the missing fingerprint is named; in "video first" the media line precedes
    // the crypto line and wins. Opus counts only when its rtpmap follows the media line, names a
    // listed payload type and has the clock rate 48000 exactly: opus/480000 begins alike and is
    // still refused.
    const Case cases[] = {
        {"accepted", basic(), std::nullopt},
        {"empty", QString(), SDPPolicyViolation(ViolationKind::missingFingerprint)},
        {"crypto before media", sdp({QStringLiteral("a=crypto:1 AES"), fingerprint, m, opus}), SDPPolicyViolation(ViolationKind::sdesCrypto)},
        {"video first", sdp({fingerprint, QStringLiteral("m=video 9 X 96"), QStringLiteral("a=crypto:1")}),
         SDPPolicyViolation(ViolationKind::unexpectedMedia, QStringLiteral("video"))},
        {"second audio", sdp({fingerprint, m, opus, m}), SDPPolicyViolation(ViolationKind::unexpectedMedia, QStringLiteral("audio"))},
        {"bare m=", sdp({fingerprint, QStringLiteral("m=")}), SDPPolicyViolation(ViolationKind::unexpectedMedia, QString())},
        {"sha-1 only", sdp({QStringLiteral("a=fingerprint:sha-1 AB"), m, opus}), SDPPolicyViolation(ViolationKind::missingFingerprint)},
        {"SHA-256 upper", sdp({QStringLiteral("a=fingerprint:SHA-256 AB"), m, opus}), SDPPolicyViolation(ViolationKind::missingFingerprint)},
        {"no media", sdp({fingerprint}), SDPPolicyViolation(ViolationKind::noAudio)},
        {"upper-case opus", basic({m, QStringLiteral("a=rtpmap:111 OPUS/48000/2")}), std::nullopt},
        {"opus/480000", basic({m, QStringLiteral("a=rtpmap:111 opus/480000")}), SDPPolicyViolation(ViolationKind::noOpus)},
        {"opus/44100", basic({m, QStringLiteral("a=rtpmap:111 opus/44100/2")}), SDPPolicyViolation(ViolationKind::noOpus)},
        {"unlisted type", basic({m, QStringLiteral("a=rtpmap:112 opus/48000/2")}), SDPPolicyViolation(ViolationKind::noOpus)},
        {"rtpmap before media", sdp({fingerprint, opus, m}), SDPPolicyViolation(ViolationKind::noOpus)},
        {"blank after the rtpmap colon", basic({m, QStringLiteral("a=rtpmap: 111 opus/48000/2")}),
         SDPPolicyViolation(ViolationKind::noOpus)},
        {"LF line ends", QStringLiteral("v=0\n") + fingerprint + u'\n' + m + u'\n' + opus, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(violationOf(c.text), c.expected) << c.what;
}

TEST(SDPPolicyTest, SizeLimitIsCheckedFirst)
{
    QString text = basic();
    text.append(QStringLiteral("a=x:"));
    // The text already holds the 98 bytes of basic() and "a=x:", and the line end still to come
    // takes 2. The filler is therefore maximumBytes - 100 characters of one byte each, which
    // brings the whole to the limit exactly.
    text.append(QString(SDPPolicy::maximumBytes - text.toUtf8().size() - 2, u'y'));
    text.append(QStringLiteral("\r\n"));
    ASSERT_EQ(text.toUtf8().size(), SDPPolicy::maximumBytes);
    // The limit itself is still allowed.
    EXPECT_EQ(violationOf(text), std::nullopt);
    // The prefix adds 9 bytes and also turns the first line into a crypto line. Getting tooLarge
    // and not sdesCrypto shows that the size is looked at before the content.
    EXPECT_EQ(violationOf(QStringLiteral("a=crypto:") + text), SDPPolicyViolation(ViolationKind::tooLarge));
}

TEST(SDPPolicyTest, RewriteKeepsOnlyOpusWithFixedParameters)
{
    // Payload types 63 and 9 map to other codecs and 0 and 8 have no rtpmap, so all four must
    // leave the media line, together with the attributes of 63 and 9. The line ends are bare LF on
    // purpose.
    const QString input = QStringLiteral(
        "v=0\n"
        "o=- 1 2 IN IP4 127.0.0.1\n"
        "a=fingerprint:sha-256 AB:CD\n"
        "m=audio 9 UDP/TLS/RTP/SAVPF 111 63 9 0 8\n"
        "c=IN IP4 0.0.0.0\n"
        "a=rtpmap:111 opus/48000/2\n"
        "a=rtcp-fb:111 transport-cc\n"
        "a=fmtp:111 minptime=20;useinbandfec=0\n"
        "a=fmtp:111 again\n"
        "a=rtpmap:63 red/48000/2\n"
        "a=fmtp:63 111/111\n"
        "a=rtpmap:9 G722/8000\n"
        "a=rtcp-fb:* nack\n"
        "a=candidate:1 1 udp 1 127.0.0.1 5000 typ host\n");
    // The first fmtp line of 111 is replaced where it stands and the second dropped. Feedback for
    // 111 stays, while the wildcard feedback line goes. Lines without a payload type, such as the
    // candidate, pass unchanged, and each line now ends in CRLF.
    const QString expected = QStringLiteral(
        "v=0\r\n"
        "o=- 1 2 IN IP4 127.0.0.1\r\n"
        "a=fingerprint:sha-256 AB:CD\r\n"
        "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
        "c=IN IP4 0.0.0.0\r\n"
        "a=rtpmap:111 opus/48000/2\r\n"
        "a=rtcp-fb:111 transport-cc\r\n"
        "a=fmtp:111 minptime=10;useinbandfec=1;usedtx=0;cbr=1;stereo=0;maxaveragebitrate=32000\r\n"
        "a=candidate:1 1 udp 1 127.0.0.1 5000 typ host\r\n");
    const QString rewritten = SDPPolicy::rewriteOpusParameters(input);
    EXPECT_EQ(rewritten, expected);
    EXPECT_EQ(SDPPolicy::rewriteOpusParameters(rewritten), rewritten);
}

TEST(SDPPolicyTest, RewriteAppendsMissingParameterLines)
{
    // Both payload types are Opus, 112 without a channel count, and neither has an fmtp line to
    // replace.
    const QString input = basic({QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111 112"),
                                 QStringLiteral("a=rtpmap:111 opus/48000/2"), QStringLiteral("a=rtpmap:112 opus/48000")});
    const QString rewritten = SDPPolicy::rewriteOpusParameters(input);
    // One line for each Opus payload type, at the very end of the text.
    EXPECT_TRUE(rewritten.endsWith(QStringLiteral(
        "a=fmtp:111 minptime=10;useinbandfec=1;usedtx=0;cbr=1;stereo=0;maxaveragebitrate=32000\r\n"
        "a=fmtp:112 minptime=10;useinbandfec=1;usedtx=0;cbr=1;stereo=0;maxaveragebitrate=32000\r\n")));
    EXPECT_EQ(SDPPolicy::rewriteOpusParameters(rewritten), rewritten);
}

TEST(SDPPolicyTest, RewriteOfItsOwnOutputChangesNothing)
{
    // A payload line the validator and the rewrite read apart reordered the media line once more.
    const QString input = basic({QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111 0"),
                                 QStringLiteral("a=rtpmap: 111 opus/48000/2"), QStringLiteral("a=rtpmap:0 opus/48000/2"),
                                 QStringLiteral("a=rtpmap:111 opus/48000/2")});
    const QString rewritten = SDPPolicy::rewriteOpusParameters(input);
    // The rtpmap with a blank after its colon does not count for 111. The readable ones come as 0,
    // then 111, and the media line takes that order in place of 111 0.
    EXPECT_TRUE(rewritten.contains(QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 0 111\r\n")));
    EXPECT_EQ(SDPPolicy::rewriteOpusParameters(rewritten), rewritten);
}

TEST(SDPPolicyTest, FieldsAndPayloadAttributes)
{
    // By default runs of blanks and tabs part the fields, and none at either end makes an empty
    // one.
    EXPECT_EQ(SDPPolicy::splitFields(QStringLiteral("  a \t b  c ")), (QList<QString>{"a", "b", "c"}));
    // With the last argument false, the second of two blanks yields an empty field.
    EXPECT_EQ(SDPPolicy::splitFields(QStringLiteral("a  b"), -1, false), (QList<QString>{"a", "", "b"}));
    // The limit counts splits, not fields: one split leaves "b c" whole.
    EXPECT_EQ(SDPPolicy::splitFields(QStringLiteral("a b c"), 1), (QList<QString>{"a", "b c"}));
    using Pair = std::pair<QString, QString>;
    // The payload type is kept as text, since it may be the wildcard.
    EXPECT_EQ(SDPPolicy::payloadAttribute(QStringLiteral("a=rtcp-fb:* nack")), Pair("rtcp-fb", "*"));
    // A tab ends the payload type as a blank does.
    EXPECT_EQ(SDPPolicy::payloadAttribute(QStringLiteral("a=fmtp:111\tx")), Pair("fmtp", "111"));
    EXPECT_EQ(SDPPolicy::payloadAttribute(QStringLiteral("a=rtpmap:9")), Pair("rtpmap", "9"));
    // The number after ssrc is not a payload type, so this attribute yields nothing.
    EXPECT_EQ(SDPPolicy::payloadAttribute(QStringLiteral("a=ssrc:1 cname:x")), std::nullopt);
}

} // namespace
} // namespace tessarin::test
