#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace tessarin {

// Appends `utf8` as a JSON string in the writer's escaping ("/" as "\/", controls as \u00XX).
void appendJsonString(QByteArray& out, const QByteArray& utf8);

// Writes one JSON object byte for byte the same every time: no spaces, keys in ascending byte
// order, "/" escaped as "\/" and other control characters as \u00XX. QJsonDocument cannot
// escape "/", and signed or hashed records need the exact bytes.
class CompactJsonWriter {
public:
    void string(const char* key, const QString& value);
    void string(const char* key, const std::optional<QString>& value); // left out when none
    void integer(const char* key, qint64 value);
    void integer(const char* key, const std::optional<qint64>& value); // left out when none
    // `json` is already written, e.g. a nested object or array.
    void raw(const char* key, QByteArray json);

    QByteArray finish();

private:
    std::vector<std::pair<QByteArray, QByteArray>> m_members;
};

} // namespace tessarin
