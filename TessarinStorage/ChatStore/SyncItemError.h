#pragma once

#include <QString>

#include <exception>

namespace tessarin {

// Why a sync change was not staged: a payload that is not JSON where the store must read it,
// or an item whose revision cannot go higher.
class SyncItemError : public std::exception {
public:
    enum class Kind { invalidPayload, revisionExhausted };

    SyncItemError(Kind kind, QString detail);
    Kind kind() const { return m_kind; }
    QString description() const { return m_detail; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_detail;
    QByteArray m_utf8;
};

} // namespace tessarin
