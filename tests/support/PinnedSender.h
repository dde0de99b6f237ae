#pragma once

// A recipient's installation as registration and a first message from a sender leave it: the
// identity in the key store, and in the store the account, the sender's identity pinned and its
// device listed. For the receive pipeline's tests and its benchmark.

#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/Session/LocalIdentity.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/RunTask.h"

#include <QDateTime>

namespace tessarin::test {

// Leaves the store closed, for the session to open.
inline void installWithPinnedSender(KeyStore& keys, ChatStore& store, const LocalIdentity& recipient,
                                    const LocalIdentity& sender)
{
    runTask(recipient.save(keys));
    runTask(keys.savePrekeyIndex(QList<std::uint32_t>{recipient.spkID}, recipient.deviceID));
    store.open(LocalDatabaseKey::sqlcipherKeyHex(recipient.adk.bytes()));
    store.saveAccount(AccountRecord::make(recipient.userID, recipient.username, recipient.deviceID,
                                          QStringLiteral("http://127.0.0.1:9"), 0));
    store.pinContactIdentity(sender.userID, sender.username, sender.ikSig.publicKey().raw(),
                             sender.ikDh.publicKey().raw(), 1, QByteArray("head"), QDateTime::currentDateTimeUtc());
    PeerDeviceRecord device;
    device.deviceID = sender.deviceID;
    device.userID = sender.userID;
    device.platform = 2;
    store.replacePeerDevices(sender.userID, {device});
    store.close();
}

} // namespace tessarin::test
