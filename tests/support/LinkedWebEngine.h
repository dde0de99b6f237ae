#pragma once

#include "Tessarin/Platform/WebEngine/WebEngineFlags.h"

#include <QCoreApplication>

namespace tessarin::test {

// The programs that link the web pages (the web suites, the tour, the preview bench) start the
// engine as Qt asks of them: its switches and shared graphics contexts before the application
// object, whose construction then makes the engine's context.
inline void prepareLinkedWebEngine()
{
    applySealedWebEngineFlags();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace tessarin::test
