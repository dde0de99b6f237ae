/*
 * Seeds group conversations through the chat store, saving for each a signed create operation and
 * then its conversation record, and counts as it goes how many include the contact, so that a
 * lookup's result can be compared with that count.
 */
#include "bench/model_bench/SharedGroupsFigure.h"

#include "TessarinCore/Crypto/GroupChain.h"
#include "TessarinCore/Crypto/GroupOp.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

namespace tessarin::bench {

SharedGroupsSeed generateGroups(const QString& databasePath, const QString& keyHex, const LocalIdentity& identity,
                                int groups, qint64 start)
{
    ChatStore store(databasePath);
    store.open(keyHex);
    SharedGroupsSeed seed;
    seed.contact = UserID::random();
    seed.groups = groups;
    for (int g = 0; g < groups; ++g) {
        const ConversationID id = ConversationID::random();
        // True for g = 0, 3, 6 and so on: 300 groups give 100 shared ones, and a single group is
        // shared.
        const bool withContact = g % 3 == 0;
        seed.shared += withContact ? 1 : 0;
        const QList<UserID> members =
            withContact ? QList<UserID>{seed.contact, UserID::random()} : QList<UserID>{UserID::random()};
        GroupOp create = GroupOp::after(GroupChain::State(id), identity.userID, Proto::GroupOpType::create,
                                        GroupOp::encodeMembers(members), QDateTime::fromMSecsSinceEpoch(start));
        // Signing comes before serialized() below, which supplies the bytes that are stored.
        create.sign(identity.ikSig);
        store.saveGroupOp(GroupOpRecord{id, 0, create.serialized(), start});
        ConversationRecord record = ConversationRecord::make(id, ConversationKind::group, std::nullopt, start + g);
        record.title = QStringLiteral("群聊 %1").arg(g);
        store.saveConversation(record);
    }
    return seed;
}

} // namespace tessarin::bench
