#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace tessarin {

class Connection;
class Statement;

// The chat database's 32-byte key in SQLCipher's raw-key form ("x'" + 64 hex + "'"), which
// makes SQLCipher use the bytes as they are. It only ever reaches SQLCipher through the
// keying API or a bound argument, never SQL text, and its bytes are wiped when it goes.
class DatabaseKey {
public:
    // Exactly 64 hexadecimal characters; anything else is no key.
    static std::optional<DatabaseKey> fromHex(const QString& hex);
    DatabaseKey(const DatabaseKey&) = default;
    DatabaseKey& operator=(const DatabaseKey&) = default;
    ~DatabaseKey();

    // Keys a connection that has not read its file yet.
    void apply(Connection& connection) const;
    // Binds the key as the KEY argument of an ATTACH statement; the key must outlive the statement.
    void bindTo(Statement& statement, int index) const;

private:
    DatabaseKey() = default;
    static constexpr int kHexLength = 64;
    std::array<char, kHexLength + 3> m_passphrase{};
};

} // namespace tessarin
