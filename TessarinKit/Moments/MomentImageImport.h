#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tessarin {

// Private draft copies of images picked for a moments post: each picked file is copied byte
// for byte into the importer's own folder (0700, files 0600) under a fresh name and must
// decode; single copies can be removed and the whole draft discarded.
class MomentImageImport {
public:
    class ImportError : public std::exception {
    public:
        enum class Kind { notAFile, invalidImage, cannotCreateCopy, outsideDraft };
        explicit ImportError(Kind kind);
        Kind kind() const { return m_kind; }
        QString description() const;
        const char* what() const noexcept override { return m_what.c_str(); }
        bool operator==(const ImportError& other) const { return m_kind == other.m_kind; }

    private:
        Kind m_kind;
        std::string m_what;
    };

    // Creates a fresh private draft folder inside `parent`; throws BlobCodec::FileError.
    explicit MomentImageImport(const QString& parent);

    const QString& directory() const { return m_directory; }

    // The path of the copy; throws ImportError, BlobCodec::CodecError (tooLarge) or
    // BlobCodec::FileError.
    QString importImage(const QString& file) const;
    // Deletes one copy that lies directly in the draft folder.
    void remove(const QString& copy) const;
    // Deletes the draft folder with everything in it; nothing there is no error.
    void discardDraft() const;

    // The picked file's extension in lower case when it is 1 to 10 letters, marks or digits.
    static std::optional<QString> usableExtension(const QString& file);

private:
    QString m_directory;
};

} // namespace tessarin
