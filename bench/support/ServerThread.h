#pragma once

// The reference server, made, run and destroyed on a thread of its own, as a remote server would
// be: a client still waits for each answer, but the server's work is not charged to its thread.

#include "tools/testserver/TestServer.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

namespace tessarin::bench {

class ServerThread {
public:
    ServerThread()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        onThread([this] {
            m_server = std::make_unique<testserver::TestServer>(testserver::ServerOptions{});
            if (m_server->listen())
                m_baseUrl = m_server->baseUrl();
        });
        if (m_baseUrl.isEmpty())
            qFatal("the reference server did not start");
    }
    ~ServerThread()
    {
        onThread([this] { m_server.reset(); });
        m_thread.quit();
        m_thread.wait();
    }
    QString baseUrl() const { return m_baseUrl; }

private:
    void onThread(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<testserver::TestServer> m_server;
    QString m_baseUrl;
};

} // namespace tessarin::bench
