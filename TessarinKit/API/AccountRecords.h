/*
 * Plain value records: one request that its caller fills and serialises, and three answers that
 * are read from JSON. They hold text and numbers as they travel, without checking hex, base64 or
 * ranges.
 */
#pragma once

#include "TessarinCore/Json/JsonReader.h"

#include <QJsonObject>
#include <QString>

namespace tessarin {

// Body of the registration; keys and certificate as base64, ids as hex.
struct RegisterRequest {
    QString inviteCode;
    QString username;
    QString userId;
    QString ikSigPub;
    QString ikDhPub;
    QString deviceId;
    QString deviceCert;
    // Numbers start at zero so that a default-constructed record never holds indeterminate values.
    qint64 platform = 0;
    quint32 spkId = 0;
    QString spkPub;
    QString spkSig;
    qint64 spkExpiresAt = 0;

    QJsonObject toJson() const;
};

struct RegisterResponse {
    QString userId;
    QString username;
    qint64 dirVersion = 0;
    QString dirHead;

    static RegisterResponse fromJson(const JsonReader& json);
    // Compares every field, so a new one takes part without further code.
    bool operator==(const RegisterResponse&) const = default;
};

struct VerifyResponse {
    QString token;
    QString userId;
    QString deviceId;
    qint64 expiresIn = 0; // seconds

    static VerifyResponse fromJson(const JsonReader& json);
    bool operator==(const VerifyResponse&) const = default;
};

struct Health {
    bool ok = false;
    qint64 conns = 0;
    qint64 serverTime = 0;

    static Health fromJson(const JsonReader& json);
    bool operator==(const Health&) const = default;
};

} // namespace tessarin
