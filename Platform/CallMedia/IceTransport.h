#pragma once

#include "Platform/CallMedia/IceServerConfig.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tessarin {

// One ICE component over libnice, whose agent runs on a GLib thread of its own. Signals reach
// the object's thread queued; send() may be called from any thread.
class IceTransport : public QObject {
    Q_OBJECT
public:
    enum class State { gathering, connecting, connected, failed, disconnected };

    struct ResolvedServers {
        std::optional<QHostAddress> stunHost;
        quint16 stunPort = 3478;
        std::optional<QHostAddress> turnHost;
        quint16 turnPort = 3478;
        QString username;
        QString credential;
    };

    explicit IceTransport(QObject* parent = nullptr);
    ~IceTransport() override;

    // Starts the agent and gathers, on the given local addresses only when any are given; false
    // when libnice refuses.
    bool start(const ResolvedServers& servers, bool relayOnly, const QList<QHostAddress>& localAddresses);
    void setControlling(bool controlling);
    void setRelay(const ResolvedServers& servers);

    QString localUfrag() const;
    QString localPassword() const;
    // "candidate:..." values of every local candidate so far.
    QList<QString> localCandidates() const;
    bool gatheringDone() const { return m_gatheringDone; }

    void setRemoteCredentials(const QString& ufrag, const QString& password);
    // Hands one remote candidate to the agent; false when libnice refuses it.
    bool addRemoteCandidate(const QString& line);
    // New local credentials; the peer's remote credentials must follow.
    void restart();

    void send(const QByteArray& datagram);
    // Types of the selected pair ("host", "srflx", "prflx", "relay"), empty before one exists.
    std::pair<QString, QString> selectedPairTypes() const;

    // Separates the host of "stun:host:port" / "turn:host:port?transport=udp".
    static bool parseServerUrl(const QString& url, QString* scheme, QString* host, quint16* port);

signals:
    void localCandidate(const QString& line);
    void gatheringFinished();
    void stateChanged(IceTransport::State state);
    void datagram(const QByteArray& data);

private:
    struct Native;
    std::unique_ptr<Native> m_native;
    bool m_gatheringDone = false;
};

} // namespace tessarin
