#pragma once

#include <QByteArray>

namespace tessarin {

// The web engine's switches for pages we show but do not trust, after those the user gave in
// `userFlags` (QTWEBENGINE_CHROMIUM_FLAGS): WebRTC sends no UDP outside a proxy, and a
// renderer's script heap is bounded, so that a document that grows without end ends its own
// renderer and not the machine. A user's own "--js-flags" is kept as it is.
QByteArray sealedWebEngineFlags(const QByteArray& userFlags);
// Puts them into the environment; before the web engine starts.
void applySealedWebEngineFlags();

} // namespace tessarin
