#pragma once

// The reference server, made, run and destroyed on a thread of its own, as a remote server would
// be: a client still waits for each answer, but the server's work is not charged to its thread.

#include "tools/testserver/TestServer.h"

#include <QList>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

#include <sched.h>

namespace tessarin::bench {

class ServerThread {
public:
    // With `cores`, the server's thread runs on those cores only, as a server on another machine
    // would take none of the client's; without, it shares the cores the bench was given.
    explicit ServerThread(const QList<int>& cores = {})
    {
        // Its name in the thread lists benches print.
        m_thread.setObjectName(QStringLiteral("server"));
        m_thread.start();
        m_context.moveToThread(&m_thread);
        onThread([this, &cores] {
            if (!cores.isEmpty()) {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (const int core : cores)
                    CPU_SET(core, &set);
                if (sched_setaffinity(0, sizeof set, &set) != 0)
                    qFatal("the reference server's thread cannot run on the cores asked for");
            }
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
