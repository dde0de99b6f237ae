#pragma once

#include <QByteArray>

namespace tessarin::crypto {

// A secret symmetric key. Its bytes are wiped when the value is destroyed. Copies of a key own
// their bytes: a buffer shared between keys destroyed on two threads at once could be freed by
// both without either wiping it.
class SymmetricKey {
public:
    static constexpr qsizetype defaultSize = 32;

    SymmetricKey() = default;
    explicit SymmetricKey(QByteArray bytes);
    SymmetricKey(const SymmetricKey& other);
    SymmetricKey(SymmetricKey&& other) noexcept;
    SymmetricKey& operator=(const SymmetricKey& other);
    SymmetricKey& operator=(SymmetricKey&& other) noexcept;
    ~SymmetricKey();

    // A fresh 256-bit key from the system generator.
    static SymmetricKey random();

    const QByteArray& bytes() const { return m_bytes; }
    qsizetype size() const { return m_bytes.size(); }
    bool operator==(const SymmetricKey& other) const;

private:
    void wipe();
    QByteArray m_bytes;
};

} // namespace tessarin::crypto
