/*
 * Builds a store error with its UTF-8 text made once, so what() can return a stored pointer.
 */
#include "TessarinStorage/ChatStore/StoreError.h"

namespace tessarin {

// description() reads m_kind and m_text, so both must be initialised before m_utf8.
StoreError::StoreError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)), m_utf8(description().toUtf8()) {}

QString StoreError::description() const
{
    switch (m_kind) {
    case Kind::migrationFailed:
        return m_text;
    case Kind::locked:
        return QStringLiteral("the chat store is closed");
    case Kind::wrongKey:
        return QStringLiteral("the key does not open the chat database");
    }
    return {};
}

} // namespace tessarin
