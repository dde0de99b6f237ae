/*
 * Builds the errors of attachment operations, each carrying the one value its kind needs. The
 * factories store that value and then call finish(), which renders description() into the bytes
 * what() hands out. isGone() picks one kind out of a failure held in an exception_ptr.
 */
#include "TessarinKit/Messaging/AttachmentError.h"

namespace tessarin {

AttachmentError::AttachmentError(Kind kind) : m_kind(kind) {}

void AttachmentError::finish()
{
    // what() is noexcept and returns a bare pointer, so its text must already sit in a member. Run
    // before the path or id is set, this would render an empty argument.
    m_what = description().toUtf8();
}

AttachmentError AttachmentError::notAFile(const QString& path)
{
    AttachmentError error(Kind::notAFile);
    error.m_path = path;
    error.finish();
    return error;
}

AttachmentError AttachmentError::missingMessage(const MessageID& messageID)
{
    AttachmentError error(Kind::missingMessage);
    error.m_message = messageID;
    error.finish();
    return error;
}

AttachmentError AttachmentError::missingDescriptor(const BlobID& blobID)
{
    AttachmentError error(Kind::missingDescriptor);
    error.m_blob = blobID;
    error.finish();
    return error;
}

AttachmentError AttachmentError::gone(const BlobID& blobID)
{
    AttachmentError error(Kind::gone);
    error.m_blob = blobID;
    error.finish();
    return error;
}

bool AttachmentError::isGone(const std::exception_ptr& failure)
{
    try {
        // The pointer must not be null, since rethrowing a null exception_ptr is undefined.
        std::rethrow_exception(failure);
    } catch (const AttachmentError& error) {
        return error.kind() == Kind::gone;
    } catch (...) {
        return false;
    }
}

QString AttachmentError::description() const
{
    switch (m_kind) {
    case Kind::notAFile:
        return QStringLiteral("notAFile(%1)").arg(m_path);
    case Kind::missingMessage:
        return QStringLiteral("missingMessage(%1)").arg(m_message ? m_message->hex() : QString());
    case Kind::missingDescriptor:
        return QStringLiteral("missingDescriptor(%1)").arg(m_blob ? m_blob->hex() : QString());
    case Kind::gone:
        break;
    }
    return QStringLiteral("gone(%1)").arg(m_blob ? m_blob->hex() : QString());
}

} // namespace tessarin
