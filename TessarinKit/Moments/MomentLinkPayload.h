#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <exception>
#include <optional>
#include <string>

namespace tessarin {

// The link card of a moments post: a web page over http or https without credentials, with an
// optional title, summary and preview image. It travels inside the encrypted post, and every
// card written or read goes through validated().
struct MomentLinkPayload {
    class ValidationError : public std::exception {
    public:
        enum class Kind { invalidURL, textTooLong };
        explicit ValidationError(Kind kind);
        Kind kind() const { return m_kind; }
        QString description() const;
        const char* what() const noexcept override { return m_what.c_str(); }
        bool operator==(const ValidationError& other) const { return m_kind == other.m_kind; }

    private:
        Kind m_kind;
        std::string m_what;
    };

    static constexpr qsizetype maxURLBytes = 8192;
    static constexpr qsizetype maxTitleCharacters = 512;
    static constexpr qsizetype maxSummaryCharacters = 4096;

    QString url;
    std::optional<QString> title;
    std::optional<QString> summary;
    std::optional<QString> imageURL;

    bool operator==(const MomentLinkPayload&) const = default;

    // The address as typed, trimmed and parsed; throws invalidURL unless it is http or https
    // with a host and without user or password.
    static QUrl normalizedURL(const QString& text);
    // The normalised card, or textTooLong / invalidURL; this card is not changed.
    MomentLinkPayload validated() const;

    QJsonObject toJson() const;
    // Plain decoding without validation; throws payloadjson::MalformedError.
    static MomentLinkPayload fromJson(const QJsonObject& object);
};

} // namespace tessarin
