// Call media costs: set-up time of two engines on 127.0.0.1 (offer to first decoded frame), and the
// per-packet cost of encode, protect, unprotect and decode beside raw Opus and raw SRTP.
// Goals: set-up under 1 s on loopback; the whole per-packet path under 0.5 ms per 20-ms frame.
#include "Platform/CallMedia/DtlsSrtpSession.h"
#include "Platform/CallMedia/OpusCodec.h"
#include "Platform/CallMedia/RtpPacket.h"
#include "Platform/CallMedia/WebRTCCallEngine.h"
#include "Platform/Crypto/CryptoLibraryLifetime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <opus/opus.h>
#include <srtp2/srtp.h>

#include <cmath>
#include <cstdio>
#include <deque>

using namespace tessarin;

namespace {

// Shared by all timed loops, and the divisor in microsecondsPerFrame: 3000 frames of 20 ms are one
// minute of audio.
constexpr int frames = 3000;

// The phase comes from the sample's place in the whole tone, not in the frame: frame 1 starts at
// sample 960, where frame 0 stopped, so the encoder sees one unbroken sine and no jump at the
// frame borders.
QByteArray toneFrame(int index)
{
    // 20 ms at 48 kHz is 960 mono samples of two bytes, 1920 bytes in all.
    QByteArray frame(960 * 2, '\0');
    auto* samples = reinterpret_cast<qint16*>(frame.data());
    for (int i = 0; i < 960; ++i)
        samples[i] = static_cast<qint16>(8000 * std::sin(2 * M_PI * 440 * (index * 960 + i) / 48000.0));
    return frame;
}

// Times the whole loop once rather than each step, so the clock's own cost is spread over all
// frames; whatever the lambda does besides the measured call counts too. A loop of 30,000,000 ns
// gives 30,000 µs, or 10 µs per frame.
template <typename Step>
double microsecondsPerFrame(Step step)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < frames; ++i)
        step(i);
    return static_cast<double>(timer.nsecsElapsed()) / 1000.0 / frames;
}

// Two sessions shake hands in memory.
bool handshake(DtlsSrtpSession& client, DtlsSrtpSession& server)
{
    // Datagrams are queued, not handed over inside sendDatagram, so a session is never entered
    // again while it is still sending.
    std::deque<std::pair<DtlsSrtpSession*, QByteArray>> wire;
    client.sendDatagram = [&](const QByteArray& d) { wire.emplace_back(&server, d); };
    server.sendDatagram = [&](const QByteArray& d) { wire.emplace_back(&client, d); };
    // Each side is given the other's fingerprint, and both are started before the loop delivers
    // anything.
    server.start(DtlsSrtpSession::Role::server, client.fingerprint());
    client.start(DtlsSrtpSession::Role::client, server.fingerprint());
    // An empty queue ends the exchange; the limit of 1000 datagrams ends one that would never
    // settle.
    for (int round = 0; round < 1000 && !wire.empty(); ++round) {
        // The pair is copied out, because pop_front destroys the queue's element and
        // handleDatagram may append new ones.
        auto [to, datagram] = wire.front();
        wire.pop_front();
        to->handleDatagram(datagram);
    }
    return client.isEstablished() && server.isEstablished();
}

// Gives -1 if the callee has decoded nothing after 10 seconds. Only the caller-to-callee direction
// is watched.
double setupMilliseconds()
{
    WebRTCCallEngine::Options options;
    options.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine freq=440");
    options.audioSink = QStringLiteral("fakesink sync=false");
    options.localAddresses = {QHostAddress(QHostAddress::LocalHost)};
    WebRTCCallEngine caller(options);
    WebRTCCallEngine callee(options);
    bool decoded = false;
    callee.onDecodedAudioForTests = [&](const QByteArray&) { decoded = true; };
    const auto drive = [](QCoro::Task<QString> task) {
        QString result;
        QEventLoop loop;
        // The task, result and loop are passed as parameters, not captured: a coroutine keeps its
        // parameters in its own frame, while this temporary lambda's captures would be gone at the
        // first suspension.
        [](QCoro::Task<QString> inner, QString* out, QEventLoop* waiting) -> QCoro::Task<void> {
            *out = co_await std::move(inner);
            waiting->quit();
        }(std::move(task), &result, &loop);
        loop.exec();
        return result;
    };
    // Wraps prepare() in a task with a string result, the one kind that drive takes.
    const auto prepare = [](WebRTCCallEngine& engine) -> QCoro::Task<QString> {
        co_await engine.prepare(IceServerConfig());
        co_return QString();
    };
    drive(prepare(caller));
    drive(prepare(callee));
    // Both engines are prepared by now, so their preparation is not in the figure.
    QElapsedTimer timer;
    timer.start();
    const QString offer = drive(caller.createOffer());
    const QString answer = drive(callee.acceptOffer(offer));
    drive([](WebRTCCallEngine& engine, QString text) -> QCoro::Task<QString> {
        co_await engine.acceptAnswer(text);
        co_return QString();
    }(caller, answer));
    // Waits in short event loops so that Qt work goes on; the polling can add about a millisecond
    // to the result.
    while (!decoded && timer.elapsed() < 10000) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return decoded ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : -1;
}

} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    QCoreApplication app(argc, argv);
    std::printf("set-up, offer to first decoded frame: %.1f ms (goal < 1000)\n", setupMilliseconds());

    OpusCodec codec;
    DtlsSrtpSession client;
    DtlsSrtpSession server;
    if (!handshake(client, server)) {
        std::printf("DTLS handshake in memory failed\n");
        return 1;
    }
    // The tone is made beforehand to keep the sine's cost out of the encode figures.
    QList<QByteArray> pcm;
    for (int i = 0; i < frames; ++i)
        pcm.append(toneFrame(i));
    QList<QByteArray> encoded(frames);
    QList<QByteArray> sent(frames);
    // The stages must run in this order: each one reads the array that the stage before it filled.
    const double encode = microsecondsPerFrame([&](int i) { encoded[i] = codec.encode(pcm[i]); });
    const double protect = microsecondsPerFrame([&](int i) {
        RtpPacket packet;
        packet.payloadType = 111;
        packet.sequence = static_cast<quint16>(i);
        // RTP time for Opus counts 48 kHz samples, so frame 2 is stamped 1920.
        packet.timestamp = static_cast<quint32>(i * 960);
        packet.ssrc = 0x1234;
        packet.payload = encoded[i];
        sent[i] = client.protectRtp(packet.serialize()).value_or(QByteArray());
    });
    QList<QByteArray> received(frames);
    const double unprotect = microsecondsPerFrame([&](int i) {
        received[i] = RtpPacket::parse(server.unprotectRtp(sent[i]).value_or(sent[i])).payload;
    });
    const double decode = microsecondsPerFrame([&](int i) { codec.decode(received[i]); });

    int error = 0;
    OpusEncoder* rawEncoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_VOIP, &error);
    OpusDecoder* rawDecoder = opus_decoder_create(48000, 1, &error);
    // With variable bitrate off, 32,000 bit/s comes to 80 bytes per 20-ms frame.
    opus_encoder_ctl(rawEncoder, OPUS_SET_BITRATE(32000));
    opus_encoder_ctl(rawEncoder, OPUS_SET_VBR(0));
    unsigned char packet[1500];
    opus_int16 out[960];
    long long sink = 0; // keeps the raw calls from being optimised away
    const double rawEncode = microsecondsPerFrame([&](int i) {
        sink += opus_encode(rawEncoder, reinterpret_cast<const opus_int16*>(pcm[i].constData()), 960, packet, sizeof packet);
    });
    const double rawDecode = microsecondsPerFrame([&](int i) {
        sink += opus_decode(rawDecoder, reinterpret_cast<const unsigned char*>(encoded[i].constData()),
                            static_cast<opus_int32>(encoded[i].size()), out, 960, 0);
    });
    opus_encoder_destroy(rawEncoder);
    opus_decoder_destroy(rawDecoder);

    // Zeroing also leaves policy.next null, which ends the list of policies that srtp_create
    // walks.
    srtp_policy_t policy{};
    srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy.rtp);
    srtp_crypto_policy_set_aes_gcm_128_16_auth(&policy.rtcp);
    // AES-128-GCM takes a 16-byte key and a 12-byte salt, hence 28 bytes. Nothing here decrypts
    // this sender's packets, so the values are arbitrary.
    unsigned char key[28] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28};
    policy.key = key;
    policy.ssrc.type = ssrc_any_outbound;
    policy.window_size = 1024;
    srtp_t rawSender = nullptr;
    srtp_create(&rawSender, &policy);
    const double rawProtect = microsecondsPerFrame([&](int i) {
        // srtp_protect encrypts in place and appends a 16-byte tag, so the buffer must be longer
        // than the plain packet.
        unsigned char buffer[1600];
        RtpPacket rtp;
        rtp.payloadType = 111;
        rtp.sequence = static_cast<quint16>(i);
        rtp.ssrc = 0x5678;
        rtp.payload = encoded[i];
        const QByteArray plain = rtp.serialize();
        std::memcpy(buffer, plain.constData(), static_cast<size_t>(plain.size()));
        // Goes in as the plain length and comes out as the protected one.
        int length = static_cast<int>(plain.size());
        srtp_protect(rawSender, buffer, &length);
    });
    srtp_dealloc(rawSender);

    std::printf("per 20-ms frame, microseconds (ours / raw):\n");
    std::printf("  encode    %7.1f / %7.1f\n", encode, rawEncode);
    std::printf("  protect   %7.1f / %7.1f (RTP header and SRTP)\n", protect, rawProtect);
    std::printf("  unprotect %7.1f\n", unprotect);
    std::printf("  decode    %7.1f / %7.1f\n", decode, rawDecode);
    std::printf("  whole path %.1f us (goal < 500)\n", encode + protect + unprotect + decode);
    if (sink == 0)
        std::printf("(no raw output)\n");
    return 0;
}
