#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace tessarin::testserver {

// One HTTP answer before it is written: status, content type and body.
struct Reply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    bool lost = false; // never written: the connection is closed instead
    bool held = false; // written only when the test releases it

    static Reply json(const QJsonObject& object, int status = 200);
    static Reply bytes(QByteArray data, QByteArray contentType = QByteArrayLiteral("application/octet-stream"));
    static Reply noContent();
    static Reply error(int status, const QString& code, const QString& message);

    // The whole HTTP/1.1 response, for a connection that closes after it.
    QByteArray closingResponse() const;
};

} // namespace tessarin::testserver
