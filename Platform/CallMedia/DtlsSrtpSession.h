#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tessarin {

// DTLS-SRTP for one call: a fresh self-signed certificate, a DTLS handshake over the ICE path
// offering only the AES-GCM SRTP profiles, the peer's certificate checked against the fingerprint
// its description announced, then SRTP with libsrtp2 for RTP and RTCP.
class DtlsSrtpSession {
public:
    enum class Role { client, server };

    DtlsSrtpSession();
    ~DtlsSrtpSession();
    DtlsSrtpSession(const DtlsSrtpSession&) = delete;
    DtlsSrtpSession& operator=(const DtlsSrtpSession&) = delete;

    // SHA-256 of our certificate.
    QByteArray fingerprint() const;

    std::function<void(const QByteArray&)> sendDatagram;
    std::function<void()> onEstablished;
    std::function<void(const QString&)> onFailed;

    void start(Role role, const QByteArray& peerFingerprint);
    bool isStarted() const;
    bool isEstablished() const { return m_established; }
    // The negotiated profile's name, e.g. "SRTP_AEAD_AES_128_GCM".
    QString profileName() const { return m_profileName; }

    void handleDatagram(const QByteArray& datagram);
    // Retransmits a lost handshake flight; call a few times a second until established.
    void handleTimeout();

    std::optional<QByteArray> protectRtp(const QByteArray& packet);
    std::optional<QByteArray> protectRtcp(const QByteArray& packet);
    // Absent for a packet that fails authentication or replays: it is dropped.
    std::optional<QByteArray> unprotectRtp(const QByteArray& packet);
    std::optional<QByteArray> unprotectRtcp(const QByteArray& packet);

    static bool isDtls(const QByteArray& datagram);

    // Test-only: this process offers only the AES-CM profile, to show that such a peer is refused.
    static void offerOnlyAesCmForTests(bool only);

private:
    void flush();
    void finishHandshake();
    void fail(const QString& why);

    struct Native;
    std::unique_ptr<Native> m_native;
    QByteArray m_peerFingerprint;
    bool m_established = false;
    bool m_failed = false;
    QString m_profileName;
};

} // namespace tessarin
