#pragma once

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QUdpSocket>

namespace tessarin::test {

// Carries the media between two engines through two sockets of its own, until it stops.
class UdpForwarder {
public:
    QUdpSocket towardCaller; // what the callee sees as the caller
    QUdpSocket towardCallee; // what the caller sees as the callee
    quint16 callerPort = 0;
    quint16 calleePort = 0;
    bool running = true;

    UdpForwarder()
    {
        towardCaller.bind(QHostAddress::LocalHost, 0);
        towardCallee.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&towardCaller, &QUdpSocket::readyRead, [this] { pump(towardCaller, towardCallee, callerPort); });
        QObject::connect(&towardCallee, &QUdpSocket::readyRead, [this] { pump(towardCallee, towardCaller, calleePort); });
    }

    // Replaces the engines' own ports by the forwarder's, learning them on the way.
    QString rewrite(const QString& text, bool fromCaller)
    {
        if (!running)
            return text;
        static const QRegularExpression candidate(QStringLiteral("(candidate:\\S+ \\d+ \\S+ \\d+ 127\\.0\\.0\\.1 )(\\d+)"));
        QString result = text;
        QRegularExpressionMatchIterator matches = candidate.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const quint16 port = static_cast<quint16>(match.captured(2).toUInt());
            (fromCaller ? callerPort : calleePort) = port;
            const quint16 replacement = fromCaller ? towardCaller.localPort() : towardCallee.localPort();
            result.replace(match.captured(0), match.captured(1) + QString::number(replacement));
        }
        return result;
    }

private:
    void pump(QUdpSocket& from, QUdpSocket& through, quint16 destination)
    {
        while (from.hasPendingDatagrams()) {
            const QByteArray datagram = from.receiveDatagram().data();
            if (running && destination != 0)
                through.writeDatagram(datagram, QHostAddress::LocalHost, destination);
        }
    }
};

} // namespace tessarin::test
