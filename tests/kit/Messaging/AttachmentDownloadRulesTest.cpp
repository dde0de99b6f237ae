/*
 * Checks two decisions of AttachmentService that need neither a server nor a vault: which
 * extension the bytes of a stored file earn, and which download failures are permanent. The first
 * test writes each sample to a temporary file and has it examined by path. The second wraps errors
 * as exception pointers, the form in which the service takes them.
 */
#include "TessarinKit/Messaging/AttachmentService.h"

#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinCore/Protocol/ProtoError.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "tests/support/TempFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

// Encodes a tiny picture through Qt, so the header bytes come from a real encoder. If Qt can't
// write the format the result stays empty, and the case then fails on its expected extension.
QByteArray encoded(const char* format)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(AttachmentDownloadRulesTest, StoredMediaTakeTheExtensionOfTheirBytes)
{
    test::TempFolder folder;
    // The two samples that begin with a zero byte need their length of 24, since without it
    // QByteArray would stop at that first byte and be empty. Their literals are split before
    // "ftyp" because f is a hex digit and would be taken into the \x18 escape.
    const struct {
        const char* label;
        QByteArray bytes;
        std::optional<QString> expected;
    } cases[] = {
        {"png", encoded("png"), QStringLiteral("png")},
        {"jpeg", encoded("jpg"), QStringLiteral("jpg")},
        {"gif", QByteArrayLiteral("GIF89a\x01\x00\x01\x00\x00\x00\x00;"), QStringLiteral("gif")},
        {"voice clip", QByteArray("\x00\x00\x00\x18" "ftypM4A \x00\x00\x02\x00M4A mp42isom", 24), QStringLiteral("m4a")},
        {"heic", QByteArray("\x00\x00\x00\x18" "ftypheic\x00\x00\x00\x00mif1heic", 24), QStringLiteral("heic")},
        {"a shell script", QByteArrayLiteral("#!/bin/sh\necho hi\n"), std::nullopt},
        {"a desktop entry", QByteArrayLiteral("[Desktop Entry]\nType=Application\nExec=sh\n"), std::nullopt},
        {"garbage", QByteArrayLiteral("\x13\x37\x00\x42 not a picture"), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const auto& c : cases) {
        // One misleading name serves all samples, so a PNG under x.sh must still give "png": the
        // extension follows the content and not the file name.
        const QString path = QDir(folder.path()).filePath(QStringLiteral("x.sh"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        // The file is examined by path, so its bytes must have left the buffer first.
        file.close();
        EXPECT_EQ(AttachmentService::sniffedMediaExtension(path), c.expected) << c.label;
    }
    // A file that can't be found gives the same empty result as unknown content, without an
    // exception.
    EXPECT_EQ(AttachmentService::sniffedMediaExtension(QDir(folder.path()).filePath(QStringLiteral("missing"))),
              std::nullopt);
}

TEST(AttachmentDownloadRulesTest, OnlyFailuresOfTheBlobItselfAreLeftToTheUser)
{
    // The parameter is auto so that the exception pointer is made from the concrete error type.
    // Taking a common base by value would cut the error down to that base and lose the type the
    // rule depends on.
    const auto permanent = [](auto error) { return AttachmentService::isPermanentFailure(std::make_exception_ptr(error)); };
    const BlobID blob = BlobID::random();
    EXPECT_TRUE(permanent(BlobCodec::CodecError::hashMismatch()));
    EXPECT_TRUE(permanent(BlobCodec::CodecError::headerMismatch(QStringLiteral("chunk size"))));
    EXPECT_TRUE(permanent(ProtoError::decryptionFailed()));
    EXPECT_TRUE(permanent(AttachmentError::missingDescriptor(blob)));
    // Not every 4xx status is permanent: 403 and 413 are, while 408 and 429 below are worth
    // another attempt.
    EXPECT_TRUE(permanent(APIClient::APIError::http(403, QStringLiteral("forbidden"), QString())));
    EXPECT_TRUE(permanent(APIClient::APIError::http(413, QStringLiteral("too_large"), QString())));

    // The network, a busy server, the disk or a stop: the next automatic run tries again.
    EXPECT_FALSE(permanent(APIClient::APIError::transport(QStringLiteral("connection refused"))));
    EXPECT_FALSE(permanent(APIClient::APIError::http(500, QStringLiteral("internal"), QString())));
    EXPECT_FALSE(permanent(APIClient::APIError::http(503, QStringLiteral("unavailable"), QString())));
    EXPECT_FALSE(permanent(APIClient::APIError::http(429, QStringLiteral("rate_limited"), QString())));
    EXPECT_FALSE(permanent(APIClient::APIError::http(408, QStringLiteral("timeout"), QString())));
    // A refused login concerns the session and not the blob, so the download stays open for a
    // later run.
    EXPECT_FALSE(permanent(APIClient::APIError::unauthorized()));
    // FileError belongs to BlobCodec just like the permanent CodecError above, but a full disk
    // says nothing about the blob. The rule therefore has to tell the two types apart.
    EXPECT_FALSE(permanent(BlobCodec::FileError(QStringLiteral("/vault/x"), QStringLiteral("No space left on device"))));
    EXPECT_FALSE(permanent(AttachmentVault::VaultError::io(QStringLiteral("disk"))));
    EXPECT_FALSE(permanent(OperationCancelled()));
}

} // namespace
} // namespace tessarin
