#pragma once

#include "TessarinKit/API/APIClient.h"

#include <exception>

namespace tessarin {

// The server refused a group operation (409): someone appended first, or epochs are missing.
class APIClient::GroupOpRejection : public std::exception {
public:
    enum class Kind { conflict, gap };

    static GroupOpRejection conflict(qint64 serverEpoch) { return GroupOpRejection(Kind::conflict, serverEpoch); }
    static GroupOpRejection gap(qint64 serverEpoch) { return GroupOpRejection(Kind::gap, serverEpoch); }

    Kind kind() const { return m_kind; }
    // The group's epoch as read from the server right after the refusal.
    qint64 serverEpoch() const { return m_serverEpoch; }
    const char* what() const noexcept override
    {
        return m_kind == Kind::gap ? "group operation refused: epoch gap" : "group operation refused: conflict";
    }

private:
    GroupOpRejection(Kind kind, qint64 serverEpoch) : m_kind(kind), m_serverEpoch(serverEpoch) {}

    Kind m_kind;
    qint64 m_serverEpoch;
};

} // namespace tessarin
