#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tessarin::testserver {

// A refusal of one request: the status and the code/message of the error envelope.
// Handlers throw it; the dispatcher turns it into the JSON answer.
class ApiError : public std::exception {
public:
    ApiError(int status, QString code, QString message = {})
        : m_status(status), m_code(std::move(code)), m_message(std::move(message)), m_what(m_code.toUtf8())
    {
    }

    int status() const { return m_status; }
    const QString& code() const { return m_code; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

    static ApiError badRequest(const QString& message) { return ApiError(400, QStringLiteral("bad_request"), message); }
    static ApiError notFound() { return ApiError(404, QStringLiteral("not_found"), QStringLiteral("no such resource")); }
    static ApiError forbidden() { return ApiError(403, QStringLiteral("forbidden"), QStringLiteral("not allowed")); }

private:
    int m_status;
    QString m_code;
    QString m_message;
    QByteArray m_what;
};

} // namespace tessarin::testserver
