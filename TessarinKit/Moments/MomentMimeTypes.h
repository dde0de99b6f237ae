#pragma once

#include <QString>

#include <optional>

namespace tessarin {

// The MIME type of a moments medium by its file extension (case ignored); none for an
// extension that names no picture or movie type.
std::optional<QString> momentMimeType(const QString& fileName);
// Whether the extension names a movie type.
bool isMovieExtension(const QString& fileName);

} // namespace tessarin
