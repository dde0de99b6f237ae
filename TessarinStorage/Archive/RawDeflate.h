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

// Inflates exactly one complete raw DEFLATE stream; a truncated stream or bytes after its end
// are errors. Empty input is an empty body.
QByteArray decompress(const QByteArray& data);

} // namespace tessarin::RawDeflate
