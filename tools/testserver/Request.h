#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <optional>

namespace tessarin::testserver {

// The signed-in device a bearer token stands for.
struct Caller {
    QString userId;   // 32 lower-case hex characters
    QString deviceId; // 32 lower-case hex characters
    QString token;
};

// One REST request as the handlers see it: path parameters in order, the query, headers with
// lower-case names, the raw body, and the caller when the route needs a token.
struct Request {
    QString method;
    QString path;
    QStringList args;
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::optional<Caller> caller;

    QByteArray header(QByteArrayView name) const;
    // The caller of an authenticated route; routes without a token never ask.
    const Caller& who() const { return *caller; }
};

} // namespace tessarin::testserver
