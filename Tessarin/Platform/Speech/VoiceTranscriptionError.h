#pragma once

#include <QString>

#include <exception>

namespace tessarin {

// Why a voice clip was not turned into text; the description is what the transcript panel shows.
class VoiceTranscriptionError : public std::exception {
public:
    enum class Kind { failed, permissionDenied, unavailable, onDeviceUnavailable, timedOut };

    // `systemText` is the recogniser's own description of a failure; it is only logged.
    explicit VoiceTranscriptionError(Kind kind, QString systemText = {});
    Kind kind() const { return m_kind; }
    QString systemText() const { return m_systemText; }
    QString description() const;
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_systemText;
    QByteArray m_utf8;
};

} // namespace tessarin
