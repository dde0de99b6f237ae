/*
 * Builds the exception: what() carries the description as UTF-8, converted for the base class
 * before the members take over the strings.
 */
#include "TessarinCore/Json/JsonDecodeError.h"

#include <utility>

namespace tessarin {

JsonDecodeError::JsonDecodeError(Reason reason, QString description, QString key, QString path, QString detail)
    : std::runtime_error(description.toStdString()),
      m_reason(reason),
      m_description(std::move(description)),
      m_key(std::move(key)),
      m_path(std::move(path)),
      m_detail(std::move(detail))
{
}

} // namespace tessarin
