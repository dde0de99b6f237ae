/*
 * Walks over a byte view with one offset that only moves forward. Each read checks the remaining
 * length, takes the value at the old offset and only then advances, so a read that throws leaves
 * the position unchanged. The view does not own its bytes, so the buffer must outlive the reader.
 */
#pragma once

#include "TessarinCore/Identifiers/Bytes.h"
#include "TessarinCore/Protocol/ProtoError.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace tessarin {

// A cursor over input bytes for decoders. Every read first checks that enough bytes remain
// and throws ProtoError::truncated otherwise; fields come out as copies.
class ByteReader {
public:
    explicit ByteReader(QByteArrayView data) : m_data(data) {}

    qsizetype remaining() const { return m_data.size() - m_offset; }
    void need(qsizetype count) const
    {
        // With 10 bytes and the offset at 4, need(6) passes and need(7) throws. A negative count
        // would otherwise pass the comparison and move the cursor back.
        if (count < 0 || remaining() < count)
            throw ProtoError::truncated();
    }

    std::uint8_t readUInt8()
    {
        need(1);
        return static_cast<std::uint8_t>(m_data[m_offset++]);
    }
    std::uint16_t readUInt16() { return advance(bytes::readUInt16BE(m_data, checked(2)), 2); }
    std::uint32_t readUInt32() { return advance(bytes::readUInt32BE(m_data, checked(4)), 4); }
    std::uint64_t readUInt64() { return advance(bytes::readUInt64BE(m_data, checked(8)), 8); }
    QByteArray read(qsizetype count) { return advance(bytes::slice(m_data, checked(count), count), count); }
    QByteArray readRest() { return read(remaining()); }

private:
    qsizetype checked(qsizetype count) const
    {
        need(count);
        return m_offset;
    }
    // The value arrives already read, as an argument, so moving the offset here cannot affect it.
    template <typename T>
    T advance(T value, qsizetype count)
    {
        m_offset += count;
        return value;
    }

    QByteArrayView m_data;
    qsizetype m_offset = 0;
};

} // namespace tessarin
