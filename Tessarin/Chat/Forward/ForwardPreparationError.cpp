/*
 * Pairs the reason for a stopped forward with its translated text, stored as UTF-8 so that what()
 * can return a pointer that lives as long as the error.
 */
#include "Tessarin/Chat/Forward/ForwardPreparationError.h"

#include <QCoreApplication>

namespace tessarin {

// description() reads m_kind, which therefore has to stay declared before m_utf8.
ForwardPreparationError::ForwardPreparationError(Kind kind) : m_kind(kind), m_utf8(description().toUtf8()) {}

QString ForwardPreparationError::description() const
{
    return m_kind == Kind::attachmentUnavailable
        ? QCoreApplication::translate("MessageForwardView", "存在尚未下载的附件，无法转发。")
        : QCoreApplication::translate("MessageForwardView", "发送失败");
}

} // namespace tessarin
