#pragma once

#include <QString>

#include <optional>

namespace tessarin {

// The MIME type of a file from its lower-cased extension: a fixed table first (it travels in
// descriptors, so it must not change with the machine's MIME database), the system's database
// only for extensions the table does not know. None when nothing is known.
std::optional<QString> mimeType(const QString& filePath);

} // namespace tessarin
