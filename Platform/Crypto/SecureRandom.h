#pragma once

#include <QByteArray>

#include <cstddef>

namespace tessarin::crypto {

// Bytes from the operating system's cryptographic generator (libsodium's randombytes).
QByteArray randomBytes(qsizetype count);
void fillRandom(void* buffer, std::size_t count);

} // namespace tessarin::crypto
