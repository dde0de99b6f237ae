#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessarin::base64 {

// Standard alphabet with "=" padding, no line breaks: the form every byte string takes in
// server JSON.
QString encode(const QByteArray& bytes);

// Only the canonical form is accepted: length a multiple of four, padding only at the end,
// no characters outside the alphabet (no spaces or line breaks skipped).
std::optional<QByteArray> decodeStrict(const QString& text);

} // namespace tessarin::base64
