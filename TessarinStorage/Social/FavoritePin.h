#pragma once

// The descriptor of a favorite's own encrypted copy on the server, as kept in its `pin`: JSON
// written by an encoder with no fixed key order, so copies are compared as JSON values.

#include "TessarinCore/Identifiers/TypedID.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tessarin {

class FavoritePin {
public:
    // The bytes are not JSON text with an object or an array at the top.
    class ParseError : public std::exception {
    public:
        explicit ParseError(QString description);
        QString description() const { return m_description; }
        const char* what() const noexcept override { return m_what.c_str(); }

    private:
        QString m_description;
        std::string m_what;
    };

    // Whether `incoming` names the same copy as `stored`: both absent, byte for byte equal,
    // both non-objects, or objects equal as JSON values. An incoming pin that is not JSON
    // throws ParseError; a stored one that is not JSON only ever equals its own bytes, so the
    // favorite can still be replaced.
    static bool sameCopy(const std::optional<QByteArray>& stored, const std::optional<QByteArray>& incoming);

    // The copy's blob when the pin is an object whose "blobId" is a 32-digit hex text.
    // Throws ParseError when the pin is not JSON.
    static std::optional<BlobID> copyBlobID(const QByteArray& pin);
};

} // namespace tessarin
