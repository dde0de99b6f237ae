/*
 * Builds the texts that the moments exceptions return from what(). MomentsError is made through
 * its named factories, each filling only the field its kind uses, while the other two classes map
 * their kind to a fixed string.
 */
#include "TessarinKit/Moments/MomentsError.h"

namespace tessarin {

MomentsError::MomentsError(Kind kind, UserID user, QString text)
    : m_kind(kind)
    , m_user(user)
    , m_text(std::move(text))
{
    // The text is composed here and kept in m_what because what() is noexcept and hands out a
    // pointer, which must stay valid as long as the exception does.
    switch (kind) {
    case Kind::noEpochKey:
        m_what = "no moments epoch key (" + m_user.shortHex().toStdString() + ")";
        break;
    case Kind::malformed:
        m_what = "malformed moments data: " + m_text.toStdString();
        break;
    case Kind::notAuthor:
        m_what = "not the post's author";
        break;
    }
}

MomentsError MomentsError::noEpochKey(const UserID& user)
{
    return MomentsError(Kind::noEpochKey, user, {});
}

MomentsError MomentsError::malformed(const QString& text)
{
    return MomentsError(Kind::malformed, {}, text);
}

MomentsError MomentsError::notAuthor()
{
    return MomentsError(Kind::notAuthor, {}, {});
}

const char* MomentImageError::what() const noexcept
{
    switch (m_kind) {
    case Kind::missingDescriptor:
        return "no usable descriptor for the moment medium";
    case Kind::unverifiedPost:
        return "the moment medium's post is not verified";
    case Kind::timedOut:
        return "the moment medium's download timed out";
    case Kind::unavailable:
        return "the moment medium is unavailable";
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can still
    // warn about an unhandled kind.
    return "moment medium error";
}

const char* MomentCommentDeletionError::what() const noexcept
{
    return m_kind == Kind::unavailable ? "the comment is not stored" : "not allowed to delete the comment";
}

} // namespace tessarin
