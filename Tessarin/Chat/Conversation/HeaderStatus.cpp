/*
 * Works out the header's status line from the contact and group state, and finds whom a call would
 * go to.
 */
#include "Tessarin/Chat/Conversation/HeaderStatus.h"

#include <QCoreApplication>

#include <algorithm>

namespace tessarin {

HeaderStatus HeaderStatus::make(const std::optional<ContactRecord>& peer, std::optional<bool> groupHealthy,
                                bool selectedIsGroup)
{
    HeaderStatus status;
    // A changed identity outranks verification: a verified peer with identityChangedAt set is red,
    // not green.
    if (peer)
        status.color = peer->identityChangedAt ? Color::red : (peer->verified ? Color::green : Color::secondary);
    const bool groupWarning = groupHealthy.has_value() && !*groupHealthy;
    // Green and secondary alone show nothing: a verified peer with no group warning returns early,
    // with its colour set and the text empty.
    status.shown = status.color == Color::red || groupWarning;
    if (!status.shown)
        return status;
    if (selectedIsGroup && groupWarning)
        status.text = QCoreApplication::translate("ChatView", "⚠️ 群成员记录校验不通过");
    else if (!peer)
        status.text.clear();
    else if (peer->identityChangedAt)
        status.text = QCoreApplication::translate("ChatView", "安全码已变更");
    else
        status.text = peer->verified ? QCoreApplication::translate("ChatView", "已验证")
                                     : QCoreApplication::translate("ChatView", "未验证安全码");
    return status;
}

std::optional<UserID> callPeer(const std::vector<ConversationRecord>& conversations, const ConversationID& id,
                               bool isSelfConversation)
{
    const auto found = std::find_if(conversations.cbegin(), conversations.cend(),
                                    [&](const ConversationRecord& c) { return c.convID == id; });
    // An id missing from the list gives none, just as a group or the chat with oneself does.
    if (found == conversations.cend() || found->kind != ConversationKind::direct || isSelfConversation)
        return std::nullopt;
    return found->peerUserID;
}

} // namespace tessarin
