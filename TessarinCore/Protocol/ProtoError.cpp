/*
 * Creates the protocol errors through one factory per kind and renders them as text. The factories
 * all go through the private constructor, which stores up to two numbers or a text and prepares
 * the message once for what(). What the numbers mean depends on the kind, so the factories,
 * description() and the accessors in the header have to agree on their order.
 */
#include "TessarinCore/Protocol/ProtoError.h"

#include <utility>

namespace tessarin {

ProtoError::ProtoError(Kind kind, qint64 first, qint64 second, QString text)
    : m_kind(kind)
    , m_first(first)
    , m_second(second)
    , m_text(std::move(text))
{
    // Runs in the body because description() reads the members initialized above. The bytes are
    // kept in the object since what() returns a pointer into them and must not throw.
    m_what = description().toUtf8();
}

// The braces call the private constructor, whose defaults fill the unused number with 0 and leave
// the text empty. Equality compares those fields too, so they need fixed values.
ProtoError ProtoError::shortHeader(qint64 got) { return {Kind::shortHeader, got}; }
ProtoError ProtoError::unsupportedVersion(quint8 version) { return {Kind::unsupportedVersion, version}; }
ProtoError ProtoError::unsupportedSuite(quint8 suite) { return {Kind::unsupportedSuite, suite}; }
ProtoError ProtoError::reservedFlagsSet(quint8 flags) { return {Kind::reservedFlagsSet, flags}; }
ProtoError ProtoError::badClass(quint8 messageClass) { return {Kind::badClass, messageClass}; }
// Declared goes first and actual second; both are qint64, so a swap would compile and only show in
// the message.
ProtoError ProtoError::extLenMismatch(qint64 declared, qint64 actual) { return {Kind::extLenMismatch, declared, actual}; }
ProtoError ProtoError::tooLarge(qint64 byteCount) { return {Kind::tooLarge, byteCount}; }
ProtoError ProtoError::badSigLength(qint64 length) { return {Kind::badSigLength, length}; }
ProtoError ProtoError::tooManyWraps(qint64 count) { return {Kind::tooManyWraps, count}; }
ProtoError ProtoError::trailingBytes(qint64 count) { return {Kind::trailingBytes, count}; }
ProtoError ProtoError::badKeyLength(qint64 expected, qint64 got) { return {Kind::badKeyLength, expected, got}; }
ProtoError ProtoError::malformed(const QString& text) { return {Kind::malformed, 0, 0, text}; }
ProtoError ProtoError::badTLV() { return {Kind::badTLV}; }
ProtoError ProtoError::truncated() { return {Kind::truncated}; }
ProtoError ProtoError::duplicateDevice() { return {Kind::duplicateDevice}; }
ProtoError ProtoError::decryptionFailed() { return {Kind::decryptionFailed}; }
ProtoError ProtoError::signatureInvalid() { return {Kind::signatureInvalid}; }
ProtoError ProtoError::linkHelloMismatch() { return {Kind::linkHelloMismatch}; }

QString ProtoError::description() const
{
    // For the kinds with a single number: a tooLarge error of 600000 bytes reads
    // "tooLarge(600000)".
    const auto one = [this](const char* name) {
        return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(m_first);
    };
    // There is no default case, so compilers that check enum switches can warn when a new kind has
    // no text.
    switch (m_kind) {
    case Kind::shortHeader:
        return QStringLiteral("shortHeader(got: %1)").arg(m_first);
    case Kind::unsupportedVersion:
        return one("unsupportedVersion");
    case Kind::unsupportedSuite:
        return one("unsupportedSuite");
    case Kind::reservedFlagsSet:
        return one("reservedFlagsSet");
    case Kind::badClass:
        return one("badClass");
    case Kind::extLenMismatch:
        return QStringLiteral("extLenMismatch(declared: %1, actual: %2)").arg(m_first).arg(m_second);
    case Kind::tooLarge:
        return one("tooLarge");
    case Kind::badSigLength:
        return one("badSigLength");
    case Kind::tooManyWraps:
        return one("tooManyWraps");
    case Kind::trailingBytes:
        return one("trailingBytes");
    case Kind::badKeyLength:
        return QStringLiteral("badKeyLength(expected: %1, got: %2)").arg(m_first).arg(m_second);
    case Kind::malformed:
        return m_text;
    case Kind::badTLV:
        return QStringLiteral("badTLV");
    case Kind::truncated:
        return QStringLiteral("truncated");
    case Kind::duplicateDevice:
        return QStringLiteral("duplicateDevice");
    case Kind::decryptionFailed:
        return QStringLiteral("decryptionFailed");
    case Kind::signatureInvalid:
        return QStringLiteral("signatureInvalid");
    case Kind::linkHelloMismatch:
        return QStringLiteral("linkHelloMismatch");
    }
    // Not reached for a named kind, as each case above returns.
    return {};
}

} // namespace tessarin
