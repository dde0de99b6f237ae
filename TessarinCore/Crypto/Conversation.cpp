#include "TessarinCore/Crypto/Conversation.h"

#include "Platform/Crypto/Sha256.h"
#include "TessarinCore/Crypto/MessageCrypto.h"
#include "TessarinCore/Protocol/Proto.h"

namespace tessarin::Conversation {

ConversationID directID(const UserID& a, const UserID& b)
{
    // std::array compares its bytes as unsigned values, first byte first.
    const bool aFirst = a.bytes() <= b.bytes();
    crypto::Sha256 sha;
    sha.update(MessageCrypto::label(Proto::DS::conversation));
    sha.update((aFirst ? a : b).toByteArray());
    sha.update((aFirst ? b : a).toByteArray());
    return ConversationID::fromBytes(sha.finalize().left(16));
}

} // namespace tessarin::Conversation
