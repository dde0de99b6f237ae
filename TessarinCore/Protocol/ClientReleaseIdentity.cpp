/*
 * Supplies the platform and build headers for requests and relays the upgrade announcement through
 * one shared object.
 */
#include "TessarinCore/Protocol/ClientReleaseIdentity.h"

#include "TessarinBuildInfo.h"

#include <QNetworkRequest>

namespace tessarin {

QString ClientReleaseIdentity::platform()
{
    return QStringLiteral("macos");
}

QString ClientReleaseIdentity::build()
{
    return QString::number(TESSARIN_BUILD_NUMBER);
}

void ClientReleaseIdentity::apply(QNetworkRequest& request)
{
    request.setRawHeader(platformHeader, platform().toUtf8());
    request.setRawHeader(buildHeader, build().toUtf8());
}

ClientReleaseIdentity& ClientReleaseIdentity::instance()
{
    // Created on the first call, and C++ makes that initialisation thread-safe; the object's Qt
    // thread is the one that made this call.
    static ClientReleaseIdentity identity;
    return identity;
}

void ClientReleaseIdentity::postUpgradeRequired()
{
    emit instance().upgradeRequired();
}

} // namespace tessarin
