/*
 * Defines one exception type for a failed device link, told apart by kind() rather than by
 * subclasses. The constructor is private, so errors are made through the named factories, and only
 * malformedPayload takes a detail text.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tessarin {

// The failures of a device link; description() is the text the user is shown.
class LinkError : public std::exception {
public:
    enum class Kind { malformedPayload, alreadyRegistered, timedOut, cancelled, peerTooOld, qrAlreadyUsed, helloNotReceived };

    static LinkError malformedPayload(QString text) { return LinkError(Kind::malformedPayload, std::move(text)); }
    static LinkError alreadyRegistered() { return LinkError(Kind::alreadyRegistered, {}); }
    static LinkError timedOut() { return LinkError(Kind::timedOut, {}); }
    static LinkError cancelled() { return LinkError(Kind::cancelled, {}); }
    static LinkError peerTooOld() { return LinkError(Kind::peerTooOld, {}); }
    static LinkError qrAlreadyUsed() { return LinkError(Kind::qrAlreadyUsed, {}); }
    static LinkError helloNotReceived() { return LinkError(Kind::helloNotReceived, {}); }

    Kind kind() const { return m_kind; }
    // malformedPayload only: what did not decode (never a key).
    QString text() const { return m_text; }
    QString description() const;
    // The pointer is into this object's own bytes, so it must not be kept after the error is
    // destroyed.
    const char* what() const noexcept override { return m_what.constData(); }
    bool operator==(const LinkError& other) const { return m_kind == other.m_kind && m_text == other.m_text; }

private:
    LinkError(Kind kind, QString text);
    // Members are initialised in this order. m_what must stay after m_kind, because its
    // initialiser reads the kind.
    Kind m_kind;
    QString m_text;
    QByteArray m_what;
};

} // namespace tessarin
