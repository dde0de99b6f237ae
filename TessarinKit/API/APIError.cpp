/*
 * Builds the REST client's errors through one factory per kind, each filling just the fields that
 * kind uses, and tells the forms of a 401 apart.
 */
#include "TessarinKit/API/APIError.h"

namespace tessarin {

APIClient::APIError::APIError(Kind kind, int status, QString code, QString message, QString text)
    : m_kind(kind), m_status(status), m_code(std::move(code)), m_message(std::move(message)), m_text(std::move(text))
{
    // Comes last because description() reads the members set above; what() returns a pointer into
    // these bytes.
    m_what = description().toUtf8();
}

APIClient::APIError APIClient::APIError::http(int status, QString code, QString message)
{
    return APIError(Kind::http, status, std::move(code), std::move(message), {});
}

APIClient::APIError APIClient::APIError::transport(QString text)
{
    return APIError(Kind::transport, 0, {}, {}, std::move(text));
}

APIClient::APIError APIClient::APIError::decoding(QString text)
{
    return APIError(Kind::decoding, 0, {}, {}, std::move(text));
}

APIClient::APIError APIClient::APIError::unauthorized()
{
    return APIError(Kind::unauthorized, 0, {}, {}, {});
}

bool APIClient::APIError::isUnauthorized() const
{
    // An authenticated 401 reaches callers as the unauthorized kind with status 0, except
    // device_revoked, which stays http with 401, so both forms count.
    return m_kind == Kind::unauthorized || (m_kind == Kind::http && m_status == 401);
}

bool APIClient::APIError::isDeviceRevoked() const
{
    return m_kind == Kind::http && m_status == 401 && m_code == QLatin1String("device_revoked");
}

QString APIClient::APIError::description() const
{
    switch (m_kind) {
    case Kind::http:
        // A single arg() call fills all places in one pass, so a "%1" inside the server's message
        // stays literal.
        return QStringLiteral("HTTP %1 %2: %3").arg(QString::number(m_status), m_code, m_message);
    case Kind::transport:
    case Kind::decoding:
        return m_text;
    case Kind::unauthorized:
        return QStringLiteral("unauthorized");
    }
    return {};
}

} // namespace tessarin
