#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QString>

#include <exception>
#include <string>

namespace tessarin {

// A moments operation that cannot go on with what is stored locally. No user text: the
// application model shows its own.
class MomentsError : public std::exception {
public:
    enum class Kind { noEpochKey, malformed, notAuthor };

    static MomentsError noEpochKey(const UserID& user);
    static MomentsError malformed(const QString& text);
    static MomentsError notAuthor();

    Kind kind() const { return m_kind; }
    const UserID& user() const { return m_user; } // noEpochKey only
    const QString& text() const { return m_text; } // malformed only
    const char* what() const noexcept override { return m_what.c_str(); }
    bool operator==(const MomentsError& other) const
    {
        return m_kind == other.m_kind && m_user == other.m_user && m_text == other.m_text;
    }

private:
    MomentsError(Kind kind, UserID user, QString text);

    Kind m_kind;
    UserID m_user;
    QString m_text;
    std::string m_what;
};

// Why one moment medium could not be made available locally.
class MomentImageError : public std::exception {
public:
    enum class Kind { missingDescriptor, unverifiedPost, timedOut, unavailable };
    explicit MomentImageError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    const char* what() const noexcept override;
    bool operator==(const MomentImageError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

// Why a comment cannot be deleted.
class MomentCommentDeletionError : public std::exception {
public:
    enum class Kind { unavailable, notAllowed };
    explicit MomentCommentDeletionError(Kind kind) : m_kind(kind) {}
    Kind kind() const { return m_kind; }
    const char* what() const noexcept override;
    bool operator==(const MomentCommentDeletionError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};

} // namespace tessarin
