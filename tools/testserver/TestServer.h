#pragma once

#include <QHostAddress>
#include <QObject>

#include <memory>

class QHttpServer;

namespace tessarin::testserver {

// The loopback reference server. Tests start it in-process on 127.0.0.1 with port 0.
class TestServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address = QHostAddress::LocalHost;
        quint16 port = 0;
        QString dataDir; // empty: state in memory only
    };

    explicit TestServer(Options options, QObject* parent = nullptr);
    ~TestServer() override;

    // Returns false when the port could not be bound.
    bool listen();
    quint16 port() const { return m_port; }
    QString baseUrl() const;

private:
    Options m_options;
    std::unique_ptr<QHttpServer> m_http;
    quint16 m_port = 0;
};

} // namespace tessarin::testserver
