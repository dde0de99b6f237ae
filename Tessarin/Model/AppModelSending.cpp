// Saving and delivering text, recall, group members, pin, do-not-disturb and drafts.

#include "Tessarin/Model/AppModel.h"

#include "Platform/Logging/LogCategories.h"
#include "Platform/Logging/LogPrivacy.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "Tessarin/Model/UserMessages.h"
#include "TessarinKit/Session/SessionError.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/UserCharacters.h"

#include <QPointer>

namespace tessarin {

namespace {
constexpr qsizetype quotePreviewLimit = 120;

// Whether the store holds the message as recalled; a failed read counts as not recalled.
QCoro::Task<bool> isRecalled(ChatStore* store, MessageID messageID)
{
    // The read runs away from the main thread, so the lambda captures the pointer and the id by
    // value. A message the store does not have counts as not recalled too.
    try {
        auto reading = offMainThread([store, messageID] { return store->fetchMessage(messageID); });
        const std::optional<MessageRecord> stored = co_await std::move(reading);
        co_return stored && stored->recalled;
    } catch (const std::exception&) {
        co_return false;
    }
}
} // namespace

QCoro::Task<std::optional<MessageID>> AppModel::sendText(QString text, ConversationID to,
                                                         std::optional<MessageRecord> replyTo, QList<UserID> mentions)
{
    // The trimmed text is what gets checked and also what gets sent. A blank text, or a phase
    // other than ready, ends the call with no id and no warning.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !m_phase.is(Phase::Kind::ready))
        co_return std::nullopt;
    QPointer<AppModel> self(this);
    std::optional<MessagePayload::Quote> quote;
    if (replyTo) {
        MessagePayload::Quote q;
        // The ids go into the quote whatever the state of the quoted message. A recalled one just
        // leaves the preview unset, so the reply still points at its target without repeating the
        // text.
        q.mid = replyTo->msgID.hex();
        q.senderUid = replyTo->senderUserID.hex();
        // The quote was chosen earlier: a recall since then must not send its text out again.
        if (!replyTo->recalled && !co_await isRecalled(m_store.get(), replyTo->msgID))
            q.preview = UserCharacters::left(replyTo->body ? *replyTo->body : replyTo->kind, quotePreviewLimit);
        // Reading the store suspended, so the app may have been locked or signed out since the
        // check at the top. Without a reply nothing has suspended yet, which is why this check
        // sits inside the branch.
        if (!self || !self->m_phase.is(Phase::Kind::ready))
            co_return std::nullopt;
        quote = q;
    }
    // Stays unset when nobody is mentioned, so the session gets no list rather than an empty one.
    std::optional<QStringList> mentionTexts;
    if (!mentions.isEmpty()) {
        QStringList hex;
        for (const UserID& user : mentions)
            hex.append(user.hex());
        mentionTexts = hex;
    }
    bool failed = false;
    std::optional<MessageID> id;
    try {
        id = co_await m_session->sendText(to, trimmed, quote, mentionTexts);
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) {
        if (self)
            self->showWarning(AppModelText::tr("消息未能保存，请重试。"));
        co_return std::nullopt;
    }
    // The id stands for a saved message, not a delivered one. Delivery is a second step,
    // deliverMessage, so a failed send does not lose the text.
    co_return id;
}

// Takes the id of a message that sendText has already saved. Failures are logged or shown here and
// not thrown, so callers need no handler of their own.
QCoro::Task<void> AppModel::deliverMessage(MessageID messageID)
{
    if (!m_phase.is(Phase::Kind::ready))
        co_return;
    // A warning left by an earlier attempt would look like the result of this one. A danger banner
    // stays.
    if (m_banner && m_banner->kind == Banner::Kind::warning)
        setBanner(std::nullopt);
    QPointer<AppModel> self(this);
    // Kept as a pointer so it can be rethrown below to be sorted by type, and then passed on whole
    // to rememberGoneAccount.
    std::exception_ptr failure;
    try {
        co_await m_session->sendTextToGroup(messageID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    try {
        std::rethrow_exception(failure);
    } catch (const SessionError& error) {
        qCCritical(log::send).noquote() << "Send failed:" << privateValue(error.description());
        // The log line needs no model, so it is written first; what follows touches members and
        // needs the model alive.
        if (!self)
            co_return;
        // The kinds handled here get a message for the user. A session error of another kind
        // leaves the log line and no banner.
        if (error.kind() == SessionError::Kind::identityChanged || error.kind() == SessionError::Kind::groupChainBroken)
            self->showDanger(self->userMessage(error));
        else if (error.kind() == SessionError::Kind::accountGone) {
            self->showWarning(self->userMessage(error));
            self->rememberGoneAccount(failure);
        }
        else if (error.kind() == SessionError::Kind::notGroupMember) {
            self->showWarning(AppModelText::tr("你已不在此群聊中，无法发送消息。"));
            // The refusal is how a removed member learns of it: the open group shows it at once.
            const std::optional<ConversationID> group = error.conversationID();
            // The user may have opened another chat while the send was running; the refresh is
            // skipped then. An error without a conversation id gives an empty group and skips it
            // too.
            if (group && self->m_selectedConversation == group)
                self->refreshGroupState(*group);
        }
    } catch (const std::exception& error) {
        qCCritical(log::send).noquote() << "Send failed:" << privateValue(QString::fromUtf8(error.what()));
    } catch (...) {
        qCCritical(log::send).noquote() << "Send failed:" << privateValue(QStringLiteral("unknown error"));
    }
}

// Needs a failure that holds an exception, since rethrowing a null pointer is undefined. Errors
// other than accountGone, and those without a user id, are ignored.
void AppModel::rememberGoneAccount(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SessionError& error) {
        if (error.kind() != SessionError::Kind::accountGone || !error.userID() || m_goneAccounts.contains(*error.userID()))
            return;
        // The check above has ruled out a user already in the set, so the signal goes out once for
        // a given account and not again at the next failed send.
        m_goneAccounts.insert(*error.userID());
        Q_EMIT goneAccountsChanged();
    } catch (...) {
    }
}

bool AppModel::peerAccountGone(const ConversationID& conversationID) const
{
    // Avoids the conversation lookup while no account is known to be gone.
    if (m_goneAccounts.isEmpty())
        return false;
    const std::optional<ConversationRecord> conversation = findConversation(conversationID);
    // Applies to direct chats: one member's lost account does not make a group unusable.
    return conversation && conversation->kind == ConversationKind::direct && conversation->peerUserID
        && m_goneAccounts.contains(*conversation->peerUserID);
}

QCoro::Task<void> AppModel::sendText(QString text)
{
    const QList<UserID> noMentions;
    co_await sendText(std::move(text), std::nullopt, noMentions);
}

QCoro::Task<void> AppModel::sendText(QString text, std::optional<MessageRecord> replyTo, QList<UserID> mentions)
{
    if (!m_selectedConversation)
        co_return;
    QPointer<AppModel> self(this);
    // The target is copied at the call, so the text goes to the chat that was open when it was
    // sent, even if the selection changes during the save.
    const std::optional<MessageID> id = co_await sendText(std::move(text), *m_selectedConversation, std::move(replyTo),
                                                          std::move(mentions));
    // No id means the text was refused or could not be saved, and then there is nothing to
    // deliver.
    if (id && self)
        co_await self->deliverMessage(*id);
}

QCoro::Task<void> AppModel::recallMessage(MessageID messageID)
{
    if (!m_selectedConversation)
        co_return;
    co_await recallMessage(messageID, *m_selectedConversation);
}

QCoro::Task<void> AppModel::recallMessage(MessageID messageID, ConversationID conversationID)
{
    const std::optional<ConversationRecord> conversation = findConversation(conversationID);
    if (!conversation)
        co_return;
    QPointer<AppModel> self(this);
    std::exception_ptr failure;
    try {
        // A direct recall is addressed to the peer, a group recall to the conversation. A direct
        // conversation with no peer id has no address, so the call ends there without a warning.
        if (conversation->kind == ConversationKind::direct) {
            if (!conversation->peerUserID)
                co_return;
            co_await m_session->recall(messageID, *conversation->peerUserID);
        } else {
            co_await m_session->recallInGroup(messageID, conversation->convID);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        self->showWarning(AppModelText::tr("撤回失败：") + self->userMessage(failure));
}

// Searches the messages now loaded in the model, so one that is in the store but not loaded gives
// no result. The record returned is a copy and outlives the next setMessages.
std::optional<MessageRecord> AppModel::message(const MessageID& messageID) const
{
    for (const MessageRecord& record : m_messages) {
        if (record.msgID == messageID)
            return record;
    }
    return std::nullopt;
}

std::vector<ContactRecord> AppModel::groupMembersForSelected() const
{
    if (!m_selectedConversation)
        return {};
    const std::optional<ConversationRecord> conversation = findConversation(*m_selectedConversation);
    if (!conversation || conversation->kind != ConversationKind::group)
        return {};
    std::vector<ContactRecord> members;
    for (const GroupMemberRecord& member : m_groupMembers) {
        // Members without a contact record are skipped, and so is the user. The result can thus be
        // shorter than the member list: five members, one of them unknown and one the user, give
        // three.
        const auto contact = m_contacts.constFind(member.userID);
        if (contact == m_contacts.constEnd())
            continue;
        if (m_identity && contact->userID == m_identity->userID)
            continue;
        members.push_back(*contact);
    }
    // The stable sort keeps members with the same display name in member-list order, so they don't
    // swap places between calls.
    std::stable_sort(members.begin(), members.end(), [](const ContactRecord& a, const ContactRecord& b) {
        return a.displayName() < b.displayName();
    });
    return members;
}

// Flips the pin or do-not-disturb flag through the engine (which carries it to the user's
// other devices), then reloads the list, after a failure too; the error is handed back.
QCoro::Task<AppModel::FlagToggle> AppModel::toggleConversationFlag(ConversationID conversationID, bool pin)
{
    const std::optional<ConversationRecord> conversation = findConversation(conversationID);
    // An unknown conversation gives an outcome without a failure, so callers show nothing for it.
    if (!conversation)
        co_return FlagToggle{};
    QPointer<AppModel> self(this);
    // The wanted value is fixed before the first await. The engine is told to set it, not to flip
    // it, so a change arriving meanwhile can't turn the request into its opposite.
    const bool value = pin ? !conversation->pinned : !conversation->muted;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> change = pin ? m_session->setConversationPinned(conversationID, value)
                                       : m_session->setConversationMuted(conversationID, value);
        co_await std::move(change);
    } catch (...) {
        failure = std::current_exception();
    }
    // The store goes with the model: nothing is read once the model is gone.
    if (!self)
        co_return FlagToggle{failure};
    ChatStore* store = m_store.get();
    std::optional<std::vector<ConversationRecord>> reloaded;
    try {
        auto reading = offMainThread([store] { return store->fetchConversations(); });
        reloaded = co_await std::move(reading);
    } catch (const std::exception&) {
        reloaded.reset();
    }
    // Called even when the reload failed, with the list already held: setConversations announces
    // without comparing, so a view that flipped its switch early is set right again.
    if (self)
        self->setConversations(reloaded ? std::move(*reloaded) : self->m_conversations);
    co_return FlagToggle{failure};
}

QCoro::Task<void> AppModel::toggleConversationPinned(ConversationID conversationID)
{
    QPointer<AppModel> self(this);
    const FlagToggle outcome = co_await toggleConversationFlag(conversationID, true);
    if (outcome.failure && self)
        self->showWarning(AppModelText::tr("置顶同步失败：") + self->userMessage(outcome.failure));
}

QCoro::Task<void> AppModel::toggleConversationMuted(ConversationID conversationID)
{
    co_await toggleConversationFlag(conversationID, false);
}

QCoro::Task<void> AppModel::saveDraft(std::optional<QString> draft, ConversationID conversationID)
{
    // The store pointer is taken before the first suspension, and the lambda holds its own copies
    // of draft and id, so no member of the model is read after the await.
    ChatStore* store = m_store.get();
    try {
        auto save = [store, draft, conversationID] { store->setConversationDraft(conversationID, draft); };
        co_await offMainThread(std::move(save));
    } catch (const std::exception&) {
        // A draft that cannot be stored is dropped quietly.
    }
}

} // namespace tessarin
