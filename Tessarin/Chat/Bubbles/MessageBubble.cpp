/*
 * Builds, measures and paints one message row: the avatar, a column of content, quote and
 * translation, and the send footer beside it. New inputs, a changed row state and changed
 * translation preferences lead to rebuild(), which turns the inputs into child widgets and then
 * places them. One calculation, geometryForWidth(), serves the row's height, the placing of the
 * children and the painted tail, so these agree. The send state runs beside this: it follows the
 * message after each change of inputs, and its own changes touch only the footer and the placing.
 */
#include "Tessarin/Chat/Bubbles/MessageBubble.h"

#include "Tessarin/Chat/Bubbles/AttachmentContent.h"
#include "Tessarin/Chat/Bubbles/BubbleTail.h"
#include "Tessarin/Chat/Bubbles/CallRecordBubble.h"
#include "Tessarin/Chat/Bubbles/MessageSendFooter.h"
#include "Tessarin/Chat/Bubbles/PayloadFields.h"
#include "Tessarin/Chat/Bubbles/TextBubble.h"
#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Chat/Translation/MessageTranslationView.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Platform/Language/LanguageRecognizer.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "TessarinCore/Text/IsolatedText.h"
#include "TessarinCore/Text/VisibleName.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tessarin {

namespace {
constexpr int rowHorizontalPadding = 20;
constexpr int rowVerticalPadding = 10;
constexpr int rowSpacing = 8;
constexpr int innerSpaceMinimum = 40;
constexpr int columnSpacing = 4;
constexpr int footerOffset = 32;
constexpr int footerGap = 4;

// The notice that stands in place of a recalled message's column.
class RecalledNotice final : public BubblePart {
public:
    RecalledNotice(QString text, QWidget* parent) : BubblePart(parent), m_text(std::move(text))
    {
        setFont(Typography::font(Typography::Style::footnote));
        setAccessibleName(m_text);
    }
    QString text() const { return m_text; }
    QSize sizeForWidth(int limit) const override
    {
        // The text wraps at the limit less 10 on each side, the same insets paintEvent() uses.
        // With a limit of 300 it wraps at 280, and the 6 above and below add 12 to the height.
        const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, std::max(limit - 20, 1), 100000),
                                                        Qt::TextWordWrap, m_text);
        return {std::min(bounds.width() + 20, std::max(limit, 1)), bounds.height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(DesignTokens::secondaryLabel().in(this));
        painter.drawText(rect().adjusted(10, 6, -10, -6), Qt::TextWordWrap | Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// The inline quote keeps its one line: as wide as the summary needs, at most the column.
QSize quoteSize(const QuoteBlock& quote, int limit)
{
    // Line breaks become spaces so that the width is measured on the single line that is shown. An
    // advance of 120.3 gives 121 + 16 = 137.
    const QString line = linePreview(quote.summaryText()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Rounded up: a width rounded down by a fraction of a point elides the last characters.
    const int width = int(std::ceil(advanceUpTo(QFontMetricsF(quote.font()), line, std::max(limit, 1)))) + 2 * 8;
    return {std::min(width, std::max(limit, 1)), quote.minimumHeight()};
}

} // namespace

// Plain pointers to child widgets, which belong to the row through their Qt parent; this struct
// frees none of them. A part the present message does not have is null. The avatar is made by the
// first rebuild() and then kept.
struct MessageBubble::Parts {
    Avatar* avatar = nullptr;
    BubblePart* content = nullptr;
    // The same widget as content while a text is shown, otherwise null.
    TextBubble* textBubble = nullptr;
    QuoteBlock* quote = nullptr;
    MessageTranslationView* translation = nullptr;
    MessageSendFooter* footer = nullptr;
    // A text bubble and an attachment content no longer shown, kept hidden for the next message of
    // their shape: making them is the larger part of showing another message.
    TextBubble* spareText = nullptr;
    AttachmentContent* spareAttachments = nullptr;
};

MessageBubble::MessageBubble(MessageBubbleInputs inputs, MessageBubbleEnvironment environment, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_payload(tessarin::decodedPayload(m_inputs.message.payload)),
      m_environment(environment.completed()),
      m_sendState(new MessageSendState(m_environment.scheduler, this)), m_parts(std::make_unique<Parts>())
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A changed send state needs no rebuild: the footer takes the new state and the parts are
    // placed again, because the footer's rectangle depends on what it shows.
    connect(m_sendState, &MessageSendState::changed, this, [this] {
        if (m_parts->footer)
            m_parts->footer->display(footer(), m_inputs.retryAllowed);
        placeChildren();
    });
    // A call record can be used only while no call is in progress.
    m_environment.services.watchCalls(this, [this] {
        // The cast gives null for other contents and for none, so those rows ignore the change.
        if (auto* call = qobject_cast<CallRecordBubble*>(m_parts->content))
            call->setEnabled(!m_environment.services.callInProgress());
    });
    // Automatic translation and its language are preferences: a change shows, hides or redoes
    // the translation of a received text at once.
    if (m_environment.preferences)
        connect(m_environment.preferences, &AppPreferences::valuesChanged, this,
                [this](const AppPreferenceValues& previous) {
                    const AppPreferenceValues& current = m_environment.preferences->values();
                    if (m_inputs.message.kind == QLatin1String("text") &&
                        (previous.translateReceivedMessages != current.translateReceivedMessages ||
                         previous.translationLanguage != current.translationLanguage))
                        rebuild();
                });
    // The rebuild comes before follow(), so the footer already exists if following the state
    // reports a change.
    rebuild();
    m_sendState->follow(m_inputs.message.state);
}

MessageBubble::~MessageBubble() = default;

// Keeps the send state and the reader's interaction with the text, unlike showOtherMessage(), so
// it suits a new render of the same message.
void MessageBubble::setInputs(MessageBubbleInputs inputs)
{
    m_inputs = std::move(inputs);
    // Decoded once for each set of inputs and read by rebuild(), so it has to be renewed before
    // that call.
    m_payload = tessarin::decodedPayload(m_inputs.message.payload);
    // Former parts are deleted on the spot or put aside, so this must not be called from inside a
    // handler of one of them.
    rebuild(FormerParts::deleteNow);
    m_sendState->follow(m_inputs.message.state);
}

void MessageBubble::showOtherMessage(MessageBubbleInputs inputs)
{
    // The order matters: the former message's send state is dropped before the inputs change, and
    // the new state is followed only after the row has been rebuilt for it.
    m_sendState->forget();
    m_inputs = std::move(inputs);
    m_payload = tessarin::decodedPayload(m_inputs.message.payload);
    rebuild(FormerParts::deleteNow);
    // The text bubble may be the one that showed the former message, so what the reader did in it
    // is cleared.
    if (m_parts->textBubble)
        m_parts->textBubble->text()->forgetInteraction();
    m_sendState->follow(m_inputs.message.state);
}

void MessageBubble::rebuild(FormerParts former)
{
    // The inputs may carry another row state than last time. Dropping the former connection first
    // also keeps repeated rebuilds from stacking up connections, each of which would rebuild
    // again.
    QObject::disconnect(m_rowStateConnection);
    if (m_inputs.rowState)
        m_rowStateConnection = connect(m_inputs.rowState.get(), &MessageRowState::changed, this, [this] {
            rebuild();
        });
    const MessageRecord& message = m_inputs.message;
    Parts& parts = *m_parts;
    // A recalled message and a call record count as having no attachments, whatever their payload
    // holds.
    const QList<MessagePayload::Attachment> attachments =
        message.recalled || message.kind == QLatin1String("callLog") ? QList<MessagePayload::Attachment>()
                                                                     : payloadAttachments();
    // Text is the fallback: a message of some other kind without attachments is shown as text too.
    const bool showsText = !message.recalled && message.kind != QLatin1String("callLog") && attachments.isEmpty();
    // A text stays in its text bubble: making and destroying the text view is most of a row's cost.
    TextBubble* keptText = nullptr;
    // The exchange empties the spare slot, so the bubble is never both in use and spare.
    if (showsText)
        keptText = parts.textBubble ? parts.textBubble : std::exchange(parts.spareText, nullptr);
    // So do attachments in their content, when the page hands the bubble a new render (a rebuild
    // from a click inside them makes new ones: the clicked view must outlive its click).
    AttachmentContent* keptAttachments = nullptr;
    if (!attachments.isEmpty() && former == FormerParts::deleteNow) {
        keptAttachments = qobject_cast<AttachmentContent*>(parts.content);
        if (!keptAttachments)
            keptAttachments = std::exchange(parts.spareAttachments, nullptr);
    }
    for (QWidget* old : {static_cast<QWidget*>(parts.content), static_cast<QWidget*>(parts.quote),
                         static_cast<QWidget*>(parts.translation)}) {
        // The kept widgets stay as they are; the rest is hidden first, since a widget given to
        // deleteLater() lives on until control returns to the event loop.
        if (!old || old == keptText || old == keptAttachments)
            continue;
        old->hide();
        if (former == FormerParts::deleteLater) {
            old->deleteLater();
        } else if (old == parts.textBubble && !parts.spareText) {
            // One spare of each shape is kept. If the slot is taken, or the part is of another
            // type, the widget is deleted below.
            parts.spareText = parts.textBubble;
        } else if (auto* content = qobject_cast<AttachmentContent*>(old); content && !parts.spareAttachments) {
            parts.spareAttachments = content;
        } else {
            delete old;
        }
    }
    // Cleared before anything new is made, so no pointer is left to a deleted or spare widget. The
    // avatar and the footer are handled separately below, as they survive a rebuild.
    parts.content = nullptr;
    parts.textBubble = nullptr;
    parts.quote = nullptr;
    parts.translation = nullptr;

    if (!parts.avatar) {
        parts.avatar = new Avatar(m_environment.avatarStore, m_inputs.senderName, avatarSize, false, message.senderUserID, std::nullopt, false, this);
        parts.avatar->setCursor(Qt::PointingHandCursor);
        // Installed once, as the avatar is reused; eventFilter() turns a click on it into opening
        // the profile.
        parts.avatar->installEventFilter(this);
    } else {
        parts.avatar->setName(m_inputs.senderName);
        parts.avatar->setUser(message.senderUserID);
    }
    parts.avatar->setAccessibleName(tr("查看%1的资料").arg(m_inputs.senderName));

    if (message.recalled) {
        parts.content = new RecalledNotice(recalledNoticeText(), this);
    } else if (message.kind == QLatin1String("callLog")) {
        // Stays empty when callPeer() finds nobody to call, and the record then offers no call.
        std::function<void()> callAgain;
        // The function and the user are copied into the closure, so the click does not depend on
        // the row's inputs at that time.
        if (const std::optional<UserID> peer = callPeer())
            callAgain = [start = m_environment.services.startCall, user = *peer] { start(user); };
        auto* call = new CallRecordBubble(message, message.outgoing, std::move(callAgain), this);
        call->setEnabled(!m_environment.services.callInProgress());
        parts.content = call;
    } else if (showsText) {
        SelectableMessageText::Content content;
        content.text = plainText();
        // The base size is 15, so a text scale of 1.2 gives 18.
        content.fontSize = 15 * m_environment.textScale;
        content.color = (message.outgoing ? DesignTokens::outgoingBubbleText() : DesignTokens::incomingBubbleText()).in(this);
        content.linkColor = (message.outgoing ? DesignTokens::outgoingLink() : DesignTokens::link()).in(this);
        content.actions = contextMenuItems(false);
        if (keptText)
            keptText->update(std::move(content), fillColor());
        else
            keptText = new TextBubble(std::move(content), fillColor(), this);
        parts.textBubble = keptText;
        parts.content = parts.textBubble;
    } else if (keptAttachments) {
        // A kept content was connected to sizeChanged when it was made, so it is only given the
        // new attachments here; connecting again would run the handler twice.
        keptAttachments->showAttachments(m_inputs, attachments, messageActions());
        parts.content = keptAttachments;
    } else {
        auto* attachmentContent = new AttachmentContent(m_inputs, attachments, messageActions(),
                                                        m_environment.compactWindow,
                                                        m_environment.services.markViewed,
                                                        m_environment.thumbnails, m_environment.preferences, this);
        // The height may have changed with the content: the first call tells the layout around the
        // row, the second moves the parts inside it.
        connect(attachmentContent, &AttachmentContent::sizeChanged, this, [this] {
            updateGeometry();
            placeChildren();
        });
        parts.content = attachmentContent;
    }

    if (!message.recalled) {
        const std::optional<MessagePayload>& payload = decodedPayload();
        if (payload && payload->quote) {
            const MessagePayload::Quote& quote = *payload->quote;
            std::optional<MessageRecord> found;
            // The quote is shown from the model's record if the message is there. Otherwise the
            // sender and preview carried in the payload are used, and a click has nothing to
            // locate.
            if (const std::optional<MessageID> id = optionalID<MessageID>(quote.mid); id && m_environment.model)
                found = m_environment.model->message(*id);
            const std::optional<UserID> sender = found ? std::optional<UserID>(found->senderUserID)
                                                       : optionalID<UserID>(quote.senderUid);
            std::function<void()> onLocate;
            // The record is copied, because the local one is gone by the time of the click. The
            // quote is a child of this row, so the captured pointer outlives it.
            if (found)
                onLocate = [this, quoted = *found] { locateQuotedMessage(quoted); };
            parts.quote = new QuoteBlock(sender ? displayName(*sender) : tr("未知发送人"),
                                         found ? QuoteBlock::previewText(*found) : quote.preview, message.outgoing,
                                         !found, std::move(onLocate), {}, this);
        }
        if (message.kind == QLatin1String("text") && showsTranslation()) {
            // Without preferences the language comes from default-constructed values, so a
            // translation asked for by hand still has a target.
            const QString target = m_environment.preferences ? m_environment.preferences->values().translationLanguage
                                                             : AppPreferenceValues().translationLanguage;
            parts.translation = new MessageTranslationView(plainText(), target,
                                                           m_inputs.rowState && m_inputs.rowState->translationRequested(),
                                                           m_environment.translation, &dominantLanguage, this);
            connect(parts.translation, &MessageTranslationView::stateChanged, this, [this] {
                updateGeometry();
                placeChildren();
            });
        }
    }

    if (message.outgoing && !message.recalled) {
        // The footer is reused from one outgoing message to the next and removed when the row
        // shows a received or recalled one.
        if (!parts.footer)
            parts.footer = new MessageSendFooter([this] { retrySend(); }, this);
        parts.footer->display(footer(), m_inputs.retryAllowed);
    } else if (parts.footer) {
        delete parts.footer;
        parts.footer = nullptr;
    }
    // Placed before they are shown: shown unsized (or, in a bubble on screen, at once), each would
    // first be laid out at its size hint (a whole text layout) only to be placed again.
    placeChildren();
    for (QWidget* child : {static_cast<QWidget*>(parts.content), static_cast<QWidget*>(parts.quote),
                           static_cast<QWidget*>(parts.translation)}) {
        if (child) {
            // Marks the size as set explicitly, which keeps show() from adjusting the widget to
            // its size hint.
            child->setAttribute(Qt::WA_Resized);
            // Needed for kept widgets too, as one that comes from a spare slot was hidden.
            child->show();
        }
    }
    setAccessibleName(accessibilitySummary());
    updateGeometry();
    update();
}

// The width left for the column after the padding on both sides, the avatar, two gaps and the free
// space opposite: a row of 500 leaves 404 less the avatar's size. The result is capped at the
// column's maximum and is at least 1, however narrow the row.
int MessageBubble::columnLimit(int width) const
{
    const int available = width - 2 * rowHorizontalPadding - avatarSize - 2 * rowSpacing - innerSpaceMinimum;
    return std::max(std::min(columnMaximumWidth, available), 1);
}

// Computes the row from the present parts and changes nothing. Parts that are missing or take no
// room leave their optional rectangle unset, which callers have to check.
MessageBubble::Geometry MessageBubble::geometryForWidth(int width) const
{
    Geometry geometry;
    const bool outgoing = m_inputs.message.outgoing;
    const int limit = columnLimit(width);
    const Parts& parts = *m_parts;
    QSize content = parts.content ? parts.content->sizeForWidth(limit) : QSize();
    QSize quote = parts.quote ? quoteSize(*parts.quote, limit) : QSize();
    // A translation with nothing to show takes no room, not even the spacing above it.
    QSize translation = parts.translation && parts.translation->isVisibleForText()
        ? parts.translation->sizeForWidth(limit)
        : QSize();
    // The column is as wide as its widest part and as high as its parts and gaps together: a 200 x
    // 40 content with a 120 x 20 quote gives 200 x 64.
    int columnWidth = std::max({content.width(), quote.width(), translation.width()});
    int columnHeight = content.height();
    if (!quote.isEmpty())
        columnHeight += columnSpacing + quote.height();
    if (!translation.isEmpty())
        columnHeight += columnSpacing + translation.height();

    const int top = rowVerticalPadding;
    geometry.avatar = outgoing ? QRect(width - rowHorizontalPadding - avatarSize, top, avatarSize, avatarSize)
                               : QRect(rowHorizontalPadding, top, avatarSize, avatarSize);
    // QRect::right() is the last column inside the rectangle, so the edge itself lies one further
    // on; hence the + 1 here and below.
    const int columnLeft = outgoing ? geometry.avatar.left() - rowSpacing - columnWidth
                                    : geometry.avatar.right() + 1 + rowSpacing;
    geometry.column = QRect(columnLeft, top, columnWidth, columnHeight);
    // Parts line up on the avatar's side. In an outgoing column from 100 to 300, a quote 120 wide
    // starts at 180; in an incoming one it starts at the column's left.
    auto aligned = [&](QSize size, int y) {
        const int x = outgoing ? geometry.column.right() + 1 - size.width() : geometry.column.left();
        return QRect(QPoint(x, y), size);
    };
    geometry.content = aligned(content, top);
    // A call record draws its own tail beside its body, out in the gap towards the avatar.
    if (qobject_cast<const CallRecordBubble*>(parts.content))
        geometry.content.translate(outgoing ? CallRecordBubble::tailWidth : -CallRecordBubble::tailWidth, 0);
    // Runs down the column as the bottom of the last part placed. With a content height of 40 it
    // starts at 50, and the quote goes to 54.
    int y = top + content.height();
    if (!quote.isEmpty()) {
        geometry.quote = aligned(quote, y + columnSpacing);
        y += columnSpacing + quote.height();
    }
    if (!translation.isEmpty())
        geometry.translation = aligned(translation, y + columnSpacing);
    if (parts.textBubble) {
        geometry.textBubble = geometry.content;
        const QRect& bubble = *geometry.textBubble;
        // The tail lies outside the text bubble, in the gap of 8 towards the avatar; being 5 wide,
        // it leaves 3 free.
        const int tailX = outgoing ? bubble.right() + 1 : bubble.left() - CallRecordBubble::tailSize.width();
        geometry.tail = QRect(QPoint(tailX, bubble.top() + CallRecordBubble::tailDrop), CallRecordBubble::tailSize);
    }
    if (parts.footer && parts.footer->shown() != MessageSendState::Footer::none) {
        // With the column at 200, a footer 20 wide goes to 168, the smaller of 168 and 176. One 60
        // wide goes to 136, so its right edge stays 4 short of the column.
        const QSize size = parts.footer->sizeHint();
        // 32 points left of the column, and never over the bubble when the notice is wider than that.
        const int x = std::min(geometry.column.left() - footerOffset, geometry.column.left() - footerGap - size.width());
        geometry.footer = QRect(QPoint(x, geometry.column.center().y() - size.height() / 2), size);
    }
    // The avatar sets the least height, so a short message does not cut it off.
    geometry.height = top + std::max(avatarSize, columnHeight) + rowVerticalPadding;
    return geometry;
}

int MessageBubble::heightForWidth(int width) const
{
    return geometryForWidth(width).height;
}

QSize MessageBubble::sizeHint() const
{
    // The reverse of columnLimit(): the narrowest row in which the column reaches its maximum
    // width.
    const int width = 2 * rowHorizontalPadding + avatarSize + 2 * rowSpacing + innerSpaceMinimum + columnMaximumWidth;
    // Its height at the width it has, measured already when it was placed (rows take their
    // height from heightForWidth): at the hint width a wrapping text would be laid out again.
    return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
}

void MessageBubble::placeChildren()
{
    // Before the row has a width there is nothing to place against; resizeEvent() calls this
    // again.
    if (width() <= 0)
        return;
    const Geometry geometry = geometryForWidth(width());
    Parts& parts = *m_parts;
    // Used without a check: rebuild() makes the avatar before it first places the children.
    parts.avatar->setGeometry(geometry.avatar);
    if (parts.content)
        parts.content->setGeometry(geometry.content);
    if (parts.quote && geometry.quote)
        parts.quote->setGeometry(*geometry.quote);
    if (parts.translation && geometry.translation)
        parts.translation->setGeometry(*geometry.translation);
    if (parts.footer && geometry.footer) {
        parts.footer->setGeometry(*geometry.footer);
        // The footer is kept while column parts are made anew, and later children stack above
        // earlier ones, so it has to be raised again.
        parts.footer->raise();
    }
}

void MessageBubble::resizeEvent(QResizeEvent*)
{
    placeChildren();
}

void MessageBubble::paintEvent(QPaintEvent*)
{
    const Geometry geometry = geometryForWidth(width());
    // Only a text has a tail that the row paints; it is filled with the same colour as the bubble,
    // so that the two look like one shape.
    if (!geometry.tail)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(geometry.tail->topLeft());
    painter.fillPath(bubbleTailPath(m_inputs.message.outgoing, QRectF(QPointF(0, 0), QSizeF(geometry.tail->size()))),
                     fillColor());
}

QColor MessageBubble::fillColor() const
{
    return (m_inputs.message.outgoing ? DesignTokens::outgoingBubble() : DesignTokens::incomingBubble()).in(this);
}

MessageSendState::Footer MessageBubble::footer() const
{
    // The message decides first: a received or recalled one has no footer, whatever state is being
    // followed.
    if (!m_inputs.message.outgoing || m_inputs.message.recalled)
        return MessageSendState::Footer::none;
    return m_sendState->footer();
}

QString MessageBubble::recalledNoticeText() const
{
    if (m_inputs.message.outgoing)
        return tr("你撤回了一条消息");
    return tr("%1撤回了一条消息").arg(isolated(m_inputs.senderName));
}

// These accessors give null for a part the row does not have. A rebuild may delete or replace the
// widget, so a result should not be held across one.
QWidget* MessageBubble::contentWidget() const { return m_parts->content; }
QWidget* MessageBubble::footerWidget() const { return m_parts->footer; }
QWidget* MessageBubble::avatarWidget() const { return m_parts->avatar; }
QWidget* MessageBubble::quoteWidget() const { return m_parts->quote; }
QWidget* MessageBubble::translationWidget() const { return m_parts->translation; }

QList<MessagePayload::Attachment> MessageBubble::payloadAttachments() const
{
    if (!m_payload || !m_payload->att)
        return {};
    return *m_payload->att;
}

// The row's own state wins over the preference: hidden beats requested, and a request beats both
// the direction and the setting. An outgoing text is therefore translated only on request, a
// received one also when automatic translation is on.
bool MessageBubble::showsTranslation() const
{
    const MessageRowState* state = m_inputs.rowState.get();
    if (state && state->translationHidden())
        return false;
    if (state && state->translationRequested())
        return true;
    if (m_inputs.message.outgoing)
        return false;
    return m_environment.preferences && m_environment.preferences->values().translateReceivedMessages;
}

// Gives nobody, and so no offer to call again, for a conversation that is not direct, one with
// oneself, or one the model does not list.
std::optional<UserID> MessageBubble::callPeer() const
{
    AppModel* model = m_environment.model;
    if (!model)
        return std::nullopt;
    for (const ConversationRecord& conversation : model->conversations()) {
        if (conversation.convID != m_inputs.message.convID)
            continue;
        if (conversation.kind != ConversationKind::direct || model->isSelfConversation(conversation.convID))
            return std::nullopt;
        return conversation.peerUserID;
    }
    return std::nullopt;
}

// Tries this user's own name, then the contact's name, and falls back to a short form of the id,
// so there is some name even for a stranger.
QString MessageBubble::displayName(const UserID& userID) const
{
    AppModel* model = m_environment.model;
    if (model && model->identity() && model->identity()->userID == userID)
        return visibleName(model->identity()->username);
    if (model) {
        const auto contact = model->contacts().constFind(userID);
        if (contact != model->contacts().constEnd())
            return contact->displayName();
    }
    return userID.shortHex();
}

QString MessageBubble::accessibilitySummary(const QDateTime& now) const
{
    const QString sender = m_inputs.message.outgoing ? tr("我") : m_inputs.senderName;
    const QDateTime sent = QDateTime::fromMSecsSinceEpoch(m_inputs.message.sentAt);
    return tr("%1，%2，%3").arg(sender, DesignTokens::messageTimestamp(sent, now), plainText());
}

void MessageBubble::locateQuotedMessage(const MessageRecord& quoted)
{
    if (m_environment.model)
        m_environment.model->setHighlightedMessage(quoted.msgID);
}

void MessageBubble::retrySend()
{
    m_environment.services.deliver(m_inputs.message.msgID);
}

// Returns null when there are no actions, so an empty menu is not opened. The menu is a child of
// the row, and whoever shows it has to see to its deletion.
QMenu* MessageBubble::buildContextMenu()
{
    const QList<MessageTextAction> actions = messageActions();
    if (actions.isEmpty())
        return nullptr;
    auto* menu = new QMenu(this);
    addMessageActions(menu, actions);
    return menu;
}

void MessageBubble::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildContextMenu();
    if (!menu)
        return;
    // popup() returns at once, so the menu deletes itself on closing; otherwise each right click
    // would leave one behind until the row is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

bool MessageBubble::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_parts->avatar && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        openProfile();
        // The release is consumed here; other events and other buttons go on to the default
        // handling.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MessageBubble::openProfile()
{
    // Filled only for a received message whose sender is among the contacts. Otherwise the profile
    // is still opened, with an empty contact beside the message.
    std::optional<ContactRecord> contact;
    if (!m_inputs.message.outgoing && m_environment.model) {
        const auto found = m_environment.model->contacts().constFind(m_inputs.message.senderUserID);
        if (found != m_environment.model->contacts().constEnd())
            contact = found.value();
    }
    m_environment.services.showProfile(m_parts->avatar, m_inputs.message, contact);
}

} // namespace tessarin
