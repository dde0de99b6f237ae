#pragma once

#include <QString>
#include <QUrl>

// The built-in endpoints of the service, fixed when the client is built.
namespace tessarin::TessarinServer {

// https, a DNS host, default port; the application's default server.
const QUrl& primary();
// https, an IPv4 literal, port 2053.
const QUrl& fallback();
// A further host name that names the service together with port 2053.
const QString& aliasHost();

// The three values together, as the router takes them (tests pass loopback ones).
struct Endpoints {
    QUrl primary;
    QUrl fallback;
    QString aliasHost;
};
const Endpoints& builtIn();

} // namespace tessarin::TessarinServer
