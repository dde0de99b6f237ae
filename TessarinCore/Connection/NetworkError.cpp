/*
 * Stores a failure's text twice, the UTF-8 copy backing the pointer what() returns.
 */
#include "TessarinCore/Connection/NetworkError.h"

#include <utility>

namespace tessarin {

NetworkError::NetworkError(Kind kind, QString description)
    : m_kind(kind)
    , m_description(std::move(description))
    , m_what(m_description.toUtf8())
{
}

} // namespace tessarin
