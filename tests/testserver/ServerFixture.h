#pragma once

// Starts a test server on loopback and speaks to it only over HTTP and WebSocket, as a
// client would: accounts with real keys, signed certificates and prekeys, logins, and
// sockets whose frames can be awaited.

#include "tools/testserver/ServerOptions.h"
#include "tools/testserver/TestControl.h"
#include "tools/testserver/TestServer.h"

#include "Platform/Crypto/Ed25519.h"
#include "TessarinCore/Identifiers/TypedID.h"
#include "TessarinCore/Protocol/Proto.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QWebSocket>

#include <deque>
#include <memory>
#include <optional>

namespace tessarin::testserver::test {

struct HttpResult {
    int status = 0;
    QByteArray body;
    QJsonObject json() const;
    QString errorCode() const;
};

struct TestDevice {
    QString deviceId;
    crypto::Ed25519PrivateKey signingKey = crypto::Ed25519PrivateKey::generate();
    QByteArray cert;
    quint32 prekeyId = 0;
    QByteArray prekeyPub;
    QByteArray prekeySig;
    qint64 prekeyExpiresAt = 0;
    QString token;
};

struct TestAccount {
    QString userId;
    QString username;
    crypto::Ed25519PrivateKey identity = crypto::Ed25519PrivateKey::generate();
    QByteArray ikDhPub;
    QList<TestDevice> devices;
    TestDevice& device(int index = 0) { return devices[index]; }
};

// One WebSocket to the server; received frames queue up until a test takes them.
class TestSocket {
public:
    explicit TestSocket(const QString& baseUrl);
    bool open(const QString& token);
    void send(const QByteArray& frame);
    // The next frame, waiting up to a few seconds; an empty array when none came.
    QByteArray next();
    // Sends a ping and returns every frame that arrived before its pong.
    QList<QByteArray> drain();
    bool waitForClose();
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

private:
    QString m_baseUrl;
    QWebSocket m_socket;
    std::deque<QByteArray> m_frames;
};

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override;
    virtual void adjust(ServerOptions&) {}
    // A new server with the same options in place of the running one.
    void restart();

    HttpResult call(const QString& method, const QString& path, const QJsonObject& body = {}, const QString& token = {});
    HttpResult callRaw(const QString& method, const QString& path, const QByteArray& body, const QString& token = {},
                       const QByteArray& build = {});

    TestAccount makeAccount(const QString& username);
    TestDevice makeDevice(const TestAccount& account, quint32 prekeyId = 0);
    static QByteArray prekeySignature(const TestDevice& device, quint32 id, const QByteArray& pub, qint64 expiresAt);
    QJsonObject registration(const TestAccount& account, const QString& inviteCode = QStringLiteral("invite"));
    QJsonObject deviceBody(const TestDevice& device);
    // Registers and logs the first device in; fails the test on any refusal.
    TestAccount signedUp(const QString& username);
    HttpResult login(TestAccount& account, int deviceIndex = 0);
    // Adds one more device to a signed-up account and logs it in.
    TestDevice& addDevice(TestAccount& account);

    // The HTTP status with which the server answers a WebSocket upgrade.
    int upgradeStatus(const QString& token, const QByteArray& build = QByteArrayLiteral("100"));

    static QByteArray envelope(const TestAccount& from, const TestDevice& device, const QStringList& toDevices,
                               const MessageID& messageId, Proto::MessageClass messageClass = Proto::MessageClass::persistent);

    TestControl& control() { return *server->control(); }

    ServerOptions options;
    std::unique_ptr<TestServer> server;
    QNetworkAccessManager network;
};

} // namespace tessarin::testserver::test
