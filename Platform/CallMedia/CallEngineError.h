#pragma once

#include <exception>
#include <QString>

namespace tessarin {

// Failures of the call media engine; no user-visible texts.
class CallEngineError : public std::exception {
public:
    enum class Kind {
        notPrepared,
        closed,
        missingLocalDescription,
        missingSessionDescription,
        peerConnectionUnavailable,
        configurationRejected,
        // The transport itself failed (ICE agent, DTLS, codec or audio set-up).
        mediaUnavailable,
    };

    explicit CallEngineError(Kind kind, QString detail = {});

    Kind kind() const { return m_kind; }
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }
    bool operator==(const CallEngineError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
    QString m_detail;
    QByteArray m_what;
};

} // namespace tessarin
