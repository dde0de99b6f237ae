#pragma once

#include "tools/testserver/Reply.h"
#include "tools/testserver/Request.h"

#include <QHash>

namespace tessarin::testserver {

class Router;

// Short-lived mailboxes for linking a device: created and read without a token, posted into
// once by a signed-in device; the first post claims the mailbox.
class LinkService {
public:
    void addRoutes(Router& router);

    static constexpr int lifetimeSeconds = 600;
    static constexpr int maxBlobBytes = 1024 * 1024;

private:
    struct Session {
        qint64 expiresAt = 0;
        bool posted = false;
        QByteArray blob;
        QString posterDeviceId;
    };

    Session* liveSession(const QString& sessionId);
    Reply create(const Request& request);
    Reply post(const Request& request);
    Reply fetch(const Request& request);

    QHash<QString, Session> m_sessions;
};

} // namespace tessarin::testserver
