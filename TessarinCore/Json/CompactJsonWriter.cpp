/*
 * Builds a JSON object from members added in any order. Each adding method stores the key beside a
 * value already written as JSON, so finish() only has to sort, escape the keys and join.
 * appendJsonString() escapes both the keys and the string values.
 */
#include "TessarinCore/Json/CompactJsonWriter.h"

#include <algorithm>

namespace tessarin {

void appendJsonString(QByteArray& out, const QByteArray& utf8)
{
    static const char hexDigits[] = "0123456789abcdef";
    out += '"';
    for (const char c : utf8) {
        // Unsigned, so the bytes of non-ASCII UTF-8 characters (0x80 and up) do not count as below
        // 0x20 and are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += hexDigits[byte >> 4];
                out += hexDigits[byte & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void CompactJsonWriter::string(const char* key, const QString& value)
{
    QByteArray quoted;
    appendJsonString(quoted, value.toUtf8());
    m_members.emplace_back(key, std::move(quoted));
}

void CompactJsonWriter::string(const char* key, const std::optional<QString>& value)
{
    if (value)
        string(key, *value);
}

void CompactJsonWriter::integer(const char* key, qint64 value)
{
    m_members.emplace_back(key, QByteArray::number(value));
}

void CompactJsonWriter::integer(const char* key, const std::optional<qint64>& value)
{
    if (value)
        integer(key, *value);
}

void CompactJsonWriter::raw(const char* key, QByteArray json)
{
    m_members.emplace_back(key, std::move(json));
}

QByteArray CompactJsonWriter::finish()
{
    // Equal keys are neither merged nor kept in call order, so the output is fixed only when each
    // key is added once.
    std::sort(m_members.begin(), m_members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray out = "{";
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        if (i > 0)
            out += ',';
        appendJsonString(out, m_members[i].first);
        out += ':';
        out += m_members[i].second;
    }
    out += '}';
    return out;
}

} // namespace tessarin
