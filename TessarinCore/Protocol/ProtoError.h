#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tessarin {

// The one error of every protocol encoder and decoder. Values compare equal when kind and
// payload are equal, so callers can test for a particular failure.
class ProtoError : public std::exception {
public:
    enum class Kind {
        shortHeader,
        unsupportedVersion,
        unsupportedSuite,
        reservedFlagsSet,
        badClass,
        extLenMismatch,
        tooLarge,
        badSigLength,
        tooManyWraps,
        trailingBytes,
        badKeyLength,
        malformed,
        badTLV,
        truncated,
        duplicateDevice,
        decryptionFailed,
        signatureInvalid,
        linkHelloMismatch,
    };

    static ProtoError shortHeader(qint64 got);
    static ProtoError unsupportedVersion(quint8 version);
    static ProtoError unsupportedSuite(quint8 suite);
    static ProtoError reservedFlagsSet(quint8 flags);
    static ProtoError badClass(quint8 messageClass);
    static ProtoError extLenMismatch(qint64 declared, qint64 actual);
    static ProtoError tooLarge(qint64 byteCount);
    static ProtoError badSigLength(qint64 length);
    static ProtoError tooManyWraps(qint64 count);
    static ProtoError trailingBytes(qint64 count);
    static ProtoError badKeyLength(qint64 expected, qint64 got);
    static ProtoError malformed(const QString& text);
    static ProtoError badTLV();
    static ProtoError truncated();
    static ProtoError duplicateDevice();
    static ProtoError decryptionFailed();
    static ProtoError signatureInvalid();
    static ProtoError linkHelloMismatch();

    Kind kind() const { return m_kind; }
    // The single number of the cases that carry one (byte, count or length).
    qint64 value() const { return m_first; }
    // badKeyLength
    qint64 expected() const { return m_first; }
    qint64 got() const { return m_kind == Kind::badKeyLength ? m_second : m_first; }
    // extLenMismatch
    qint64 declared() const { return m_first; }
    qint64 actual() const { return m_second; }
    // malformed
    const QString& text() const { return m_text; }

    // For logs: the text of a malformed input, otherwise the case with its values.
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const ProtoError& other) const
    {
        return m_kind == other.m_kind && m_first == other.m_first && m_second == other.m_second
            && m_text == other.m_text;
    }

private:
    ProtoError(Kind kind, qint64 first = 0, qint64 second = 0, QString text = {});

    Kind m_kind;
    qint64 m_first;
    qint64 m_second;
    QString m_text;
    QByteArray m_what;
};

} // namespace tessarin
