#pragma once

#include <QJsonValue>

#include <optional>

namespace tessarin {

// The value as a 64-bit integer when it is a JSON number holding a whole value in range;
// nothing for any other value (text, fraction, out of range).
std::optional<qint64> jsonInteger(const QJsonValue& value);

} // namespace tessarin
