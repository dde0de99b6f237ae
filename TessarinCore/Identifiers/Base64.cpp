/*
 * Encodes through Qt but decodes by hand, so that each byte string has exactly one accepted text.
 * Full groups of four are handled in a loop and a padded last group separately.
 */
#include "TessarinCore/Identifiers/Base64.h"

#include <array>

namespace tessarin::base64 {

namespace {

// Negative, so OR-ing several values together gives a negative result as soon as one character is
// invalid.
constexpr signed char notInAlphabet = -1;

constexpr std::array<signed char, 128> alphabetValues()
{
    std::array<signed char, 128> values{};
    values.fill(notInAlphabet);
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        values[std::size_t(alphabet[i])] = static_cast<signed char>(i);
    return values;
}

constexpr std::array<signed char, 128> valueOf = alphabetValues();

// The 6-bit value of one character, or notInAlphabet ("=" included).
int value(QChar c)
{
    const char16_t unit = c.unicode();
    // The bounds test keeps characters beyond ASCII from indexing past the table.
    return unit < valueOf.size() ? valueOf[unit] : notInAlphabet;
}

} // namespace

QString encode(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64Encoding));
}

std::optional<QByteArray> decodeStrict(const QString& text)
{
    const qsizetype length = text.size();
    // Also ensures that text which is not empty has at least four characters, so looking at the
    // last two is valid.
    if (length % 4 != 0)
        return std::nullopt;
    if (length == 0)
        return QByteArray();
    // Only the last quantum may be padded, and only at its end.
    const int padding = text[length - 1] != u'=' ? 0 : text[length - 2] != u'=' ? 1 : 2;
    // Eight characters with one "=" give 8 / 4 * 3 - 1 = 5 bytes.
    QByteArray decoded(length / 4 * 3 - padding, Qt::Uninitialized);
    char* out = decoded.data();
    const QChar* in = text.constData();
    const qsizetype whole = padding == 0 ? length : length - 4;
    for (qsizetype i = 0; i < whole; i += 4) {
        const int a = value(in[i]), b = value(in[i + 1]), c = value(in[i + 2]), d = value(in[i + 3]);
        if ((a | b | c | d) < 0)
            return std::nullopt;
        // "TWFu" has the values 19, 22, 5 and 46, which pack into 0x4D616E, the bytes of "Man".
        const quint32 bits = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        *out++ = char(bits >> 16);
        *out++ = char(bits >> 8);
        *out++ = char(bits);
    }
    if (padding != 0) {
        const QChar* last = in + whole;
        // A "=" here has no value, so "T===" is refused. "TQ==" gives 19 and 16 and decodes to
        // "M", while "TR==" has a leftover bit set and is refused.
        const int a = value(last[0]), b = value(last[1]);
        const int c = padding == 1 ? value(last[2]) : 0;
        if ((a | b | c) < 0)
            return std::nullopt;
        // The canonical form leaves the bits beyond the last byte zero.
        if ((padding == 2 && (b & 0x0f) != 0) || (padding == 1 && (c & 0x03) != 0))
            return std::nullopt;
        *out++ = char(a << 2 | b >> 4);
        if (padding == 1)
            *out++ = char((b & 0x0f) << 4 | c >> 2);
    }
    return decoded;
}

} // namespace tessarin::base64
