#pragma once

// A generated account for the benchmarks: the keys in a keychain as registration leaves them,
// and a store of many conversations and messages written straight through one keyed connection.

#include "Platform/Keychain/KeychainBackend.h"
#include "TessarinKit/Session/LocalIdentity.h"
#include "TessarinStorage/ChatStore/Records/AttachmentRecord.h"
#include "TessarinStorage/ChatStore/Records/ConversationRecord.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessarin::bench {

struct AccountSeed {
    int conversations = 10'000;
    int messages = 1'000'000;
    // The first conversation holds this many of the messages; the rest are spread over the others.
    int largeConversationMessages = 100'000;
    ConversationKind largeConversationKind = ConversationKind::direct;
    qint64 start = 1'700'000'000'000;
    // The account's identity; a new one when absent.
    std::optional<LocalIdentity> identity;
    // Shapes message n of the large conversation (kind, body, payload, sender) after the defaults
    // and returns the attachment rows it has.
    std::function<std::vector<AttachmentRecord>(MessageRecord&, int n)> shapeLargeMessage;
};

struct SeededAccount {
    LocalIdentity identity;
    ConversationID largeConversation;
    QString databasePath;
    QString keyHex;
};

// Writes the keys through `keychain` under the application's key service and the store at
// root/Tessarin/chat.db (replacing one that is there). Progress goes to stderr.
SeededAccount seedAccount(const QString& root, std::shared_ptr<KeychainBackend> keychain, const AccountSeed& seed);

// The keys and a store that holds only the account (no conversations), for a benchmark that
// writes its own rows through `databasePath` and `keyHex`.
SeededAccount seedEmptyAccount(const QString& root, std::shared_ptr<KeychainBackend> keychain,
                               std::optional<LocalIdentity> identity = std::nullopt, qint64 start = 1'700'000'000'000);

} // namespace tessarin::bench
