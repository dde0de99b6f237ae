// Opening a downloaded blob file. The descriptor takes chunk size, count and nonce prefix from
// the file's own header, so the fuzzer reaches the chunk loop with sizes of its choosing.
#include "TessarinCore/Crypto/Attachment.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "fuzz/FuzzDecode.h"

#include <QFile>
#include <QTemporaryDir>

using namespace tessarin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    static const QString blobPath = folder.filePath(QStringLiteral("blob"));
    static const QString plainPath = folder.filePath(QStringLiteral("plain"));
    static const crypto::SymmetricKey key(QByteArray(32, '\x42'));
    static const auto blobID = BlobID::fromBytes(QByteArray(16, '\x11'));

    const QByteArray input = fuzz::bytesOf(data, size);
    QFile blob(blobPath);
    if (!blob.open(QIODevice::WriteOnly | QIODevice::Truncate) || blob.write(input) != input.size())
        std::abort();
    blob.close();

    Attachment::BlobHeader declared;
    if (input.size() >= 16)
        fuzz::decodeRejectingOnlyWith<ProtoError>([&] { declared = Attachment::BlobHeader::parse(input); });
    bool opened = false;
    fuzz::decodeRejectingOnlyWith<ProtoError, BlobCodec::CodecError>([&] {
        BlobCodec::open(blobPath, plainPath, blobID, key, declared.noncePrefix, declared.chunkSize, declared.total);
        opened = true;
    });
    // A refused blob leaves no partly opened plaintext behind.
    fuzz::require(opened || !QFile::exists(plainPath), "a refused blob left its plaintext file");
    QFile::remove(plainPath);
    return 0;
}
