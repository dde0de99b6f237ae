#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace tessarin {

// The error of the model's favorites operations; its description is the text shown.
class FavoriteActionError : public std::exception {
public:
    enum class Kind { emptyText, unsupportedKind, missingConversation, missingMoment, missingMomentMedia };

    explicit FavoriteActionError(Kind kind);
    Kind kind() const { return m_kind; }
    QString description() const;
    const char* what() const noexcept override { return m_utf8.constData(); }
    bool operator==(const FavoriteActionError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
    QByteArray m_utf8;
};

} // namespace tessarin
