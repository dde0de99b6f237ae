#pragma once

#include <QHostAddress>
#include <QString>

namespace tessarin {

// One "candidate:" attribute value, read strictly: the address must be an IP literal (a peer's
// candidate never makes us resolve a name).
struct IceCandidateLine {
    QString foundation;
    int component = 1;
    QString transport; // "udp"
    quint32 priority = 0;
    QHostAddress address;
    quint16 port = 0;
    QString type; // host, srflx, prflx, relay

    // Accepts the value with or without the "a=" prefix. Throws CallMediaError.
    static IceCandidateLine parse(const QString& line);
};

} // namespace tessarin
