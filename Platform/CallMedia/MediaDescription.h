#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace tessarin {

// Our session description: one audio section with Opus, ICE credentials, the DTLS fingerprint and
// role, RTCP multiplexed, and the candidates gathered so far.
struct MediaDescription {
    QString iceUfrag;
    QString icePwd;
    QByteArray fingerprint; // SHA-256 of the DTLS certificate, 32 bytes
    QString setup;          // "actpass", "active" or "passive"
    int opusPayloadType = 111;
    quint32 ssrc = 0;
    QList<QString> candidates; // "candidate:..." values

    QString toText(quint64 sessionId, quint64 version) const;
    // Reads a description that already passed the session-description policy. Throws
    // CallMediaError when a part we need is missing or malformed.
    static MediaDescription parse(const QString& policyCheckedText);

    static QString fingerprintText(const QByteArray& digest);
};

} // namespace tessarin
