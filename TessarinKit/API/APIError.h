#pragma once

#include "TessarinKit/API/APIClient.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace tessarin {

// Every failure of the REST client. Carries no user text: the application model maps it.
class APIClient::APIError : public std::exception {
public:
    enum class Kind { http, transport, decoding, unauthorized };

    static APIError http(int status, QString code, QString message);
    static APIError transport(QString text);
    static APIError decoding(QString text);
    static APIError unauthorized();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }     // http only
    QString code() const { return m_code; }     // http only
    QString message() const { return m_message; } // http only
    QString text() const { return m_text; }     // transport and decoding

    // An authenticated call without a token, or any 401 answer.
    bool isUnauthorized() const;
    // A 401 whose code says the device was removed from the account: logging in again won't help.
    bool isDeviceRevoked() const;

    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    APIError(Kind kind, int status, QString code, QString message, QString text);

    Kind m_kind;
    int m_status = 0;
    QString m_code;
    QString m_message;
    QString m_text;
    QByteArray m_what;
};

} // namespace tessarin
