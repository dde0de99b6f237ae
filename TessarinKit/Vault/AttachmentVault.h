#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

namespace tessarin {

// The on-disk store of attachment plaintexts and other kept media, plus a scratch area for
// short-lived files. Callers address files by paths relative to the root; the chat store keeps
// those paths, so the layout is a stored format. The vault never writes, reads for removal or
// removes anything outside its root: relative paths are confined by a canonical prefix check
// and folders that are symbolic links are refused.
class AttachmentVault {
public:
    class VaultError : public std::exception {
    public:
        enum class Kind {
            invalidFileName, // a reserved name would leave its folder
            fileExists,      // every candidate name is taken
            posix,           // a system call failed with errno()
            io,              // a copy, move or folder creation failed
            outsideVault,    // a path leaves the vault or crosses a symbolic link
        };
        static VaultError invalidFileName(const QString& name);
        static VaultError fileExists(const QString& name);
        static VaultError posix(int code, const QString& path);
        static VaultError io(const QString& description);
        static VaultError outsideVault(const QString& path);

        Kind kind() const { return m_kind; }
        int errorNumber() const { return m_errno; }
        QString description() const { return m_description; }
        const char* what() const noexcept override { return m_utf8.constData(); }

    private:
        VaultError(Kind kind, int code, QString description);
        Kind m_kind;
        int m_errno = 0;
        QString m_description;
        QByteArray m_utf8;
    };

    struct SanitizedName {
        QString stem;
        QString extension; // may be empty
        bool operator==(const SanitizedName&) const = default;
    };

    // Creates the root and the scratch folder (private to the user); throws VaultError.
    explicit AttachmentVault(const QString& root);

    QString root() const { return m_root; }
    QString scratch() const { return m_scratch; }

    // The absolute path of a relative path; throws outsideVault when it would leave the root.
    QString url(const QString& relativePath) const;
    bool fileExists(const QString& relativePath) const;
    // A new scratch path "<prefix>-<UUID>"; nothing is created.
    QString scratchFile(const QString& prefix) const;

    static QString relativePath(const BlobID& blobID, const std::optional<QString>& fileName);
    static std::optional<QString> safeExtension(const std::optional<QString>& fileName);
    static SanitizedName sanitizedFileName(const std::optional<QString>& fileName);
    // The name without the direction marks, embeddings, overrides and isolates that the sanitizer
    // drops: how screens show a peer's file name, so "报告\u202Efdp.exe" reads as the program it
    // is saved as and not as "报告exe.pdf".
    static QString withoutDirectionControls(const QString& fileName);
    static QString candidateFileName(const SanitizedName& name, int attempt);
    static QString datedFolder(const QDateTime& date);

    QString importFile(const QString& source, const BlobID& blobID, const std::optional<QString>& name) const;
    QString moveFile(const QString& source, const BlobID& blobID, const std::optional<QString>& name) const;
    QString importFavoriteFile(const QString& source, QByteArrayView blobIDBytes,
                               const std::optional<QString>& name) const;
    QString storeDatedFile(const QString& source, const std::optional<QString>& name, const QDateTime& date) const;
    QString storeFile(const QString& source, const BlobID& blobID, const std::optional<QString>& name,
                      const QDateTime& date) const;
    QString importNamedFile(const QString& source, const BlobID& blobID, const std::optional<QString>& name,
                            const QDateTime& date) const;

    // Failures are ignored.
    void removeFile(const QString& relativePath) const;
    void clearScratch() const;
    // Removes everything and creates the folders again; only creation errors are thrown.
    void reset() const;
    void pruneFiles(const QSet<QString>& keepingBlobIDs, const QSet<QString>& keepingPaths) const;
    // Removes unreferenced blob and dated files older than the cut-off; returns the bytes
    // removed. Stops at the first error, or with QCoro-style cancellation when isCancelled says so.
    qint64 sweepStaleFiles(const QSet<QString>& keepingPaths, const QSet<QString>& keepingBlobIDs,
                           const QDateTime& olderThan, const std::function<bool()>& isCancelled = {}) const;
    // Absolute paths of the items inside the month folders.
    QStringList datedFiles() const;

    // Thrown by the sweep when it is cancelled.
    struct Cancelled : std::exception {
        const char* what() const noexcept override { return "cancelled"; }
    };

private:
    QString confinedPath(const QString& relativePath) const;
    void makePrivateFolder(const QString& absolutePath) const;
    QString placeIntoBlobPath(const QString& source, const BlobID& blobID, const std::optional<QString>& name,
                              bool move) const;

    QString m_root;
    QString m_scratch;
};

} // namespace tessarin
