#pragma once

#include <QString>

namespace tessarin::PreviewWebSchemes {

// The page and its scripts: the "PreviewWeb" resource folder.
inline const QString app = QStringLiteral("qelv-app");
// The previewed document.
inline const QString file = QStringLiteral("qelv-file");
inline const QString host = QStringLiteral("local");

// Makes both schemes known to the web engine, once a process; before its first profile, after
// which it takes no more (makeOffTheRecordProfile).
void registerSchemes();

} // namespace tessarin::PreviewWebSchemes
