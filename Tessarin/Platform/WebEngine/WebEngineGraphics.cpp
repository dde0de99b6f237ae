#include "Tessarin/Platform/WebEngine/WebEngineGraphics.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

QT_BEGIN_NAMESPACE
// Qt's own hook for the context every other one shares with (exported, not in a public header).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace tessarin::WebEngineGraphics {

namespace {
QOpenGLContext* standInContext = nullptr;
QOpenGLContext* madeContext = nullptr;

void deleteMadeContext()
{
    if (qt_gl_global_share_context() == madeContext)
        qt_gl_set_global_share_context(nullptr);
    delete madeContext;
    madeContext = nullptr;
}

void endDeferral()
{
    if (!standInContext)
        return;
    if (qt_gl_global_share_context() == standInContext)
        qt_gl_set_global_share_context(nullptr);
    delete standInContext;
    standInContext = nullptr;
}

// Start-up routines run inside the application object's constructor, in an order Qt does not
// promise: the stand-in goes at the loop's first turn, after the engine's routine has seen it.
void endDeferralSoon()
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), &endDeferral, Qt::QueuedConnection);
}
} // namespace

void deferSharedContext()
{
    // Under Qt::AA_ShareOpenGLContexts Qt makes the context itself too, unless one is there.
    if (standInContext || qt_gl_global_share_context() || QCoreApplication::instance())
        return;
    standInContext = new QOpenGLContext;
    qt_gl_set_global_share_context(standInContext);
    qAddPreRoutine(endDeferralSoon);
}

void ensureSharedContext()
{
    endDeferral();
    if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    madeContext = new QOpenGLContext;
    madeContext->setScreen(QGuiApplication::primaryScreen());
    madeContext->setFormat(QSurfaceFormat::defaultFormat());
    madeContext->create();
    qt_gl_set_global_share_context(madeContext);
    // Routines run last-added first: the engine's own, added when its first profile is made, end before
    // the context they draw with.
    qAddPostRoutine(deleteMadeContext);
}

} // namespace tessarin::WebEngineGraphics
