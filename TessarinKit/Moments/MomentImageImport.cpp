/*
 * Brings a picked picture into a draft folder and takes its metadata off. The constructor makes
 * the folder, and the other instance methods work inside it. An import runs in a fixed order: the
 * file is copied, the copy is test-decoded, then it is replaced by its version without metadata,
 * whose path the caller gets. When one of the last two steps fails, the copy is deleted before
 * ImportError is thrown.
 */
#include "TessarinKit/Moments/MomentImageImport.h"

#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinKit/Messaging/ChatImageCodec.h"
#include "TessarinKit/Moments/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QUuid>

namespace tessarin {

namespace {

// Larger pictures are refused before the decoder allocates them.
constexpr qint64 maxDecodedPixels = qint64(16384) * 16384;
constexpr int thumbnailSide = 128;

// Whether the file holds a picture that decodes into a small thumbnail.
bool decodes(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Asks for the dimensions without decoding the pixels; a file whose reader cannot tell its
    // size is refused too.
    const QSize size = reader.size();
    // Widened to 64 bits before multiplying, because 65536 x 65536 would overflow an int.
    if (!size.isValid() || qint64(size.width()) * size.height() > maxDecodedPixels)
        return false;
    // A 4000 x 3000 picture is read as 128 x 96. A 10000 x 20 strip would scale to 128 x 0 in
    // whole numbers, so expandedTo makes it 128 x 1.
    reader.setScaledSize(size.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return !reader.read().isNull();
}

// Replaces the draft copy with the picture less its metadata (the post's pictures go to every
// reader as they are); the path of the new copy, whose extension follows a re-encoding, or none.
std::optional<QString> withoutMetadata(const QString& copy)
{
    const std::optional<ChatImageCodec::Unmarked> unmarked = ChatImageCodec::withoutMetadata(copy);
    if (!unmarked)
        return std::nullopt;
    const QFileInfo info(copy);
    // A re-encoded "ab.heic" with the new suffix "jpg" becomes "ab.jpg" in the same folder;
    // otherwise the copy is overwritten under its own name.
    const QString cleaned = unmarked->reencodedSuffix
                              ? info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + *unmarked->reencodedSuffix)
                              : copy;
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
    // earlier copy whole; importImage then deletes that copy.
    QSaveFile file(cleaned);
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    // Narrowed before the first byte is written, so the picture is not readable by others even for
    // a moment.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(unmarked->data) != unmarked->data.size() || !file.commit())
        return std::nullopt;
    // Under a new name the commit replaced nothing, and the old copy still carries the metadata.
    if (cleaned != copy)
        QFile::remove(copy);
    return cleaned;
}

} // namespace

// description() reads m_kind while m_what is being initialised, which works only because m_kind is
// declared first.
MomentImageImport::ImportError::ImportError(Kind kind)
    : m_kind(kind)
    , m_what(description().toStdString())
{
}

QString MomentImageImport::ImportError::description() const
{
    switch (m_kind) {
    case Kind::notAFile:
        return QCoreApplication::translate("MomentImageImport", "请选择有效的图片文件。");
    case Kind::invalidImage:
        return QCoreApplication::translate("MomentImageImport", "无法读取这张图片，请选择其他图片。");
    case Kind::cannotCreateCopy:
        return QCoreApplication::translate("MomentImageImport", "无法保存图片草稿，请检查可用存储空间。");
    case Kind::outsideDraft:
        return QCoreApplication::translate("MomentImageImport", "只能移除当前草稿中的图片。");
    }
    return {};
}

MomentImageImport::MomentImageImport(const QString& parent)
    : m_directory(QDir(parent).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces)))
{
    PrivateFiles::makeFolder(m_directory);
}

// "photo.JPG" gives "jpg" and "a.tar.gz" gives "gz", while "a.jp-g" gives none because of the
// hyphen.
std::optional<QString> MomentImageImport::usableExtension(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix.isEmpty() || suffix.size() > 10 || !QFileInfo(file).fileName().contains(QLatin1Char('.')))
        return std::nullopt;
    for (const QChar c : suffix) {
        if (!c.isLetterOrNumber() && !c.isMark())
            return std::nullopt;
    }
    return suffix;
}

QString MomentImageImport::importImage(const QString& file) const
{
    using Kind = ImportError::Kind;
    const QString copy = PrivateFiles::draftCopy(file, m_directory, QStringLiteral("image"), BlobCodec::maxSize,
                                                 {[] { throw ImportError(Kind::notAFile); },
                                                  [] { throw ImportError(Kind::cannotCreateCopy); },
                                                  [] { throw ImportError(Kind::invalidImage); }});
    if (!decodes(copy)) {
        QFile::remove(copy);
        throw ImportError(Kind::invalidImage);
    }
    // A picture whose metadata cannot be taken off fails the import; it is not handed back with
    // the metadata in it.
    const std::optional<QString> cleaned = withoutMetadata(copy);
    if (!cleaned) {
        QFile::remove(copy);
        throw ImportError(Kind::invalidImage);
    }
    return *cleaned;
}

// Unlike discardDraft(), this treats a copy that is already gone as an error.
void MomentImageImport::remove(const QString& copy) const
{
    if (!PrivateFiles::liesDirectlyIn(copy, m_directory))
        throw ImportError(ImportError::Kind::outsideDraft);
    QFile file(QDir::cleanPath(QFileInfo(copy).absoluteFilePath()));
    if (!file.remove())
        throw BlobCodec::FileError(copy, file.errorString());
}

void MomentImageImport::discardDraft() const
{
    QDir folder(m_directory);
    if (folder.exists() && !folder.removeRecursively())
        throw BlobCodec::FileError(m_directory, QStringLiteral("cannot remove the draft folder"));
}

} // namespace tessarin
