#pragma once

#include <QString>

// The manifest path of a moment saved as a favorite, relative to the favorites archive:
// "<owner id>/<favorite id>/snapshot.json", each id 32 hexadecimal digits.
namespace tessarin::FavoriteArchivePath {

bool isManifestPath(const QString& path);

} // namespace tessarin::FavoriteArchivePath
