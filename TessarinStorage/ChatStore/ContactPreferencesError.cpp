/*
 * Turns the reason for a refused change into translated text, kept as UTF-8 so that what() can
 * return a pointer into it.
 */
#include "TessarinStorage/ChatStore/ContactPreferencesError.h"

#include <QCoreApplication>

namespace tessarin {

// description() reads m_kind, so m_kind must stay declared before m_utf8.
ContactPreferencesError::ContactPreferencesError(Kind kind) : m_kind(kind), m_utf8(description().toUtf8()) {}

QString ContactPreferencesError::description() const
{
    switch (m_kind) {
    case Kind::contactNotFound:
        return QCoreApplication::translate("ContactPreferencesError", "联系人不存在");
    case Kind::tooManyTags:
        return QCoreApplication::translate("ContactPreferencesError", "最多可设置 20 个标签");
    case Kind::tagTooLong:
        return QCoreApplication::translate("ContactPreferencesError", "每个标签最多 32 个字符");
    }
    return {};
}

} // namespace tessarin
