#pragma once

#include <QString>

#include <exception>

namespace tessarin {

// Why a contact's star or tags were not changed (ChatStore::ContactPreferencesError); the
// description is what the user sees.
class ContactPreferencesError : public std::exception {
public:
    enum class Kind { contactNotFound, tooManyTags, tagTooLong };

    explicit ContactPreferencesError(Kind kind);
    Kind kind() const { return m_kind; }
    QString description() const;
    const char* what() const noexcept override { return m_utf8.constData(); }

    friend bool operator==(const ContactPreferencesError& a, const ContactPreferencesError& b)
    {
        return a.m_kind == b.m_kind;
    }

private:
    Kind m_kind;
    QByteArray m_utf8;
};

} // namespace tessarin
