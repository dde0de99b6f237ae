#pragma once

#include <QString>

namespace tessarin::PreviewWebSchemes {

// The page and its scripts: the "PreviewWeb" resource folder.
inline const QString app = QStringLiteral("qelv-app");
// The previewed document.
inline const QString file = QStringLiteral("qelv-file");
inline const QString host = QStringLiteral("local");

// Makes both schemes known to the web engine; before the application object exists.
void registerSchemes();
// Everything the web engine needs before the application object exists: the schemes, its
// switches, and one graphics context shared by all pages, made for the first page
// (WebEngineGraphics).
void prepareApplication();

} // namespace tessarin::PreviewWebSchemes
