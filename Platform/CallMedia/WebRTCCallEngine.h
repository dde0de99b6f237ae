#pragma once

#include "Platform/CallMedia/CallClock.h"
#include "Platform/CallMedia/CallMediaEngine.h"
#include "Platform/CallMedia/CallStatsReport.h"
#include "Platform/CallMedia/DtlsSrtpSession.h"
#include "Platform/CallMedia/IceTransport.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>

namespace tessarin {

class AudioDevice;
class OpusCodec;

// The call media engine: ICE over libnice, DTLS-SRTP restricted to AES-GCM with the peer's
// certificate checked against its description, Opus in RTP with RTCP multiplexed, audio through
// GStreamer. Every description it hands out or applies passes the session-description policy.
class WebRTCCallEngine final : public QObject, public CallMediaEngine {
    Q_OBJECT
public:
    struct Options {
        QString audioSource = QStringLiteral("autoaudiosrc");
        QString audioSink = QStringLiteral("autoaudiosink");
        // Gather on these addresses only (tests pin 127.0.0.1); all interfaces when empty.
        QList<QHostAddress> localAddresses;
        // Test-only policy: offer relay candidates only.
        bool relayOnly = false;
    };

    // Remote candidates one ICE generation may hand to the agent.
    static constexpr int remoteCandidateLimit = 64;

    WebRTCCallEngine();
    explicit WebRTCCallEngine(Options options, QObject* parent = nullptr);
    ~WebRTCCallEngine() override;

    QCoro::Task<void> prepare(IceServerConfig iceServers) override;
    QCoro::Task<QString> createOffer() override;
    QCoro::Task<QString> acceptOffer(QString offer) override;
    QCoro::Task<void> acceptAnswer(QString answer) override;
    QCoro::Task<void> addRemoteCandidates(QList<CallICECandidate> candidates) override;
    QCoro::Task<QString> createRestartOffer() override;
    CallAudioDevices audioDevices() const override { return m_audioDevices; }
    void updateIceServers(const IceServerConfig& iceServers) override;
    void setMuted(bool muted) override;
    void close() override;

    bool isClosed() const { return m_closed; }
    // The statistics report as the poll reads it.
    CallStatsReport statsReport() const;

    // Test observers and switches.
    std::function<void(const QByteArray&)> onDecodedAudioForTests;
    void receiveDatagramForTests(const QByteArray& datagram) { handleDatagram(datagram); }
    std::function<void(const QByteArray&)> onSentDatagramForTests;
    qint64 droppedPacketsForTests() const { return m_droppedPackets; }

private:
    void checkUsable() const;
    QCoro::Task<QString> localDescription(QString setup);
    void applyRemote(const QString& text, bool isOffer);
    void startDtls();
    void handleEarlyDtls();
    void onIceState(IceTransport::State state);
    void handleDatagram(const QByteArray& datagram);
    void handleRtp(const QByteArray& datagram);
    void handleRtcp(const QByteArray& datagram);
    void sendFrame(const QByteArray& frame);
    void sendDatagram(const QByteArray& datagram);
    void tick();
    void sendReport();
    void updateMediaState();
    void report(CallMediaState state);
    void pollStats();
    void failMedia(const QString& why);
    static IceTransport::ResolvedServers resolve(const IceServerConfig& servers);

    Options m_options;
    std::unique_ptr<IceTransport> m_ice;
    std::unique_ptr<DtlsSrtpSession> m_dtls;
    std::unique_ptr<OpusCodec> m_codec;
    std::unique_ptr<AudioDevice> m_audio;
    SystemCallClock m_clock;
    CallCancelToken m_waits = newCancelToken();
    QTimer m_ticker;
    QTimer m_statsTimer;

    bool m_prepared = false;
    bool m_closed = false;
    bool m_muted = false;
    bool m_iceConnected = false;
    bool m_offerer = false;
    std::optional<DtlsSrtpSession::Role> m_role;
    QByteArray m_remoteFingerprint;
    QString m_remoteUfrag;
    int m_remoteCandidates = 0;
    std::optional<CallMediaState> m_reported;
    SrtpSuiteCheck m_suiteCheck;
    CallAudioDevices m_audioDevices;
    // The peer's first handshake datagrams when they come before its description does.
    QList<QByteArray> m_earlyDtls;

    quint64 m_sessionId = 0;
    quint64 m_version = 0;
    quint32 m_ssrc = 0;
    quint16 m_sequence = 0;
    quint32 m_timestamp = 0;
    int m_payloadType = 111;

    qint64 m_packetsSent = 0;
    qint64 m_octetsSent = 0;
    qint64 m_packetsReceived = 0;
    qint64 m_droppedPackets = 0;
    std::optional<qint64> m_firstSequence;
    qint64 m_highestSequence = 0;
    quint32 m_remoteSsrc = 0;
    qint64 m_lastReceiveMs = 0;
    quint32 m_lastSenderReport = 0;
    qint64 m_lastSenderReportAtMs = 0;
    qint64 m_lastRtcpMs = 0;
    std::optional<double> m_roundTrip;
};

} // namespace tessarin
