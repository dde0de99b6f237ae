/*
 * Runs the media of one audio call from prepare() to close(). Offers and answers pass through
 * SDPPolicy, and applyRemote() turns the peer's text into a DTLS role, a pinned fingerprint, ICE
 * credentials and candidates. Captured frames are then encoded, protected and sent through ICE,
 * while arriving datagrams are sorted into DTLS, RTP and RTCP. Media flows only when ICE is
 * connected and DTLS is established, and these can happen in either order relative to the
 * signalling. close() can run inside a callback or during a wait, so many steps check m_closed
 * again.
 */
#include "Platform/CallMedia/WebRTCCallEngine.h"

#include "Platform/CallMedia/AudioDevice.h"
#include "Platform/CallMedia/CallEngineError.h"
#include "Platform/CallMedia/IceCandidateLine.h"
#include "Platform/CallMedia/MediaDescription.h"
#include "Platform/CallMedia/OpusCodec.h"
#include "Platform/CallMedia/RtcpPacket.h"
#include "Platform/CallMedia/RtpPacket.h"
#include "Platform/CallMedia/SDPPolicy.h"
#include "Platform/Logging/LogCategories.h"

#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QRandomGenerator>

namespace tessarin {

namespace {
constexpr qint64 gatheringWaitMs = 2000;
constexpr qint64 gatheringCheckMs = 50;
// Without a packet for this long the media counts as interrupted (libnice alone takes tens of s).
constexpr qint64 silenceMs = 3000;
constexpr qint64 reportIntervalMs = 1000;
// The answerer's ICE can connect, and its DTLS client speak, before its answer reaches us through
// the server or before our own side of ICE has a pair to reply on; a handshake datagram dropped
// or answered into nothing then costs a second until the peer sends it again.
constexpr qsizetype earlyDtlsLimit = 8;

// NTP time has whole seconds since 1900 in the upper 32 bits and a binary fraction in the lower
// 32. The constant is the distance from 1900 to 1970 in seconds; 500 ms becomes a fraction of
// 0x80000000.
quint64 ntpNow()
{
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const quint64 seconds = static_cast<quint64>(ms / 1000) + 2208988800ULL;
    const quint64 fraction = (static_cast<quint64>(ms % 1000) << 32) / 1000;
    return seconds << 32 | fraction;
}

// Takes the low 16 bits of the seconds and the high 16 bits of the fraction, so one unit is
// 1/65536 s. Report blocks use this form for the time of the last sender report.
quint32 middle(quint64 ntp)
{
    return static_cast<quint32>(ntp >> 16);
}
} // namespace

WebRTCCallEngine::WebRTCCallEngine() : WebRTCCallEngine(Options{}) {}

WebRTCCallEngine::WebRTCCallEngine(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    auto* random = QRandomGenerator::system();
    // Dropping two bits keeps the id below 2^62, so it also fits a signed 64-bit number.
    m_sessionId = random->generate64() >> 2;
    m_ssrc = random->generate();
    m_sequence = static_cast<quint16>(random->generate());
    m_timestamp = random->generate();
    m_ticker.setInterval(100);
    connect(&m_ticker, &QTimer::timeout, this, &WebRTCCallEngine::tick);
    m_statsTimer.setInterval(2000);
    m_statsTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_statsTimer, &QTimer::timeout, this, &WebRTCCallEngine::pollStats);
}

WebRTCCallEngine::~WebRTCCallEngine()
{
    // An engine never outlives its call's media: gone means closed.
    close();
}

void WebRTCCallEngine::checkUsable() const
{
    if (m_closed)
        throw CallEngineError(CallEngineError::Kind::closed);
    if (!m_prepared)
        throw CallEngineError(CallEngineError::Kind::notPrepared);
}

// Keeps the first usable STUN and the first usable TURN entry and skips the rest. Entries that
// can't be parsed are passed over without an error, so the result may hold no server at all.
IceTransport::ResolvedServers WebRTCCallEngine::resolve(const IceServerConfig& servers)
{
    IceTransport::ResolvedServers resolved;
    resolved.username = servers.username.value_or(QString());
    resolved.credential = servers.credential.value_or(QString());
    for (const QString& url : servers.urls) {
        QString scheme;
        QString host;
        quint16 port = 0;
        if (!IceTransport::parseServerUrl(url, &scheme, &host, &port))
            continue;
        QHostAddress address;
        // Servers are given as addresses; a name is not resolved on the main thread.
        if (!address.setAddress(host)) {
            qCWarning(log::call, "ICE 服务器不是 IP 地址，已忽略");
            continue;
        }
        if (scheme == QLatin1String("stun") && !resolved.stunHost) {
            resolved.stunHost = address;
            resolved.stunPort = port;
        } else if (scheme == QLatin1String("turn") && !resolved.turnHost) {
            resolved.turnHost = address;
            resolved.turnPort = port;
            // A TURN server also answers STUN requests, so it fills an empty STUN slot. An entry
            // that already fills the slot is kept: with TURN listed first, a later STUN address is
            // not used.
            if (!resolved.stunHost) {
                resolved.stunHost = address;
                resolved.stunPort = port;
            }
        }
    }
    return resolved;
}

// Builds everything in local variables and moves it into the members only after each part has
// started. A failure therefore releases the parts and leaves m_prepared false, so the call can be
// repeated. A second call after success does nothing, and a closed engine can't be prepared again.
QCoro::Task<void> WebRTCCallEngine::prepare(IceServerConfig iceServers)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // never throw before suspending
    if (m_closed)
        throw CallEngineError(CallEngineError::Kind::closed);
    if (m_prepared)
        co_return;
    auto codec = std::make_unique<OpusCodec>();
    auto dtls = std::make_unique<DtlsSrtpSession>();
    // 32 bytes is the length of the SHA-256 digest that the session description has to carry.
    if (!codec->isValid() || dtls->fingerprint().size() != 32)
        throw CallEngineError(CallEngineError::Kind::peerConnectionUnavailable);
    auto audio = std::make_unique<AudioDevice>(m_options.audioSource, m_options.audioSink);
    QString audioError;
    if (!audio->start(&audioError))
        throw CallEngineError(CallEngineError::Kind::mediaUnavailable, audioError);
    m_audioDevices = CallAudioDevices{audio->hasInput(), audio->hasOutput()};
    auto ice = std::make_unique<IceTransport>();
    // Candidates are passed on as they are found, so those that miss the wait in
    // localDescription() can still reach the peer. "0" and 0 name the one audio section.
    connect(ice.get(), &IceTransport::localCandidate, this, [this](const QString& line) {
        if (onLocalCandidate)
            onLocalCandidate(CallICECandidate{line, QStringLiteral("0"), 0});
    });
    connect(ice.get(), &IceTransport::stateChanged, this, &WebRTCCallEngine::onIceState);
    connect(ice.get(), &IceTransport::datagram, this, &WebRTCCallEngine::handleDatagram);
    if (!ice->start(resolve(iceServers), m_options.relayOnly, m_options.localAddresses))
        throw CallEngineError(CallEngineError::Kind::peerConnectionUnavailable);
    connect(audio.get(), &AudioDevice::captured, this, &WebRTCCallEngine::sendFrame);
    dtls->sendDatagram = [this](const QByteArray& datagram) { sendDatagram(datagram); };
    dtls->onEstablished = [this] {
        qCInfo(log::call, "DTLS 已建立 %s", qUtf8Printable(m_dtls->profileName()));
        updateMediaState();
    };
    dtls->onFailed = [this](const QString& why) { failMedia(why); };
    m_codec = std::move(codec);
    m_dtls = std::move(dtls);
    m_audio = std::move(audio);
    m_ice = std::move(ice);
    m_prepared = true;
    m_ticker.start();
}

// Waits up to 2 s for gathering to finish, then describes whatever candidates exist by then. An
// expired wait is no error; only an empty ICE user name is.
QCoro::Task<QString> WebRTCCallEngine::localDescription(QString setup)
{
    const qint64 deadline = m_clock.monotonicMs() + gatheringWaitMs;
    while (m_clock.monotonicMs() < deadline) {
        // close() may run during the sleep and resets m_ice, so the flag is tested before each use
        // of the pointer and once more after the loop.
        if (m_closed)
            throw CallEngineError(CallEngineError::Kind::closed);
        if (m_ice->gatheringDone() && !m_ice->localCandidates().isEmpty())
            break;
        co_await m_clock.sleep(gatheringCheckMs, m_waits);
    }
    if (m_closed)
        throw CallEngineError(CallEngineError::Kind::closed);
    MediaDescription description;
    description.iceUfrag = m_ice->localUfrag();
    description.icePwd = m_ice->localPassword();
    description.fingerprint = m_dtls->fingerprint();
    description.setup = setup;
    description.opusPayloadType = m_payloadType;
    description.ssrc = m_ssrc;
    description.candidates = m_ice->localCandidates();
    if (description.iceUfrag.isEmpty())
        throw CallEngineError(CallEngineError::Kind::missingLocalDescription);
    // The version rises with each description built while the session id stays the same.
    const QString text = description.toText(m_sessionId, ++m_version);
    // Our own text has to meet the same policy as the peer's, and the rewrite gives it the same
    // fixed Opus parameters.
    SDPPolicy::validate(text);
    co_return SDPPolicy::rewriteOpusParameters(text);
}

QCoro::Task<QString> WebRTCCallEngine::createOffer()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    checkUsable();
    // Without a role this is the first negotiation: we control ICE and leave the DTLS role to the
    // peer with "actpass". Later offers repeat the role already taken, since the DTLS session goes
    // on.
    if (!m_role) {
        m_offerer = true;
        m_ice->setControlling(true);
    }
    const QString setup = m_role ? (m_role == DtlsSrtpSession::Role::client ? QStringLiteral("active")
                                                                             : QStringLiteral("passive"))
                                 : QStringLiteral("actpass");
    const QString offer = co_await localDescription(setup);
    co_return offer;
}

// Shared by acceptOffer() and acceptAnswer(). The text is checked and the fingerprint compared
// before ICE credentials or candidates change, so a refused description leaves the running
// transport alone. The policy, the reader and the fingerprint check can each throw.
void WebRTCCallEngine::applyRemote(const QString& text, bool isOffer)
{
    // Only text that passed the policy reaches our reader.
    const MediaDescription remote = MediaDescription::parse(SDPPolicy::rewriteOpusParameters(text));
    if (!m_role) {
        if (isOffer) {
            m_ice->setControlling(false);
            // We take the opposite of the peer's role: "active" makes us the server. "actpass" and
            // "passive" make us the client, which acceptOffer() then announces as "active".
            m_role = remote.setup == QLatin1String("active") ? DtlsSrtpSession::Role::server
                                                              : DtlsSrtpSession::Role::client;
        } else {
            m_role = remote.setup == QLatin1String("active") ? DtlsSrtpSession::Role::server
                                                              : DtlsSrtpSession::Role::client;
        }
        // The first fingerprint is pinned for the whole call. Later descriptions may bring new ICE
        // credentials but must name the same certificate.
        m_remoteFingerprint = remote.fingerprint;
    } else if (remote.fingerprint != m_remoteFingerprint) {
        throw CallEngineError(CallEngineError::Kind::configurationRejected, QStringLiteral("对端证书在通话中改变"));
    }
    if (remote.iceUfrag != m_remoteUfrag) {
        // A new ICE generation: the peer restarted (or this is the first description).
        if (isOffer && !m_remoteUfrag.isEmpty())
            m_ice->restart();
        m_remoteUfrag = remote.iceUfrag;
        // The candidate limit counts per ICE generation, so a restart begins again at zero.
        m_remoteCandidates = 0;
        m_ice->setRemoteCredentials(remote.iceUfrag, remote.icePwd);
    }
    // Only a starting value: handleRtp() replaces it with the SSRC of the packets that arrive.
    m_remoteSsrc = remote.ssrc;
    QList<CallICECandidate> candidates;
    for (const QString& line : remote.candidates)
        candidates.append(CallICECandidate{line, QStringLiteral("0"), 0});
    // QCoro starts a task at once and this one has no co_await, so the candidates are handled
    // before the next line even though the task is not awaited.
    addRemoteCandidates(candidates);
    // The server waits for the client's first message, so it can start before ICE has connected.
    // The client speaks first and is started from onIceState() or acceptAnswer().
    if (m_role == DtlsSrtpSession::Role::server)
        startDtls();
}

QCoro::Task<QString> WebRTCCallEngine::acceptOffer(QString offer)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    checkUsable();
    applyRemote(offer, true);
    const QString setup = m_role == DtlsSrtpSession::Role::client ? QStringLiteral("active") : QStringLiteral("passive");
    const QString answer = co_await localDescription(setup);
    co_return answer;
}

QCoro::Task<void> WebRTCCallEngine::acceptAnswer(QString answer)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    checkUsable();
    applyRemote(answer, false);
    // ICE may have connected before the answer gave us a role. onIceState() could not start DTLS
    // then, so it is done here; startDtls() ignores the call if DTLS already runs.
    if (m_iceConnected)
        startDtls();
}

// A bad candidate is logged and skipped, so it doesn't cost the others. Before prepare() or after
// close() the list is dropped without an error.
QCoro::Task<void> WebRTCCallEngine::addRemoteCandidates(QList<CallICECandidate> candidates)
{
    for (const CallICECandidate& candidate : candidates) {
        if (m_closed || !m_prepared)
            co_return;
        bool accepted = m_remoteCandidates < remoteCandidateLimit;
        if (accepted) {
            // The parsed value is not kept: parsing serves only to turn a malformed line into a
            // refusal before ICE sees it.
            try {
                IceCandidateLine::parse(candidate.c);
            } catch (const std::exception&) {
                accepted = false;
            }
        }
        if (accepted)
            accepted = m_ice->addRemoteCandidate(candidate.c);
        if (!accepted) {
            qCCritical(log::call, "添加远端候选失败");
            continue;
        }
        // Only accepted candidates count towards the limit.
        ++m_remoteCandidates;
    }
    co_return;
}

// The restart comes first because localDescription() reads the user name, password and candidates
// from m_ice.
QCoro::Task<QString> WebRTCCallEngine::createRestartOffer()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    checkUsable();
    m_ice->restart();
    const QString offer = co_await createOffer();
    co_return offer;
}

void WebRTCCallEngine::updateIceServers(const IceServerConfig& iceServers)
{
    checkUsable();
    m_ice->setRelay(resolve(iceServers));
}

void WebRTCCallEngine::setMuted(bool muted)
{
    m_muted = muted;
}

// Can be called repeatedly and from within callbacks. The flag is set first, so a nested call
// returns at once and handlers that still fire see a closed engine. Waits and timers stop before
// the objects they use are destroyed.
void WebRTCCallEngine::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_waits->cancel();
    m_ticker.stop();
    m_statsTimer.stop();
    if (m_audio)
        m_audio->stop();
    m_ice.reset();
    m_dtls.reset();
    m_audio.reset();
    m_earlyDtls.clear();
    clearCallbacks();
}

// May be called whenever one of its conditions changes: it does nothing until both role and
// fingerprint are known, and nothing once DTLS has started.
void WebRTCCallEngine::startDtls()
{
    if (!m_dtls || m_dtls->isStarted() || !m_role || m_remoteFingerprint.isEmpty())
        return;
    m_dtls->start(*m_role, m_remoteFingerprint);
    handleEarlyDtls();
}

// Replays handshake datagrams that came too early. Both DTLS and ICE have to be ready, so it is
// called when either becomes so, and the later of the two empties the queue.
void WebRTCCallEngine::handleEarlyDtls()
{
    if (!m_dtls || !m_dtls->isStarted() || !m_iceConnected)
        return;
    // The queue is emptied before the first datagram is handled, so a nested call can't replay the
    // same ones.
    const QList<QByteArray> early = std::exchange(m_earlyDtls, {});
    for (const QByteArray& datagram : early) {
        // A datagram can make the handshake fail, which leads through failMedia() to close() and
        // resets m_dtls in the middle of the loop.
        if (m_closed || !m_dtls)
            return;
        m_dtls->handleDatagram(datagram);
    }
}

void WebRTCCallEngine::onIceState(IceTransport::State state)
{
    if (m_closed)
        return;
    switch (state) {
    case IceTransport::State::connected:
        m_iceConnected = true;
        if (m_role == DtlsSrtpSession::Role::client)
            startDtls();
        handleEarlyDtls();
        updateMediaState();
        break;
    // A failed ICE state is reported without closing the engine, so a restart offer can still
    // bring the call back.
    case IceTransport::State::failed:
        m_iceConnected = false;
        report(CallMediaState::failed);
        break;
    case IceTransport::State::connecting:
        // Reported only as the very first state; a restart during the call does not send the
        // listener back to connecting.
        if (!m_reported)
            report(CallMediaState::connecting);
        break;
    case IceTransport::State::gathering:
    // An ICE disconnect is left to the silence check in updateMediaState(), which judges by the
    // packets that arrive.
    case IceTransport::State::disconnected:
        break;
    }
}

// Decides between connected and disconnected once ICE and DTLS are both up. It runs on each tick,
// and also from handleRtp() so that a returning peer is noticed without waiting for the next tick.
void WebRTCCallEngine::updateMediaState()
{
    if (m_closed || !m_iceConnected || !m_dtls || !m_dtls->isEstablished())
        return;
    const qint64 now = m_clock.monotonicMs();
    if (m_reported != CallMediaState::connected) {
        // After an interruption a fresh packet is needed; without this test the state would flip
        // back to connected on the next tick.
        if (m_reported == CallMediaState::disconnected && now - m_lastReceiveMs > silenceMs)
            return;
        // The first connection is reported before any audio has come, so the silence time starts
        // now and the peer has 3 s to send its first packet.
        if (m_lastReceiveMs == 0)
            m_lastReceiveMs = now;
        report(CallMediaState::connected);
    } else if (now - m_lastReceiveMs > silenceMs) {
        report(CallMediaState::disconnected);
    }
}

void WebRTCCallEngine::report(CallMediaState state)
{
    if (m_reported == state)
        return;
    m_reported = state;
    qCInfo(log::call, "媒体状态 %s", qUtf8Printable(callMediaStateName(state)));
    if (onStateChange)
        onStateChange(state);
    // The first sample is taken at once instead of after 2 s. pollStats() may close the engine, so
    // the flag is read again before the timer starts.
    if (state == CallMediaState::connected && !m_statsTimer.isActive() && !m_closed) {
        pollStats();
        if (!m_closed)
            m_statsTimer.start();
    }
}

void WebRTCCallEngine::failMedia(const QString& why)
{
    qCCritical(log::call, "通话媒体失败: %s", qUtf8Printable(why));
    // A copy is called, so the handler stays alive even if it calls close(), which goes on to
    // clearCallbacks().
    if (auto failure = onFailure)
        failure();
    close();
}

void WebRTCCallEngine::sendDatagram(const QByteArray& datagram)
{
    if (!m_ice)
        return;
    if (onSentDatagramForTests)
        onSentDatagramForTests(datagram);
    m_ice->send(datagram);
}

// Sorts datagrams by their first byte. DTLS that comes before both sides are ready is queued up to
// the limit and dropped beyond it.
void WebRTCCallEngine::handleDatagram(const QByteArray& datagram)
{
    if (m_closed || !m_dtls || datagram.isEmpty())
        return;
    const auto first = static_cast<uchar>(datagram[0]);
    if (DtlsSrtpSession::isDtls(datagram)) {
        if (m_dtls->isStarted() && m_iceConnected)
            m_dtls->handleDatagram(datagram);
        else if (m_earlyDtls.size() < earlyDtlsLimit)
            m_earlyDtls.append(datagram);
        return;
    }
    // Version 2 sits in the top two bits, so RTP and RTCP begin with 128 to 191. They are dropped
    // until DTLS has supplied the keys.
    if (first < 128 || first > 191 || !m_dtls->isEstablished())
        return;
    if (RtpPacket::looksLikeRtcp(datagram))
        handleRtcp(datagram);
    else
        handleRtp(datagram);
}

void WebRTCCallEngine::handleRtp(const QByteArray& datagram)
{
    const std::optional<QByteArray> plain = m_dtls->unprotectRtp(datagram);
    if (!plain) {
        ++m_droppedPackets;
        return;
    }
    RtpPacket packet;
    try {
        packet = RtpPacket::parse(*plain);
    } catch (const std::exception&) {
        ++m_droppedPackets;
        return;
    }
    // Packets of another payload type are ignored: they change neither the counters nor the
    // silence time.
    if (packet.payloadType != m_payloadType)
        return;
    m_remoteSsrc = packet.ssrc;
    ++m_packetsReceived;
    // Sequence numbers wrap; keep an extended counter from the first packet.
    if (!m_firstSequence) {
        m_firstSequence = packet.sequence;
        m_highestSequence = packet.sequence;
    } else {
        // Puts the 16-bit number into the cycle nearest to the highest one so far. After 65535,
        // number 0 gives 0, which is more than 32768 behind, so 65536 is added. A late 65535 after
        // 65536 first gives 131071 and is brought back to 65535.
        const qint64 base = m_highestSequence & ~0xFFFFLL;
        qint64 extended = base | packet.sequence;
        if (extended < m_highestSequence - 0x8000)
            extended += 0x10000;
        else if (extended > m_highestSequence + 0x8000)
            extended -= 0x10000;
        // A late packet doesn't lower the maximum, though it was already counted as received.
        m_highestSequence = std::max(m_highestSequence, extended);
    }
    m_lastReceiveMs = m_clock.monotonicMs();
    if (m_reported != CallMediaState::connected)
        updateMediaState();
    const QByteArray pcm = m_codec->decode(packet.payload);
    if (pcm.isEmpty())
        return;
    if (m_audio)
        m_audio->play(pcm);
    if (onDecodedAudioForTests)
        onDecodedAudioForTests(pcm);
}

void WebRTCCallEngine::handleRtcp(const QByteArray& datagram)
{
    const std::optional<QByteArray> plain = m_dtls->unprotectRtcp(datagram);
    if (!plain) {
        ++m_droppedPackets;
        return;
    }
    QList<RtcpReport> reports;
    try {
        reports = parseRtcp(*plain);
    } catch (const std::exception&) {
        return;
    }
    const quint32 now = middle(ntpNow());
    for (const RtcpReport& report : reports) {
        if (report.isSenderReport) {
            // Kept for our next report, which returns this value and the time since it came so
            // that the peer can work out its own round trip.
            m_lastSenderReport = middle(report.ntpTime);
            m_lastSenderReportAtMs = m_clock.monotonicMs();
        }
        for (const RtcpReportBlock& block : report.blocks) {
            // Only blocks about our own stream count, and 0 means that the peer has had no sender
            // report from us yet.
            if (block.ssrc != m_ssrc || block.lastSenderReport == 0)
                continue;
            // Round trip is the time now, less when our report was sent, less how long the peer
            // held it: 6554 units are about 0.1 s. A negative result, as when the 32-bit time
            // wraps, leaves the old value in place.
            const qint64 units = static_cast<qint64>(now) - block.lastSenderReport - block.delaySinceLastSenderReport;
            if (units >= 0)
                m_roundTrip = static_cast<double>(units) / 65536.0;
        }
    }
}

void WebRTCCallEngine::sendFrame(const QByteArray& frame)
{
    if (m_closed || !m_iceConnected || !m_dtls || !m_dtls->isEstablished())
        return;
    // Muted sends silence, so the peer keeps receiving and its watchdog stays quiet.
    const QByteArray pcm = m_muted ? QByteArray(frame.size(), '\0') : frame;
    RtpPacket packet;
    packet.payloadType = static_cast<quint8>(m_payloadType);
    // Number and timestamp move on before encoding, so a frame that fails looks to the peer like
    // one lost packet and the timing of later frames stays right.
    packet.sequence = m_sequence++;
    packet.timestamp = m_timestamp;
    m_timestamp += AudioDevice::frameSamples;
    packet.ssrc = m_ssrc;
    packet.payload = m_codec->encode(pcm);
    if (packet.payload.isEmpty())
        return;
    const std::optional<QByteArray> protectedPacket = m_dtls->protectRtp(packet.serialize());
    if (!protectedPacket)
        return;
    ++m_packetsSent;
    // Counts payload bytes alone, without RTP header or SRTP tag, as the octet count of a sender
    // report requires.
    m_octetsSent += packet.payload.size();
    sendDatagram(*protectedPacket);
}

void WebRTCCallEngine::tick()
{
    if (m_closed || !m_dtls)
        return;
    m_dtls->handleTimeout();
    updateMediaState();
    const qint64 now = m_clock.monotonicMs();
    if (m_dtls->isEstablished() && m_iceConnected && now - m_lastRtcpMs >= reportIntervalMs) {
        m_lastRtcpMs = now;
        sendReport();
    }
}

void WebRTCCallEngine::sendReport()
{
    RtcpReport report;
    report.isSenderReport = true;
    report.senderSsrc = m_ssrc;
    report.ntpTime = ntpNow();
    report.rtpTime = m_timestamp;
    report.packetCount = static_cast<quint32>(m_packetsSent);
    report.octetCount = static_cast<quint32>(m_octetsSent);
    if (m_firstSequence) {
        RtcpReportBlock block;
        block.ssrc = m_remoteSsrc;
        // The numbers are inclusive: from 100 to 109 makes 10 expected, and with 8 received 2 are
        // lost. Duplicates can push the received count above the expected one, so the result is
        // held at 0.
        const qint64 expected = m_highestSequence - *m_firstSequence + 1;
        block.cumulativeLost = static_cast<qint32>(std::max<qint64>(0, expected - m_packetsReceived));
        block.highestSequence = static_cast<quint32>(m_highestSequence);
        block.lastSenderReport = m_lastSenderReport;
        // Without a sender report from the peer both fields stay 0. Otherwise milliseconds become
        // units of 1/65536 s: 500 ms gives 32768.
        if (m_lastSenderReport != 0)
            block.delaySinceLastSenderReport =
                static_cast<quint32>((m_clock.monotonicMs() - m_lastSenderReportAtMs) * 65536 / 1000);
        report.blocks.append(block);
    }
    if (const std::optional<QByteArray> protectedReport = m_dtls->protectRtcp(report.serialize()))
        sendDatagram(*protectedReport);
}

// Builds a snapshot in the shape of WebRTC statistics, which pollStats() hands to mediaStats().
// Entries refer to each other by id: the transport names "pair", and the pair names "local" and
// "remote". The pair and its candidates are present only once ICE has selected one, and the cipher
// only once DTLS is established.
CallStatsReport WebRTCCallEngine::statsReport() const
{
    using Statistic = CallStatsReport::Statistic;
    CallStatsReport report;
    QVariantMap transport{{QStringLiteral("selectedCandidatePairId"), QStringLiteral("pair")}};
    if (m_dtls && m_dtls->isEstablished())
        transport.insert(QStringLiteral("srtpCipher"), m_dtls->profileName());
    report.statistics.append(Statistic{QStringLiteral("transport"), QStringLiteral("transport"), transport});
    const auto [localType, remoteType] = m_ice ? m_ice->selectedPairTypes() : std::pair<QString, QString>{};
    if (!localType.isEmpty()) {
        QVariantMap pair{{QStringLiteral("selected"), true},
                         {QStringLiteral("localCandidateId"), QStringLiteral("local")},
                         {QStringLiteral("remoteCandidateId"), QStringLiteral("remote")}};
        if (m_roundTrip)
            pair.insert(QStringLiteral("currentRoundTripTime"), *m_roundTrip);
        report.statistics.append(Statistic{QStringLiteral("pair"), QStringLiteral("candidate-pair"), pair});
        report.statistics.append(Statistic{QStringLiteral("local"), QStringLiteral("local-candidate"),
                                           {{QStringLiteral("candidateType"), localType}}});
        report.statistics.append(Statistic{QStringLiteral("remote"), QStringLiteral("remote-candidate"),
                                           {{QStringLiteral("candidateType"), remoteType}}});
    }
    const qint64 expected = m_firstSequence ? m_highestSequence - *m_firstSequence + 1 : 0;
    report.statistics.append(Statistic{QStringLiteral("in"), QStringLiteral("inbound-rtp"),
                                       {{QStringLiteral("kind"), QStringLiteral("audio")},
                                        {QStringLiteral("packetsReceived"), m_packetsReceived},
                                        {QStringLiteral("packetsLost"), std::max<qint64>(0, expected - m_packetsReceived)}}});
    report.statistics.append(Statistic{QStringLiteral("out"), QStringLiteral("outbound-rtp"),
                                       {{QStringLiteral("kind"), QStringLiteral("audio")},
                                        {QStringLiteral("packetsSent"), m_packetsSent}}});
    return report;
}

// Takes a sample on the first connection and then every 2 s. If the suite check rejects it, the
// failure handler runs and the engine closes without passing the sample to onStats.
void WebRTCCallEngine::pollStats()
{
    if (m_closed)
        return;
    const CallMediaStats sample = mediaStats(statsReport());
    if (m_suiteCheck.check(sample) == SrtpSuiteCheck::Verdict::reject) {
        if (auto failure = onFailure)
            failure();
        close();
        return;
    }
    if (onStats)
        onStats(sample);
}

} // namespace tessarin
