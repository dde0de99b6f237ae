/*
 * Finds a header by name regardless of case; the first match wins, an absent one reads as empty.
 */
#include "tools/testserver/Request.h"

namespace tessarin::testserver {

QByteArray Request::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace tessarin::testserver
