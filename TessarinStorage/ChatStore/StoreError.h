#pragma once

#include <QString>

#include <exception>

namespace tessarin {

// The chat store's own failures (ChatStore::StoreError). Database errors pass through as
// DatabaseError.
class StoreError : public std::exception {
public:
    enum class Kind {
        migrationFailed, // converting a plaintext database failed; text says at which step
        locked,          // the store is closed
        wrongKey,        // the key does not open the database
    };

    static StoreError migrationFailed(QString text) { return StoreError(Kind::migrationFailed, std::move(text)); }
    static StoreError locked() { return StoreError(Kind::locked, {}); }
    static StoreError wrongKey() { return StoreError(Kind::wrongKey, {}); }

    Kind kind() const { return m_kind; }
    // The text of migrationFailed; empty for the other cases.
    const QString& text() const { return m_text; }
    QString description() const;
    const char* what() const noexcept override { return m_utf8.constData(); }

    friend bool operator==(const StoreError& a, const StoreError& b)
    {
        return a.m_kind == b.m_kind && a.m_text == b.m_text;
    }

private:
    StoreError(Kind kind, QString text);

    Kind m_kind;
    QString m_text;
    QByteArray m_utf8;
};

} // namespace tessarin
