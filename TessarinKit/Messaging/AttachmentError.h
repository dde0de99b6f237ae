#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace tessarin {

// The failures of attachment operations. Carries no user text; description() is for logs and
// for the error column of a failed download.
class AttachmentError : public std::exception {
public:
    enum class Kind { notAFile, missingMessage, missingDescriptor, gone };

    static AttachmentError notAFile(const QString& path);
    static AttachmentError missingMessage(const MessageID& messageID);
    static AttachmentError missingDescriptor(const BlobID& blobID);
    static AttachmentError gone(const BlobID& blobID);
    // Whether the failure is this error's gone: the server no longer keeps the blob.
    static bool isGone(const std::exception_ptr& failure);

    Kind kind() const { return m_kind; }
    QString path() const { return m_path; }                  // notAFile
    std::optional<MessageID> messageID() const { return m_message; } // missingMessage
    std::optional<BlobID> blobID() const { return m_blob; }  // missingDescriptor, gone

    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }
    bool operator==(const AttachmentError& other) const
    {
        return m_kind == other.m_kind && m_path == other.m_path && m_message == other.m_message && m_blob == other.m_blob;
    }

private:
    explicit AttachmentError(Kind kind);
    void finish();

    Kind m_kind;
    QString m_path;
    std::optional<MessageID> m_message;
    std::optional<BlobID> m_blob;
    QByteArray m_what;
};

// An image batch of a number of pictures outside 1…9.
class ImageBatchError : public std::exception {
public:
    enum class Kind { invalidCount };
    static ImageBatchError invalidCount() { return ImageBatchError(); }
    Kind kind() const { return Kind::invalidCount; }
    QString description() const { return QStringLiteral("invalidCount"); }
    const char* what() const noexcept override { return "invalidCount"; }
    bool operator==(const ImageBatchError&) const { return true; }
};

} // namespace tessarin
