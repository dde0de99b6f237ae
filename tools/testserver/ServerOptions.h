#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace tessarin::testserver {

// How one server instance is set up. The defaults suit tests: loopback, a free port, state
// in memory, any invite code, no build requirement, test control off.
struct ServerOptions {
    QHostAddress address = QHostAddress::LocalHost;
    // Listening elsewhere than loopback must be asked for explicitly.
    bool allowNonLoopback = false;
    quint16 port = 0;
    QString dataDir; // empty: state in memory only

    QStringList inviteCodes; // empty: every invite code is accepted

    // Client release policy: builds below `requiredBuild` are refused with 426.
    int requiredBuild = 0;
    bool blocked = false;
    QString offeredVersion = QStringLiteral("0");
    QString updateUrl;

    // The relays handed out with call credentials. None runs beside this server, so by default
    // none is named: a relay that never answers holds every call's ICE gathering to its bound.
    QStringList turnUrls;

    bool testControl = false;
};

} // namespace tessarin::testserver
