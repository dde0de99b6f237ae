#pragma once

#include <exception>

namespace tessarin {

// A note was set on a contact that is not stored (ChatStore::ContactNoteError). No text of its own.
class ContactNoteError : public std::exception {
public:
    enum class Kind { contactNotFound };

    Kind kind() const { return Kind::contactNotFound; }
    const char* what() const noexcept override { return "contactNotFound"; }
};

} // namespace tessarin
