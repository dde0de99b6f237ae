#pragma once

// One account of a benchmark with its own folder, keychain, store and session, not yet signed in.

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <memory>

namespace tessarin::bench {

struct BenchAccount {
    BenchAccount(const QString& folder, const QString& server)
        : keys(std::make_shared<MemoryKeychainBackend>(), QStringLiteral("bench.keys")),
          store(folder + QStringLiteral("/chat.db")),
          api(APIClient::Configuration{QUrl(server), 120}),
          session(api, store, keys, AttachmentVault(folder + QStringLiteral("/Attachments")), Proto::Platform::macOS)
    {
    }
    KeyStore keys;
    ChatStore store;
    APIClient api;
    ChatSession session;
};

} // namespace tessarin::bench
