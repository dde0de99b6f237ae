/*
 * Takes a snapshot of what decides the engine's sandbox (user, environment, application arguments)
 * and judges it in a separate step, which reads nothing but the struct's fields.
 */
#include "Tessarin/Platform/WebEngine/WebEngineSandbox.h"

#include <QCoreApplication>

#include <unistd.h>

namespace tessarin {

WebEngineSandbox WebEngineSandbox::current()
{
    WebEngineSandbox sandbox;
    sandbox.superuser = ::geteuid() == 0;
    if (qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        sandbox.disableVariable = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    sandbox.chromiumFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (QCoreApplication::instance())
        sandbox.arguments = QCoreApplication::arguments();
    return sandbox;
}

bool WebEngineSandbox::engineCanStart() const
{
    if (!superuser || disableVariable)
        return true;
    const QByteArray noSandbox("--no-sandbox");
    for (const QByteArray& flag : chromiumFlags.simplified().split(' '))
        if (flag == noSandbox)
            return true;
    // Only a --no-sandbox after --webEngineArgs counts; when none follows, indexOf gives -1, which
    // is never above a position of 0 or more.
    const qsizetype engineArguments = arguments.indexOf(QStringLiteral("--webEngineArgs"));
    return engineArguments >= 0 && arguments.indexOf(QString::fromLatin1(noSandbox), engineArguments + 1) > engineArguments;
}

} // namespace tessarin
