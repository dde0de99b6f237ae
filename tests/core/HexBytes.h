#pragma once

#include <QByteArray>

namespace tessarin::test {

// Bytes written as hex in a test; spaces are for reading only.
inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace tessarin::test
