#pragma once

#include "Platform/Crypto/SymmetricKey.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <stop_token>
#include <string>

// Whole attachment files to and from encrypted blob files: a 16-byte header, then the file in
// chunks, each sealed on its own. Blocking file work: call it from a worker (QtConcurrent::run),
// never from the main thread. Chunks stream through a few buffers; the sealing and opening of
// several chunks overlap on worker threads that the call owns and joins before it returns.
namespace tessarin::BlobCodec {

// The largest plaintext file that can be sealed: 200 MiB.
inline constexpr qint64 maxSize = 209715200;

// What the receiver needs to check and open a blob; travels inside the encrypted message.
struct Sealed {
    BlobID blobID;
    crypto::SymmetricKey key;
    QByteArray noncePrefix; // 4 bytes
    qint64 chunkSize = 0;
    qint64 chunks = 0;
    qint64 size = 0;        // bytes of the blob file, not of the plaintext
    QByteArray sha256;      // of the whole blob file
};

class CodecError : public std::exception {
public:
    enum class Kind { tooLarge, headerMismatch, sizeMismatch, emptyFile, hashMismatch };

    static CodecError tooLarge(qint64 size);
    static CodecError headerMismatch(const QString& text);
    static CodecError sizeMismatch(qint64 expected, qint64 got);
    static CodecError emptyFile();
    static CodecError hashMismatch();

    Kind kind() const { return m_kind; }
    QString description() const;
    const char* what() const noexcept override { return m_what.c_str(); }
    bool operator==(const CodecError& other) const
    {
        return m_kind == other.m_kind && m_text == other.m_text && m_first == other.m_first
            && m_second == other.m_second;
    }

private:
    CodecError(Kind kind, QString text, qint64 first, qint64 second);

    Kind m_kind;
    QString m_text;
    qint64 m_first = 0;
    qint64 m_second = 0;
    std::string m_what;
};

// A file that could not be read, created or written, with the file system's message.
class FileError : public std::exception {
public:
    FileError(const QString& path, const QString& message);
    const QString& path() const { return m_path; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_path;
    QString m_message;
    std::string m_what;
};

// Seals the file into a blob file at `to` (replaced if present) with a fresh id, key and
// prefix. A failure or a stop removes the partly written blob. A stop is seen between chunks:
// the workers end, are joined and OperationCancelled is thrown.
Sealed seal(const QString& file, const QString& to, qint64 chunkSize, std::stop_token stop = {});
// The most bytes a blob of `chunks` chunks of `chunkSize` bytes can have; a longer file is not
// that blob. Values that no blob has give the size of the header alone.
qint64 sealedSizeLimit(qint64 chunkSize, qint64 chunks);
// Throws CodecError::hashMismatch when the file's SHA-256 differs from the expected digest.
void verifyHash(const QString& file, QByteArrayView expected);
// Opens the blob into the plaintext file at `to`, which is created only once the header matches
// the descriptor and removed again if opening fails. A chunk size above what sealing produces
// is refused before anything is allocated. A stop ends it between chunks as for seal().
void open(const QString& file, const QString& to, const BlobID& blobID, const crypto::SymmetricKey& key,
          QByteArrayView noncePrefix, qint64 chunkSize, qint64 chunks, std::stop_token stop = {});

} // namespace tessarin::BlobCodec
