#pragma once

#include <QByteArray>

#include <memory>

namespace tessarin {

// Opus for calls: 48 kHz mono, 20-ms frames, constant 32 kbit/s, in-band FEC, no DTX.
class OpusCodec {
public:
    OpusCodec();
    ~OpusCodec();
    bool isValid() const;

    // 960 samples of S16LE in, one Opus packet out (empty on failure).
    QByteArray encode(const QByteArray& frame);
    // One packet in, 960 samples of S16LE out (empty on failure); an empty packet conceals a loss.
    QByteArray decode(const QByteArray& packet);

private:
    struct Native;
    std::unique_ptr<Native> m_native;
};

} // namespace tessarin
