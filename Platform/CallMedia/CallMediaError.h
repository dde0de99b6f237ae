#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tessarin {

// Refusal of a malformed media input by one of our readers (description, candidate, RTP, RTCP).
class CallMediaError : public std::exception {
public:
    explicit CallMediaError(QString description) : m_description(std::move(description)), m_what(m_description.toUtf8()) {}
    QString description() const { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};

} // namespace tessarin
