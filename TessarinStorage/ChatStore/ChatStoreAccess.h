#pragma once

// Private to the chat store's own .cpp files: the pool access rule as templates, and the
// record statements every family uses.

#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/Records/RecordStatements.h"
#include "TessarinStorage/Database/DatabasePool.h"

namespace tessarin {

// A listing's row limit. SQLite reads a negative LIMIT as "no limit"; a caller's negative limit
// means no rows.
inline int rowLimit(int limit)
{
    return limit < 0 ? 0 : limit;
}

// saveMomentAttachment inside a write transaction the caller holds.
void storeMomentAttachment(Connection& db, MomentAttachmentRecord record);

// The part of storing a message without its row: false when the conversation was cleared
// through the message's envelope, else the conversation's activity, preview and unread count
// follow it.
bool conversationTakesMessage(Connection& db, const MessageRecord& record, bool incrementUnread,
                              const std::optional<QString>& preview);
// storeMessage inside a write transaction the caller holds.
// The conversation's list preview read again from its newest stored message (ChatStoreClearing.cpp).
void recomputeConversationPreview(Connection& db, const ConversationID& convID);

bool storeMessageRow(Connection& db, const MessageRecord& record, bool incrementUnread,
                     const std::optional<QString>& preview);

template <typename Work>
auto ChatStore::read(Work&& work) const
{
    return withPool()->read(std::forward<Work>(work));
}

template <typename Work>
auto ChatStore::write(Work&& work) const
{
    return withPool()->write(std::forward<Work>(work));
}

template <typename T, typename Query>
std::unique_ptr<ValueObservation<T>> ChatStore::observe(std::set<std::string> tables, Query query,
                                                        ObservationPace pace) const
{
    return withPool()->template observe<T>(std::move(tables), std::move(query), pace);
}

} // namespace tessarin
