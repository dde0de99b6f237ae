#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

namespace tessarin {

// One entry of a media gallery.
struct MediaGalleryItem {
    enum class Kind { image, video };
    QString id; // unique within a gallery
    std::optional<BlobID> blobID;
    std::optional<QUrl> url;
    Kind kind = Kind::image;
    std::optional<MessageID> msgID;
    std::optional<QString> fileName;
    friend bool operator==(const MediaGalleryItem&, const MediaGalleryItem&) = default;
};

// The input of a gallery window: items with unique ids and the one selected.
struct MediaGallerySelection {
    QList<MediaGalleryItem> items;
    QString selectedID;

    // Drops items whose id was seen before; none unless the selected id names a remaining item.
    static std::optional<MediaGallerySelection> make(const QList<MediaGalleryItem>& items, const QString& selectedID);
    friend bool operator==(const MediaGallerySelection&, const MediaGallerySelection&) = default;
};

// The error of loading a gallery or an attachment's file; its description is the text shown.
class MediaGalleryLoadError : public std::exception {
public:
    enum class Kind { failed, unavailable };
    static MediaGalleryLoadError failed(QString text) { return MediaGalleryLoadError(Kind::failed, std::move(text)); }
    static MediaGalleryLoadError unavailable() { return MediaGalleryLoadError(Kind::unavailable, {}); }
    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }
    // The given text, or "图片尚未准备好，请重试".
    QString description() const;
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    MediaGalleryLoadError(Kind kind, QString text);
    Kind m_kind;
    QString m_text;
    QByteArray m_utf8;
};

} // namespace tessarin
