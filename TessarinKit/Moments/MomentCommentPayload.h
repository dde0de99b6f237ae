#pragma once

#include <QByteArray>
#include <QString>

namespace tessarin {

// The plaintext of a moments comment: {"text": ...}.
struct MomentCommentPayload {
    QString text;

    bool operator==(const MomentCommentPayload&) const = default;

    QByteArray encoded() const;
    // Throws payloadjson::MalformedError when "text" is missing or not a string.
    static MomentCommentPayload decode(const QByteArray& bytes);
};

} // namespace tessarin
