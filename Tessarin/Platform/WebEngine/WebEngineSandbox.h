#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace tessarin {

// Whether the web engine can start its renderers sandboxed in this process. As root the engine
// refuses to start its sandbox and ends the whole process at the first page, unless the sandbox
// was turned off by the one who started us (QTWEBENGINE_DISABLE_SANDBOX, or --no-sandbox among
// the engine's flags); we never turn it off ourselves. Ask before anything makes a web profile,
// page or view.
struct WebEngineSandbox {
    bool superuser = false;
    // QTWEBENGINE_DISABLE_SANDBOX: the engine reads any value, even an empty one, as "off".
    std::optional<QByteArray> disableVariable;
    QByteArray chromiumFlags; // QTWEBENGINE_CHROMIUM_FLAGS
    QStringList arguments; // the application's; the engine takes those after --webEngineArgs

    static WebEngineSandbox current();
    // False where starting the engine would end the process.
    bool engineCanStart() const;
};

} // namespace tessarin
