#include "TessarinCore/Identifiers/Base64.h"

namespace tessarin::base64 {

QString encode(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64Encoding));
}

std::optional<QByteArray> decodeStrict(const QString& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    if (QString::fromLatin1(ascii) != text) // characters outside Latin-1 were folded
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(
        ascii, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Re-encoding must give the text back: this also refuses unused bits that are not zero.
    if (!result || result.decoded.toBase64(QByteArray::Base64Encoding) != ascii)
        return std::nullopt;
    return std::move(result.decoded);
}

} // namespace tessarin::base64
