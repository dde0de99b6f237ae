#include "tools/testserver/TestServer.h"

#include <QHttpServer>
#include <QHttpServerResponse>

namespace tessarin::testserver {

TestServer::TestServer(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_http(std::make_unique<QHttpServer>())
{
    m_http->route(QStringLiteral("/healthz"), [] {
        return QHttpServerResponse(QByteArrayLiteral("text/plain"), QByteArrayLiteral("ok"));
    });
}

TestServer::~TestServer() = default;

bool TestServer::listen()
{
    m_port = m_http->listen(m_options.address, m_options.port);
    return m_port != 0;
}

QString TestServer::baseUrl() const
{
    return QStringLiteral("http://%1:%2").arg(m_options.address.toString()).arg(m_port);
}

} // namespace tessarin::testserver
