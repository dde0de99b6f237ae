#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tessarin {

// An audio file could not be recorded to or played from; the description comes from the media
// library (a missing element, a file that cannot be read).
class AudioFileError : public std::exception {
public:
    explicit AudioFileError(QString description) : m_description(std::move(description)),
                                                   m_utf8(m_description.toUtf8()) {}
    QString description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};

} // namespace tessarin
