/*
 * Holds one Opus encoder and one Opus decoder for a call, both mono at the rate AudioDevice
 * declares. The constructor leaves a null pointer where creation failed, so isValid() has to be
 * asked before the codec is relied on. Both states carry history from frame to frame, so a stream
 * has to go through one instance in order.
 */
#include "Platform/CallMedia/OpusCodec.h"

#include "Platform/CallMedia/AudioDevice.h"

#include <opus/opus.h>

namespace tessarin {

struct OpusCodec::Native {
    OpusEncoder* encoder = nullptr;
    OpusDecoder* decoder = nullptr;
    ~Native()
    {
        if (encoder)
            opus_encoder_destroy(encoder);
        if (decoder)
            opus_decoder_destroy(decoder);
    }
};

OpusCodec::OpusCodec() : m_native(std::make_unique<Native>())
{
    int error = 0;
    m_native->encoder = opus_encoder_create(AudioDevice::sampleRate, 1, OPUS_APPLICATION_VOIP, &error);
    if (m_native->encoder) {
        opus_encoder_ctl(m_native->encoder, OPUS_SET_BITRATE(32000));
        opus_encoder_ctl(m_native->encoder, OPUS_SET_VBR(0));
        opus_encoder_ctl(m_native->encoder, OPUS_SET_INBAND_FEC(1));
        opus_encoder_ctl(m_native->encoder, OPUS_SET_DTX(0));
        opus_encoder_ctl(m_native->encoder, OPUS_SET_PACKET_LOSS_PERC(5));
    }
    m_native->decoder = opus_decoder_create(AudioDevice::sampleRate, 1, &error);
}

OpusCodec::~OpusCodec() = default;

bool OpusCodec::isValid() const
{
    return m_native->encoder && m_native->decoder;
}

QByteArray OpusCodec::encode(const QByteArray& frame)
{
    if (!m_native->encoder || frame.size() != AudioDevice::frameSamples * 2)
        return {};
    // 1275 bytes is the largest Opus frame. The buffer's size is also the limit given to the
    // encoder, and the unused tail is cut off afterwards.
    QByteArray packet(1275, '\0');
    const int length = opus_encode(m_native->encoder, reinterpret_cast<const opus_int16*>(frame.constData()),
                                   AudioDevice::frameSamples, reinterpret_cast<unsigned char*>(packet.data()),
                                   static_cast<opus_int32>(packet.size()));
    if (length < 0)
        return {};
    packet.truncate(length);
    return packet;
}

QByteArray OpusCodec::decode(const QByteArray& packet)
{
    if (!m_native->decoder)
        return {};
    QByteArray frame(AudioDevice::frameSamples * 2, '\0');
    // A null pointer makes Opus fill the frame from its own history to conceal a loss. The final 0
    // means that no in-band FEC data is decoded.
    const int samples = opus_decode(
        m_native->decoder, packet.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(packet.constData()),
        static_cast<opus_int32>(packet.size()), reinterpret_cast<opus_int16*>(frame.data()), AudioDevice::frameSamples, 0);
    if (samples <= 0)
        return {};
    // A packet may hold less than a full frame: 480 samples leave 960 bytes.
    frame.truncate(samples * 2);
    return frame;
}

} // namespace tessarin
