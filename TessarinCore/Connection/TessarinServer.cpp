/*
 * Hands out the endpoints, each built from string-literal macros on first use, so static
 * initialisers elsewhere may call these functions; the returned references stay valid until
 * program exit.
 */
#include "TessarinCore/Connection/TessarinServer.h"

namespace tessarin::TessarinServer {

const QUrl& primary()
{
    static const QUrl url(QStringLiteral(TESSARIN_SERVER_PRIMARY));
    return url;
}

const QUrl& fallback()
{
    static const QUrl url(QStringLiteral(TESSARIN_SERVER_FALLBACK));
    return url;
}

const QString& aliasHost()
{
    static const QString host = QStringLiteral(TESSARIN_SERVER_ALIAS_HOST);
    return host;
}

const Endpoints& builtIn()
{
    static const Endpoints endpoints{primary(), fallback(), aliasHost()};
    return endpoints;
}

} // namespace tessarin::TessarinServer
