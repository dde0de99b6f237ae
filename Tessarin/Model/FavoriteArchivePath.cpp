/*
 * Accepts a path only when the whole string matches, as \A and \z rule out even a trailing
 * newline.
 */
#include "Tessarin/Model/FavoriteArchivePath.h"

#include <QRegularExpression>

namespace tessarin::FavoriteArchivePath {

bool isManifestPath(const QString& path)
{
    static const QRegularExpression form(QStringLiteral("\\A[0-9a-fA-F]{32}/[0-9a-fA-F]{32}/snapshot\\.json\\z"));
    return form.match(path).hasMatch();
}

} // namespace tessarin::FavoriteArchivePath
