#include "Tessarin/Platform/WebEngine/WebEngineModule.h"

#include "Tessarin/Platform/WebEngine/WebEngineFlags.h"
#include "Tessarin/Platform/WebEngine/WebEngineGraphics.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QLoggingCategory>

#include <dlfcn.h>

namespace tessarin::WebEngineModule {

namespace {
Q_LOGGING_CATEGORY(webEngineModuleLog, "com.vemlo.tessarin.web")
} // namespace

void prepareApplication()
{
    applySealedWebEngineFlags();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    WebEngineGraphics::deferSharedContext();
}

QString modulePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/tessarin/tessarin-web.so");
}

Entry entry(const char* name)
{
    // The engine's libraries look for the shared context as they are loaded.
    WebEngineGraphics::ensureSharedContext();
    if (void* linked = ::dlsym(RTLD_DEFAULT, name))
        return {reinterpret_cast<QFunctionPointer>(linked), {}};
    QLibrary module(modulePath());
    // The engine cannot be unloaded, and the pages' code is the module's.
    module.setLoadHints(QLibrary::PreventUnloadHint);
    QFunctionPointer function = module.load() ? module.resolve(name) : nullptr;
    if (function)
        return {function, {}};
    qCWarning(webEngineModuleLog) << "web engine module not opened:" << module.errorString();
    return {nullptr, module.errorString()};
}

} // namespace tessarin::WebEngineModule
