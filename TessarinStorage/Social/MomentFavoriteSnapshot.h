#pragma once

// The frozen copy of a moments post kept with a favorite, written as "snapshot.json" beside the
// copied media. Other devices and builds read the same file, so the written bytes are fixed:
// keys sorted, no white space, "/" escaped.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>
#include <string>

namespace tessarin {

class JsonReader;

class MomentFavoriteSnapshot {
public:
    // A manifest that breaks the format; nothing partial is produced.
    class DecodingError : public std::exception {
    public:
        explicit DecodingError(QString description);
        QString description() const { return m_description; }
        const char* what() const noexcept override { return m_what.c_str(); }

    private:
        QString m_description;
        std::string m_what;
    };

    struct Link {
        QUrl url;
        std::optional<QString> title;
        std::optional<QString> summary;

        Link(QUrl url, std::optional<QString> title, std::optional<QString> summary);
        bool operator==(const Link&) const = default;

        QByteArray toJson() const;
        static Link fromJson(const QByteArray& json);
    };

    struct Media {
        enum class Kind { image, video };
        static QString kindText(Kind kind);
        static std::optional<Kind> kindFromText(const QString& text);

        Kind kind;
        QString relativePath;
        std::optional<QString> posterRelativePath;
        std::optional<QString> name;
        std::optional<qint64> width;
        std::optional<qint64> height;

        Media(Kind kind, QString relativePath, std::optional<QString> posterRelativePath,
              std::optional<QString> name, std::optional<qint64> width, std::optional<qint64> height);
        bool operator==(const Media&) const = default;

        QByteArray toJson() const;
        static Media fromJson(const QByteArray& json);
    };

    // Every snapshot made here has version 1.
    MomentFavoriteSnapshot(QString authorName, qint64 createdAt, QString text, std::optional<Link> link,
                           QList<Media> media);

    qint64 version() const { return m_version; }
    const QString& authorName() const { return m_authorName; }
    qint64 createdAt() const { return m_createdAt; }
    const QString& text() const { return m_text; }
    const std::optional<Link>& link() const { return m_link; }
    const QList<Media>& media() const { return m_media; }

    bool operator==(const MomentFavoriteSnapshot&) const = default;

    QByteArray toJson() const;
    // Accepts any version; the archive decides which versions it supports.
    static MomentFavoriteSnapshot fromJson(const QByteArray& json);

private:
    MomentFavoriteSnapshot() = default;
    static MomentFavoriteSnapshot fromObject(const JsonReader& json);

    qint64 m_version = 1;
    QString m_authorName;
    qint64 m_createdAt = 0;
    QString m_text;
    std::optional<Link> m_link;
    QList<Media> m_media;
};

} // namespace tessarin
