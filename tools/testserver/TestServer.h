#pragma once

#include "tools/testserver/ServerOptions.h"

#include <QObject>

#include <memory>

class QTcpSocket;

namespace tessarin::testserver {

class TestControl;
struct UpgradeRequest;

// The loopback reference server: the REST interface under "/v1/", the WebSocket "/v1/ws"
// and the health probe on one port. Tests start it in-process on 127.0.0.1 with port 0.
class TestServer : public QObject {
    Q_OBJECT
public:
    using Options = ServerOptions;

    explicit TestServer(Options options, QObject* parent = nullptr);
    ~TestServer() override;

    // Returns false when the port could not be bound, or when the address is not loopback
    // and the options do not allow that.
    bool listen();
    quint16 port() const { return m_port; }
    QString baseUrl() const;

    // The test switches; null unless the options enable test control.
    TestControl* control() const;

    // Writes the state to the data folder now (a no-op without one).
    void saveNow();

private:
    struct Parts;
    void onUpgrade(QTcpSocket* socket, const UpgradeRequest& request);
    void scheduleSave();

    std::unique_ptr<Parts> m_parts;
    quint16 m_port = 0;
};

} // namespace tessarin::testserver
