#pragma once

#include <QString>

#include <exception>

namespace tessarin {

// Failures of the key store. Equal when case and payload are equal.
class KeyStoreError : public std::exception {
public:
    enum class Kind { notFound, status, unexpectedLength };

    // The status of a deleteAll that ran into its limit of deletions.
    static constexpr int deleteLimitStatus = -67671;
    // The status of an index item whose bytes do not decode (the keychain's "unable to decode").
    static constexpr int unreadableIndexStatus = -26275;

    static KeyStoreError notFound(const QString& account);
    // `message` is the keychain's own text for the status; it is not part of the error's identity.
    static KeyStoreError status(int code, const QString& account, const QString& message = {});
    static KeyStoreError unexpectedLength(qint64 expected, qint64 actual);

    Kind kind() const { return m_kind; }
    const QString& account() const { return m_account; }
    int code() const { return m_code; }
    qint64 expected() const { return m_expected; }
    qint64 actual() const { return m_actual; }

    QString description() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    bool operator==(const KeyStoreError& other) const
    {
        return m_kind == other.m_kind && m_account == other.m_account && m_code == other.m_code
            && m_expected == other.m_expected && m_actual == other.m_actual;
    }

private:
    KeyStoreError(Kind kind, QString account, int code, QString message, qint64 expected, qint64 actual);

    Kind m_kind;
    QString m_account;
    int m_code = 0;
    QString m_message;
    qint64 m_expected = 0;
    qint64 m_actual = 0;
    std::string m_what;
};

} // namespace tessarin
