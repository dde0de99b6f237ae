/*
 * Turns chosen messages into an ordered list of parts and sends that list to each target chat in
 * turn. Preparation comes first and in full, so an attachment that is not available stops the run
 * before anything is sent. Sending is sequential and stops at the first failure; m_served
 * remembers the finished chats across calls, which is what lets a retry skip them. Both
 * preparation and sending are replaceable functions, with defaults that work through the model.
 */
#include "Tessarin/Chat/Forward/MessageForwarder.h"

#include "Tessarin/Chat/Bubbles/AttachmentContent.h"
#include "Tessarin/Chat/Bubbles/PayloadFields.h"
#include "Tessarin/Chat/Forward/ForwardPreparationError.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace tessarin {

namespace {

// Refuses a part after the first suspension: a coroutine must not throw before it.
QCoro::Task<void> refusePart()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    throw ForwardPreparationError(ForwardPreparationError::Kind::sendFailed);
}

} // namespace

MessageForwarder::MessageForwarder(AppModel* model, PartSender sender, Preparer prepare)
    : m_model(model), m_send(std::move(sender)), m_prepare(std::move(prepare))
{
    // Both defaults capture this, so the forwarder must stay alive and at the same address while
    // they can run.
    if (!m_send)
        m_send = [this](MessageForwardPart part, ConversationID target) { return sendThroughModel(part, target); };
    if (!m_prepare)
        m_prepare = [this](QList<MessageRecord> messages) { return prepareFromModel(messages); };
}

QCoro::Task<QList<MessageForwardPart>> MessageForwarder::prepareFromModel(QList<MessageRecord> messages)
{
    if (!m_model) {
        co_await refusePart();
        co_return {};
    }
    // The lambda carries its own copy of the messages but bare pointers to the store and the
    // vault, so the model must live until the preparation ends.
    const ChatStore* store = &m_model->store();
    const AttachmentVault* vault = &m_model->vault();
    auto prepare = [messages, store, vault] { return prepareParts(messages, *store, *vault); };
    QCoro::Task<QList<MessageForwardPart>> preparing = offMainThread(std::move(prepare));
    co_return co_await std::move(preparing);
}

// Each message yields its text first and then its attachments in store order: a captioned message
// with two files gives Text, File, File. A throw discards the parts gathered so far.
QList<MessageForwardPart> MessageForwarder::prepareParts(QList<MessageRecord> messages, const ChatStore& store,
                                                         const AttachmentVault& vault)
{
    messages.removeIf([](const MessageRecord& m) { return m.recalled; });
    std::sort(messages.begin(), messages.end(), [](const MessageRecord& a, const MessageRecord& b) {
        // Messages with the same time are ordered by id, so the sequence does not depend on the
        // order of selection.
        return a.sentAt != b.sentAt ? a.sentAt < b.sentAt : a.msgID.hex() < b.msgID.hex();
    });
    QList<MessageForwardPart> parts;
    for (const MessageRecord& message : messages) {
        // The caller's copy may be out of date, so the record is read again; a message that has
        // since been deleted or recalled is left out.
        const std::optional<MessageRecord> record = store.fetchMessage(message.msgID);
        if (!record || record->recalled)
            continue;
        const std::optional<MessagePayload> payload = decodedPayload(record->payload);
        const std::vector<AttachmentRecord> attachments = store.fetchMessageAttachments(record->msgID);
        // A file's message carries its name as body: only a real caption travels as a text.
        QList<std::optional<QString>> names;
        for (const AttachmentRecord& attachment : attachments)
            names.append(attachment.name);
        // The payload may name a file differently from the attachment record, so the caption check
        // gets the names from both.
        if (payload && payload->att)
            for (const MessagePayload::Attachment& entry : *payload->att)
                names.append(entry.name);
        if (record->body && !record->body->isEmpty() &&
            (attachments.empty() || shouldShowAttachmentCaption(record->body, names)))
            parts.append({MessageForwardPart::Text{*record->body}});
        for (const AttachmentRecord& attachment : attachments) {
            if (!attachment.localPath || !vault.fileExists(*attachment.localPath))
                throw ForwardPreparationError(ForwardPreparationError::Kind::attachmentUnavailable);
            QUrl url;
            try {
                // Paths from the store stay inside the vault.
                url = QUrl::fromLocalFile(vault.url(*attachment.localPath));
            } catch (...) {
                throw ForwardPreparationError(ForwardPreparationError::Kind::attachmentUnavailable);
            }
            std::optional<MessagePayload::Attachment> voice;
            // Duration and waveform are in the payload, not taken from the attachment record, so
            // the entry is matched by blob id. A voice message without a matching entry or without
            // a duration goes out as a plain file.
            if (record->kind == QLatin1String("voice") && payload && payload->att) {
                for (const MessagePayload::Attachment& entry : *payload->att) {
                    if (entry.blobId == attachment.blobID.hex()) {
                        voice = entry;
                        break;
                    }
                }
            }
            if (voice && voice->durMs)
                parts.append({MessageForwardPart::Voice{url, *voice->durMs, decodeWaveform(voice->waveform)}});
            else
                parts.append({MessageForwardPart::File{url}});
        }
    }
    return parts;
}

// Gives no value on success and the text to show on failure; exceptions from preparing and sending
// are caught and turned into that text. Since m_served outlives the call, one forwarder should be
// used for one set of messages only.
QCoro::Task<std::optional<QString>> MessageForwarder::forward(QList<MessageRecord> messages,
                                                              QSet<ConversationID> targets)
{
    QPointer<AppModel> model = m_model;
    // Only a banner set during this send explains its failure.
    const std::optional<QUuid> bannerBefore = model && model->banner() ? std::optional(model->banner()->id) : std::nullopt;
    std::exception_ptr failure;
    QList<MessageForwardPart> parts;
    QCoro::Task<QList<MessageForwardPart>> preparing = m_prepare(messages);
    try {
        parts = co_await std::move(preparing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        QList<ConversationID> ordered(targets.begin(), targets.end());
        // A QSet has no fixed order; sorting by id makes a retry visit the chats in the same
        // sequence.
        std::sort(ordered.begin(), ordered.end(),
                  [](const ConversationID& a, const ConversationID& b) { return a.hex() < b.hex(); });
        for (const ConversationID& target : ordered) {
            if (m_served.contains(target))
                continue;
            for (const MessageForwardPart& part : parts) {
                QCoro::Task<void> sending = m_send(part, target);
                try {
                    co_await std::move(sending);
                } catch (...) {
                    // Only stored here; the text for the user is chosen once, after the loops.
                    failure = std::current_exception();
                }
                if (failure)
                    break;
            }
            if (failure)
                break;
            // Reached only when all parts went out. With targets A, B and C and a failure in B,
            // only A is recorded; a retry skips A, starts B again from its first part and then
            // serves C.
            m_served.insert(target);
        }
    }
    if (!failure) {
        if (model)
            model->setBanner(AppBanner::success(QCoreApplication::translate("MessageForwardView", "已发送")));
        co_return std::nullopt;
    }
    // The text is chosen in three steps: an unavailable attachment explains itself, otherwise a
    // banner raised during this run is used, and failing that the general message. A sendFailed
    // error deliberately falls through to the banner, which can be more specific.
    try {
        std::rethrow_exception(failure);
    } catch (const ForwardPreparationError& error) {
        if (error.kind() == ForwardPreparationError::Kind::attachmentUnavailable)
            co_return error.description();
    } catch (...) {
    }
    // A banner with the same id as before the run belongs to something else and is ignored.
    if (model && model->banner() && (!bannerBefore || model->banner()->id != *bannerBefore))
        co_return model->banner()->text;
    co_return QCoreApplication::translate("MessageForwardView", "发送失败");
}

// Reports each failure by throwing, which is how forward learns of it. The part is a by-value
// parameter kept in the coroutine frame, so the pointers from get_if stay valid across the awaits.
QCoro::Task<void> MessageForwarder::sendThroughModel(MessageForwardPart part, ConversationID target)
{
    QPointer<AppModel> model = m_model;
    if (!model) {
        co_await refusePart();
        co_return;
    }
    std::optional<ConversationRecord> conversation;
    for (const ConversationRecord& record : model->conversations())
        if (record.convID == target)
            conversation = record;
    if (!conversation) {
        co_await refusePart();
        co_return;
    }
    const bool direct = conversation->kind == ConversationKind::direct;
    if (const auto* text = std::get_if<MessageForwardPart::Text>(&part.content)) {
        if (direct && !conversation->peerUserID) {
            co_await refusePart();
            co_return;
        }
        // Text takes two steps, for direct chats as well: sendText returns the message id that
        // sendTextToGroup then needs. The model is checked in between because it can disappear
        // during the first await.
        const MessageID id = co_await model->session().sendText(target, text->text, std::nullopt, std::nullopt);
        if (!model)
            co_return;
        co_await model->session().sendTextToGroup(id);
    } else if (const auto* file = std::get_if<MessageForwardPart::File>(&part.content)) {
        const bool sent = co_await model->sendAttachment(file->url, target);
        // sendAttachment reports failure as false, which is turned into an exception here so that
        // forward stops.
        if (!sent)
            throw ForwardPreparationError(ForwardPreparationError::Kind::sendFailed);
    } else if (const auto* voice = std::get_if<MessageForwardPart::Voice>(&part.content)) {
        // A direct chat is addressed by its peer and any other kind by the conversation id, so the
        // two are never both set.
        const std::optional<UserID> peer = direct ? conversation->peerUserID : std::nullopt;
        const std::optional<ConversationID> group = direct ? std::nullopt : std::optional(target);
        co_await model->session().sendVoice(peer, group, voice->url.toLocalFile(), voice->durationMs, voice->waveform);
    }
}

} // namespace tessarin
