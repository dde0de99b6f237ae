#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace tessarin {

// A video picked for a moments post as a private draft: copied into the importer's own folder
// (0700, files 0600), then measured (duration, display size) and given a JPEG poster frame.
class MomentVideoImport {
public:
    class ImportError : public std::exception {
    public:
        enum class Kind { notAFile, invalidVideo, invalidMetadata, cannotCreateCopy, outsideDraft, cannotCreatePoster };
        explicit ImportError(Kind kind);
        Kind kind() const { return m_kind; }
        QString description() const;
        const char* what() const noexcept override { return m_what.c_str(); }
        bool operator==(const ImportError& other) const { return m_kind == other.m_kind; }

    private:
        Kind m_kind;
        std::string m_what;
    };

    struct PreparedVideo {
        QString videoURL;
        QString posterURL;
        qint64 width = 0;
        qint64 height = 0;
        qint64 posterWidth = 0;
        qint64 posterHeight = 0;
        qint64 durationMs = 0;
        qint64 size = 0;
        std::optional<QString> mime;
    };

    // The largest video whose sealed blob stays within the blob limit.
    static qint64 maximumBytes();

    // Creates a fresh private draft folder inside `parent`; throws BlobCodec::FileError.
    explicit MomentVideoImport(const QString& parent);

    const QString& directory() const { return m_directory; }

    // Blocking copy into the draft; throws ImportError, BlobCodec::CodecError (tooLarge),
    // BlobCodec::FileError, or OperationCancelled when `cancelled` says so between chunks.
    QString importVideo(const QString& file, const std::function<bool()>& cancelled = {}) const;
    // Blocking: measures a video lying directly in the draft and writes its poster beside it.
    // Throws ImportError, BlobCodec::CodecError (tooLarge) or OperationCancelled.
    PreparedVideo prepare(const QString& video, const std::function<bool()>& cancelled = {}) const;
    // Deletes the draft folder with everything in it; nothing there is no error.
    void discardDraft() const;

private:
    QString m_directory;
};

} // namespace tessarin
