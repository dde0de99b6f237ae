// The message's action list (copy, forward, favorite, quote, delete, multi-select, recall,
// reminder, read aloud, translation, open, save as), its plain text and the recall flow.

#include "Tessarin/Chat/Bubbles/MessageBubble.h"

#include "Tessarin/Chat/Bubbles/CallRecordBubble.h"
#include "Tessarin/Chat/Bubbles/PayloadFields.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinKit/Session/ChatSession.h"

#include <QCoreApplication>
#include <QPointer>

namespace tessarin {

namespace {

// The match is exact and case-sensitive, so a kind this code does not name falls through to the
// generic branches of its callers.
bool isKind(const MessageRecord& message, const char* kind)
{
    return message.kind == QLatin1String(kind);
}

} // namespace

// Gives the text that the copy action puts on the clipboard. The order of the tests matters: a
// call record is answered from its payload before the body is looked at, and the bracketed
// placeholders are reached only when the body is missing or empty.
QString MessageBubble::plainText() const
{
    const MessageRecord& message = m_inputs.message;
    if (isKind(message, "callLog")) {
        const std::optional<MessagePayload>& payload = decodedPayload();
        // Without a decoded payload both values are passed as nullopt, so the status text still
        // gets the message's direction.
        return CallRecordBubble::statusText(payload ? payload->outcome : std::nullopt,
                                            payload ? payload->durationSec : std::nullopt, message.outgoing);
    }
    if (message.body && !message.body->isEmpty())
        return *message.body;
    if (isKind(message, "image"))
        return tr("[图片]");
    if (isKind(message, "file"))
        return tr("[文件]");
    if (isKind(message, "voice"))
        return tr("[语音]");
    // The fallback shows the raw kind untranslated: a kind of "sticker" gives "[sticker]".
    return QStringLiteral("[") + message.kind + QStringLiteral("]");
}

// Keeps the payload's order and leaves out each attachment that has no usable blob ID, no record
// in the inputs or no local URL. The result can therefore be shorter than the attachment list, or
// empty.
QList<AttachmentSaveItem> MessageBubble::saveAsItems() const
{
    QList<AttachmentSaveItem> items;
    for (const MessagePayload::Attachment& attachment : payloadAttachments()) {
        const std::optional<BlobID> blob = optionalID<BlobID>(attachment.blobId);
        if (!blob)
            continue;
        const auto record = m_inputs.attachments.constFind(*blob);
        // Testing localURL here matters because calling an empty std::function throws.
        if (record == m_inputs.attachments.constEnd() || !m_inputs.localURL)
            continue;
        const std::optional<QUrl> url = m_inputs.localURL(record.value());
        if (!url)
            continue;
        // The record's name wins over the one in the payload, and the URL's file name serves only
        // when neither is set.
        QString name = record->name ? *record->name : attachment.name.value_or(url->fileName());
        items.append({*url, name});
    }
    return items;
}

bool MessageBubble::recallAllowed() const
{
    return ChatSession::isRecallable(m_inputs.message, m_environment.now());
}

// Decides whether copying makes sense, then leaves the list to contextMenuItems. A text message
// with a body gets the copy action; another kind gets it only when its body says more than an
// attachment's name.
QList<MessageTextAction> MessageBubble::messageActions() const
{
    const MessageRecord& message = m_inputs.message;
    bool includeCopy = false;
    if (message.body) {
        if (isKind(message, "text")) {
            includeCopy = true;
        } else if (!message.body->isEmpty()) {
            const QList<MessagePayload::Attachment> attachments = payloadAttachments();
            // A file message with the body "a.pdf" and an attachment named "a.pdf" gets no copy
            // action, while the body "see page 3" does. With no attachments none_of is true, so
            // the body can be copied.
            includeCopy = std::none_of(attachments.begin(), attachments.end(),
                                       [&](const MessagePayload::Attachment& a) { return a.name == message.body; });
        }
    }
    return contextMenuItems(includeCopy);
}

// Builds the actions in display order. The closures hold copies of the message and callbacks, so a
// list kept by a menu does not depend on later changes to the inputs.
QList<MessageTextAction> MessageBubble::contextMenuItems(bool includeCopy) const
{
    const MessageRecord& message = m_inputs.message;
    if (message.recalled || m_inputs.selectionActive)
        return {};
    const MessageBubbleInputs& row = m_inputs;
    const MessageBubbleServices& services = m_environment.services;
    // The callback is tested when the action runs, not when it is listed: an entry whose callback
    // is unset still appears and does nothing.
    auto withMessage = [message](const std::function<void(const MessageRecord&)>& action) -> std::function<void()> {
        return [message, action] {
            if (action)
                action(message);
        };
    };
    QList<MessageTextAction> items;
    // QT_TRANSLATE_NOOP only marks a string for extraction, so the item carries the source title
    // and not its translation.
    auto add = [&items](const char* title, std::function<void()> perform) {
        items.append({QString::fromUtf8(title), std::move(perform)});
    };
    // Call records stop here with delete and multi-select only.
    if (isKind(message, "callLog")) {
        add(QT_TRANSLATE_NOOP("MessageActions", "删除"), withMessage(row.onDelete));
        add(QT_TRANSLATE_NOOP("MessageActions", "多选"), withMessage(row.onSelect));
        return items;
    }
    const bool text = isKind(message, "text"), file = isKind(message, "file"), image = isKind(message, "image"),
               voice = isKind(message, "voice");
    const bool media = image || file || voice;
    if (includeCopy)
        add(QT_TRANSLATE_NOOP("MessageActions", "复制"), [copy = services.copyText, plain = plainText()] { copy(plain); });
    add(QT_TRANSLATE_NOOP("MessageActions", "转发"), [forward = services.forward, message] { forward({message}); });
    add(QT_TRANSLATE_NOOP("MessageActions", "收藏"), withMessage(services.favorite));
    // Quote sits before delete for media but after multi-select for text; other kinds do not get
    // it.
    if (media)
        add(QT_TRANSLATE_NOOP("MessageActions", "引用"), withMessage(row.onQuote));
    add(QT_TRANSLATE_NOOP("MessageActions", "删除"), withMessage(row.onDelete));
    add(QT_TRANSLATE_NOOP("MessageActions", "多选"), withMessage(row.onSelect));
    if (text)
        add(QT_TRANSLATE_NOOP("MessageActions", "引用"), withMessage(row.onQuote));
    if (recallAllowed()) {
        // The list can outlive the bubble, so the action holds a guarded pointer that becomes null
        // when the widget is destroyed.
        QPointer<MessageBubble> self(const_cast<MessageBubble*>(this));
        // The offered check below is attached through items.back(), so no other item may be added
        // in between.
        add(QT_TRANSLATE_NOOP("MessageActions", "撤回"), [self] {
            if (self)
                self->confirmRecall();
        });
        // The text's and the attachments' menus show the list of the last render, which may be
        // minutes old.
        items.back().offered = [message, now = m_environment.now] { return ChatSession::isRecallable(message, now()); };
    }
    add(QT_TRANSLATE_NOOP("MessageActions", "提醒"), withMessage(row.onRemind));
    if (file || text)
        add(QT_TRANSLATE_NOOP("MessageActions", "连续朗读"), withMessage(row.onReadAloud));
    if (text) {
        QPointer<MessageBubble> self(const_cast<MessageBubble*>(this));
        add(showsTranslation() ? QT_TRANSLATE_NOOP("MessageActions", "隐藏译文") : QT_TRANSLATE_NOOP("MessageActions", "翻译"),
            [self] {
                if (self)
                    self->toggleTranslation();
            });
    }
    if (file) {
        std::optional<AttachmentRecord> fileRecord;
        // Takes the first attachment that has a record in the inputs. If that one has no local
        // URL, the open action is left out and later attachments are not tried.
        for (const MessagePayload::Attachment& attachment : payloadAttachments()) {
            const std::optional<BlobID> blob = optionalID<BlobID>(attachment.blobId);
            if (blob && row.attachments.contains(*blob)) {
                fileRecord = row.attachments.value(*blob);
                break;
            }
        }
        const std::optional<QUrl> url = fileRecord && row.localURL ? row.localURL(*fileRecord) : std::nullopt;
        if (fileRecord && url) {
            add(QT_TRANSLATE_NOOP("MessageActions", "打开"),
                [viewed = services.markViewed, blob = fileRecord->blobID, url = *url, open = row.onOpenAttachment] {
                    // The blob is marked viewed before opening, and also when no open callback is
                    // set.
                    viewed(blob);
                    if (open)
                        open(url);
                });
        }
    }
    if (media) {
        const QList<AttachmentSaveItem> saveItems = saveAsItems();
        // Save as appears only when at least one attachment has a local URL.
        if (!saveItems.isEmpty())
            add(QT_TRANSLATE_NOOP("MessageActions", "另存为…"), [saveAs = services.saveAs, saveItems] { saveAs(saveItems); });
    }
    return items;
}

void MessageBubble::toggleTranslation()
{
    if (!m_inputs.rowState)
        return;
    // Read once before the setters run, so that both flags come from the same state: a shown
    // translation becomes hidden and not requested, a hidden one the reverse.
    const bool shown = showsTranslation();
    m_inputs.rowState->setTranslationHidden(shown);
    m_inputs.rowState->setTranslationRequested(!shown);
}

// Only asks the question; the recall itself runs in the callback, on the message copied here, even
// if the bubble shows another one by then.
void MessageBubble::confirmRecall()
{
    // The answer may come after this bubble was rebuilt: it holds only what the recall needs.
    m_environment.services.confirmRecall(
        this, [message = m_inputs.message, now = m_environment.now, recall = m_environment.services.recall] {
            // The window may have closed while the question was up.
            if (ChatSession::isRecallable(message, now()))
                recall(message.msgID, message.convID);
        });
}

} // namespace tessarin
