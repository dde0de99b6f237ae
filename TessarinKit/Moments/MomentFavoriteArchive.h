#pragma once

#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinStorage/Social/FavoriteRecord.h"
#include "TessarinStorage/Social/MomentFavoriteSnapshot.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace tessarin {

class ChatStore;

// Moments saved as favorites, on disk: one folder per saved moment under
// <root>/<owner id>/<favorite id>/, holding "snapshot.json" and byte copies of the media and
// posters. Folders are 0700, copies 0600. The blocking operations run on the caller's thread.
class MomentFavoriteArchive {
public:
    class ArchiveError : public std::exception {
    public:
        enum class Kind { invalidPath, missingMedia, unsupportedVersion, alreadyExists };
        explicit ArchiveError(Kind kind);
        Kind kind() const { return m_kind; }
        QString description() const;
        const char* what() const noexcept override { return m_what.c_str(); }
        bool operator==(const ArchiveError& other) const { return m_kind == other.m_kind; }

    private:
        Kind m_kind;
        std::string m_what;
    };

    struct SourceMedia {
        QString url;
        MomentFavoriteSnapshot::Media::Kind kind = MomentFavoriteSnapshot::Media::Kind::image;
        std::optional<QString> posterURL;
        std::optional<QString> name;
        std::optional<qint64> width;
        std::optional<qint64> height;
    };

    struct Saved {
        QString manifestPath;
        MomentFavoriteSnapshot snapshot;
        qint64 mediaBytes = 0;
    };

    static constexpr qint64 maxManifestBytes = 1048576;

    explicit MomentFavoriteArchive(QString root) : m_root(std::move(root)) {}
    const QString& root() const { return m_root; }

    // Writes a new saved moment; `cancelled` is asked before each item and chunk. Throws
    // ArchiveError, BlobCodec::CodecError (tooLarge), BlobCodec::FileError or OperationCancelled;
    // a failure leaves no folder behind.
    Saved save(const SyncItemID& favID, const UserID& owner, const QString& authorName, qint64 createdAt,
               const std::optional<QString>& text, const std::optional<MomentFavoriteSnapshot::Link>& link,
               const QList<SourceMedia>& media, const std::function<bool()>& cancelled = {}) const;
    // Records the saved moment as a favorite; removes its folder again when that fails.
    QCoro::Task<void> archive(Saved saved, FavoriteRecord record, ChatStore& store) const;
    MomentFavoriteSnapshot loadSnapshot(const QString& manifestPath) const;
    // A media or poster file of a saved moment; does not look at the disk.
    QString fileURL(const QString& manifestPath, const QString& relativePath) const;
    // Deletes the saved moment's folder; nothing there is no error.
    void remove(const QString& manifestPath) const;

private:
    // The saved moment's folder; throws invalidPath for a malformed manifest path.
    QString folderOf(const QString& manifestPath) const;

    QString m_root;
};

} // namespace tessarin
