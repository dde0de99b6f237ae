#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <exception>
#include <optional>
#include <utility>

namespace tessarin {

// Why a session description is refused. Carries no user-visible text.
class SDPPolicyViolation : public std::exception {
public:
    enum class Kind { unexpectedMedia, missingFingerprint, sdesCrypto, noAudio, noOpus, tooLarge };

    explicit SDPPolicyViolation(Kind kind, QString media = {});

    Kind kind() const { return m_kind; }
    // The media name of an unexpectedMedia violation.
    const QString& media() const { return m_media; }
    const char* what() const noexcept override;
    bool operator==(const SDPPolicyViolation& other) const
    {
        return m_kind == other.m_kind && (m_kind != Kind::unexpectedMedia || m_media == other.m_media);
    }

private:
    Kind m_kind;
    QString m_media;
};

struct ValidatedSDP {
    QList<QString> lines;
    qsizetype audioLineIndex = 0;
    QList<QString> opusPayloadTypes;
};

// The one kind of description a call accepts: one audio section with Opus at 48 kHz, a SHA-256
// DTLS fingerprint, no SDES keys, at most 64 KiB. The rewrite keeps only Opus with one fixed
// set of parameters.
namespace SDPPolicy {

inline constexpr qsizetype maximumBytes = 65536;
inline constexpr auto opusParameters = "minptime=10;useinbandfec=1;usedtx=0;cbr=1;stereo=0;maxaveragebitrate=32000";

ValidatedSDP validate(const QString& sdp);
QString rewriteOpusParameters(const QString& sdp);

// Cuts at spaces and tabs, at most maxSplits times (negative: no limit).
QList<QString> splitFields(QStringView line, qsizetype maxSplits = -1, bool omitEmpty = true);
// ("rtpmap" | "fmtp" | "rtcp-fb", payload type) of a payload attribute line.
std::optional<std::pair<QString, QString>> payloadAttribute(QStringView line);

} // namespace SDPPolicy

} // namespace tessarin
