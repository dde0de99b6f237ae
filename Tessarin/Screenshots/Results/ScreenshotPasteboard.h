#pragma once

#include <QByteArray>

namespace tessarin::ScreenshotPasteboard {

// Replaces the clipboard's contents with PNG data; true when the clipboard holds it afterwards.
bool copyPNG(const QByteArray& png);

} // namespace tessarin::ScreenshotPasteboard
