#pragma once

#include "TessarinKit/Moments/MomentLinkPayload.h"
#include "TessarinKit/Payload/MessagePayload.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tessarin {

// The plaintext of a moments post: JSON with sorted keys, every field optional. A post holds
// at most nine images or one video, and a poster only beside its video.
struct MomentPostPayload {
    class MediaError : public std::exception {
    public:
        enum class Kind { invalidMediaSelection };
        MediaError();
        Kind kind() const { return Kind::invalidMediaSelection; }
        QString description() const;
        const char* what() const noexcept override { return m_what.c_str(); }
        bool operator==(const MediaError&) const { return true; }

    private:
        std::string m_what;
    };

    static constexpr qsizetype maxImages = 9;

    std::optional<QString> text;
    std::optional<QList<MessagePayload::Attachment>> images;
    std::optional<MessagePayload::Attachment> video;
    std::optional<MessagePayload::Attachment> videoPoster;
    std::optional<MomentLinkPayload> link;
    std::optional<QString> place;

    bool operator==(const MomentPostPayload&) const = default;

    void validateMedia() const;
    // Validates the media and the link card, then writes JSON with sorted keys.
    QByteArray encoded() const;
    // Decodes (payloadjson::MalformedError), checks the media (MediaError) and replaces the
    // link card by its validated form (MomentLinkPayload::ValidationError).
    static MomentPostPayload decode(const QByteArray& bytes);

    // The video alone, or the images.
    QList<MessagePayload::Attachment> mediaAttachments() const;
    // mediaAttachments() followed by the poster: the order of the stored media rows.
    QList<MessagePayload::Attachment> blobAttachments() const;
};

} // namespace tessarin
