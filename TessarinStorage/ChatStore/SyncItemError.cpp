/*
 * Keeps the detail and its UTF-8 copy, which what() points into.
 */
#include "TessarinStorage/ChatStore/SyncItemError.h"

namespace tessarin {

SyncItemError::SyncItemError(Kind kind, QString detail)
    : m_kind(kind), m_detail(std::move(detail)), m_utf8(m_detail.toUtf8())
{
}

} // namespace tessarin
