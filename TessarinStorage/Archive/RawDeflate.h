#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <string>

namespace tessarin::RawDeflate {

// zlib's own report when a stream cannot be compressed or inflated.
class Error : public std::exception {
public:
    explicit Error(QString description);
    QString description() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_description;
    std::string m_what;
};

// One raw DEFLATE stream (no zlib or gzip wrapper, no checksum).
QByteArray compress(const QByteArray& data);

// Inflates exactly one complete raw DEFLATE stream; a truncated stream, bytes after its end and
// output beyond `maximumSize` bytes are errors. Empty input is an empty body. A few kilobytes can
// claim gigabytes, so the output never grows much past the limit before the error.
QByteArray decompress(const QByteArray& data, qsizetype maximumSize);

} // namespace tessarin::RawDeflate
