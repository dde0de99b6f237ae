/*
 * Turns Qt's reachability changes into pathSatisfied, from start() until cancel() drops the
 * connection.
 */
#include "Tessarin/Model/NetworkPathMonitor.h"

#include <QNetworkInformation>

namespace tessarin {

void SystemNetworkPathMonitor::start()
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* information = QNetworkInformation::instance();
    m_link = connect(information, &QNetworkInformation::reachabilityChanged, this,
                     [this](QNetworkInformation::Reachability reachability) {
                         // A change to any lesser state, such as Local or Site, emits nothing, and
                         // the state found at start() is not announced.
                         if (reachability == QNetworkInformation::Reachability::Online)
                             Q_EMIT pathSatisfied();
                     });
}

void SystemNetworkPathMonitor::cancel()
{
    disconnect(m_link);
}

} // namespace tessarin
