#include "Tessarin/Platform/WebEngine/WebEngineModule.h"

#include "Tessarin/Platform/WebEngine/WebEngineFlags.h"
#include "Tessarin/Platform/WebEngine/WebEngineGraphics.h"

#include <QCoreApplication>
#include <QFile>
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
    // Kept for the process: the engine cannot be unloaded, and the pages' code is the module's.
    void* module = ::dlopen(QFile::encodeName(modulePath()).constData(), RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);
    void* function = module ? ::dlsym(module, name) : nullptr;
    if (function)
        return {reinterpret_cast<QFunctionPointer>(function), {}};
    const QString error = QString::fromLocal8Bit(::dlerror());
    qCWarning(webEngineModuleLog).noquote() << "web engine module not opened:" << error;
    return {nullptr, error};
}

} // namespace tessarin::WebEngineModule
