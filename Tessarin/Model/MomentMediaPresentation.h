#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace tessarin {

// One viewable medium of a list the media viewer pages through.
struct MomentPreviewMedia {
    enum class Kind { image, video };

    QString id; // unique within its list
    QUrl url;
    Kind kind = Kind::image;

    static QString rawValue(Kind kind) { return kind == Kind::image ? QStringLiteral("image") : QStringLiteral("video"); }
    // "image" or "video" exactly; anything else is no kind.
    static std::optional<Kind> kindFromRawValue(const QString& raw)
    {
        if (raw == QLatin1String("image"))
            return Kind::image;
        if (raw == QLatin1String("video"))
            return Kind::video;
        return std::nullopt;
    }

    friend bool operator==(const MomentPreviewMedia&, const MomentPreviewMedia&) = default;
};

// A request to show a post's media; each request is new (its id), so it has no equality.
struct MomentMediaPresentation {
    QUuid id = QUuid::createUuid();
    QString postID;
    QList<MomentPreviewMedia> media;
    std::optional<QString> selectedID;
};

} // namespace tessarin
