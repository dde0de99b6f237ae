#include "Tessarin/Platform/WebEngine/WebEngineFlags.h"

#include <QList>
#include <QtGlobal>

#include <algorithm>

namespace tessarin {

namespace {
constexpr const char* webrtcPolicy = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp";
// A document the page lays out needs far less: its size is bounded before layout. Beyond it
// V8 ends the renderer, and the preview says the file cannot be shown.
constexpr const char* scriptHeap = "--js-flags=--max-old-space-size=1024";
} // namespace

QByteArray sealedWebEngineFlags(const QByteArray& userFlags)
{
    QByteArray flags = userFlags.trimmed();
    const QList<QByteArray> given = flags.simplified().split(' ');
    const bool userScriptFlags = std::any_of(given.begin(), given.end(), [](const QByteArray& flag) {
        return flag.startsWith("--js-flags");
    });
    // Later switches win over earlier ones of the same name.
    for (const char* ours : {webrtcPolicy, userScriptFlags ? nullptr : scriptHeap}) {
        if (!ours)
            continue;
        if (!flags.isEmpty())
            flags += ' ';
        flags += ours;
    }
    return flags;
}

void applySealedWebEngineFlags()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", sealedWebEngineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}

} // namespace tessarin
