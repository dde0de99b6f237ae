/*
 * Shows one message as a checkbox beside a bubble, with a context object that supplies the model,
 * the selection and the handlers to its rows. The constructor builds the widgets; rebind later
 * puts another message into them, or refuses when the row was built for a different layout. Both
 * gather the bubble's data through bubbleInputs and finish with refreshSelection, which also runs
 * whenever the selection changes. While selecting, clicks pass through the bubble to the row,
 * which changes the shared selection and not its own checkbox.
 */
#include "Tessarin/Chat/Conversation/ChatMessageRow.h"

#include "Tessarin/Attachments/AttachmentReveal.h"
#include "Tessarin/Chat/Bubbles/MessageBubble.h"
#include "Tessarin/Chat/Bubbles/VoicePlayback.h"

#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/SenderName.h"
#include "Tessarin/Chat/Selection/MacMessageSelection.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tessarin {

ChatRowContext::ChatRowContext(AppModel* model, ConversationServices* services, MacMessageSelection* selection,
                               QObject* parent)
    : QObject(parent)
    , voicePlayback(std::make_shared<VoicePlayback>())
    , m_model(model)
    , m_services(services)
    , m_selection(selection)
{
}

void ChatRowContext::setHighlightedRow(std::optional<MessageID> id)
{
    // Setting the same row again emits nothing, so listeners hear only of real changes.
    if (m_highlightedRow == id)
        return;
    m_highlightedRow = id;
    emit highlightedRowChanged();
}

SelectionCheckbox::SelectionCheckbox(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(tr("选择消息"));
}

void SelectionCheckbox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green = DesignTokens::brandGreen().in(this);
    // The inset is half the 1.5 wide stroke, which keeps the ring inside the widget.
    const QRectF circle = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    if (isChecked())
        p.setBrush(green);
    QColor stroke = isChecked() ? green : DesignTokens::secondaryLabel().in(this);
    if (!isChecked())
        stroke.setAlphaF(0.55f);
    p.setPen(QPen(stroke, 1.5));
    p.drawEllipse(circle);
    if (isChecked()) {
        p.setPen(Qt::white);
        p.setFont(Typography::systemFont(11, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("✓"));
    }
}

// Only the circle counts as the button: with its centre at (10, 10) and radius 10, the point (1,
// 1) is about 12.7 away and misses.
bool SelectionCheckbox::hitButton(const QPoint& pos) const
{
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    return circle.contains(pos);
}

ChatMessageRow::ChatMessageRow(ChatRowContext* context, MessageRecord message, std::shared_ptr<MessageRowState> rowState,
                               QWidget* parent)
    : QWidget(parent), m_context(context), m_message(std::move(message)), m_checkbox(new SelectionCheckbox),
      m_builtTextScale(context->textScale), m_builtCompact(context->compactWindow)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 2, 12, 2);
    row->setSpacing(10);
    row->addWidget(m_checkbox, 0, Qt::AlignVCenter);
    // Built in the body because bubbleInputs reads m_context and m_message, which have to be set
    // by then.
    m_bubble = new MessageBubble(bubbleInputs(std::move(rowState)), bubbleEnvironment());
    m_builtDark = DesignTokens::appearanceOf(this) == Appearance::dark;
    // The bubble hugs its text on its own side of the row.
    m_bubble->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    // The side is fixed here by the place of the stretch, which is why rebind refuses a message of
    // the other direction.
    if (m_message.outgoing)
        row->addStretch(1);
    row->addWidget(m_bubble);
    if (!m_message.outgoing)
        row->addStretch(1);
    connect(m_checkbox, &QAbstractButton::clicked, this, [this] {
        if (m_context)
            m_context->selection()->toggle(m_message.msgID);
    });
    connect(context->selection(), &MacMessageSelection::changed, this, &ChatMessageRow::refreshSelection);
    refreshSelection();
}

MessageBubbleInputs ChatMessageRow::bubbleInputs(std::shared_ptr<MessageRowState> rowState) const
{
    AppModel* model = m_context->model();
    ConversationServices* services = m_context->services();
    MessageBubbleInputs in;
    in.message = m_message;
    in.senderName = shownText(senderName(m_message, model->identity(), model->contacts()));
    in.rowState = rowState;
    in.onQuote = m_context->onQuote;
    in.onDelete = m_context->onDelete;
    in.onRemind = m_context->onRemind;
    in.onReadAloud = m_context->onReadAloud;
    in.attachments = model->attachments();
    // The callbacks hold guarded pointers and not the row, so one that runs after the model is
    // gone does nothing or returns no URL.
    QPointer<AppModel> safe(model);
    in.localURL = [safe](const AttachmentRecord& record) {
        return safe ? safe->attachmentLocalFileURL(record) : std::nullopt;
    };
    in.previewURL = [safe](const AttachmentRecord& record) {
        return safe ? safe->attachmentPreviewFileURL(record) : std::nullopt;
    };
    in.onOpenImage = [safe](const BlobID& blob) {
        if (safe)
            safe->openAttachmentMediaGallery(blob);
    };
    in.onOpenAttachment = [safe](const QUrl& url) {
        if (safe)
            safe->openAttachmentFile(url);
    };
    in.onRevealAttachment = [safe](const QUrl& url) { revealAttachmentFile(url, safe); };
    QPointer<ConversationServices> servicesGuard(services);
    in.onPreviewAttachment = [safe, servicesGuard](const BlobID& blob, const QString& name, const MessageRecord& m) {
        if (!safe || !servicesGuard)
            return;
        // The file name decides: a video opens in the media gallery, anything else in the file
        // preview.
        if (ConversationServices::isVideoFileName(name))
            safe->openAttachmentMediaGallery(blob);
        else
            servicesGuard->openFilePreview(blob, name, m);
    };
    in.hasDocumentPreview = services && services->hasFilePreview();
    in.onRetryAttachment = [safe](const BlobID& blob) {
        if (safe)
            safe->downloadAttachment(blob);
    };
    QPointer<ChatRowContext> context(m_context);
    in.onSelect = [context](const MessageRecord& m) {
        if (!context)
            return;
        // Starts selecting with this message alone; an earlier selection is replaced, not added
        // to.
        context->selection()->setActive(true);
        context->selection()->setSelected({m.msgID});
    };
    // These values are read now, so the inputs are only as fresh as the last construction or
    // rebind.
    in.selectionActive = m_context->selection()->isActive();
    in.retryAllowed = !m_context->sendRefused;
    in.voicePlayback = m_context->voicePlayback;
    return in;
}

// Read only when the bubble is built. rebind does not renew it, so a change of text scale or
// compact width calls for a new row.
MessageBubbleEnvironment ChatMessageRow::bubbleEnvironment() const
{
    MessageBubbleEnvironment environment;
    AppModel* model = m_context->model();
    environment.model = model;
    environment.preferences = m_context->preferences;
    environment.thumbnails = m_context->thumbnails;
    environment.avatarStore = m_context->avatarStore;
    environment.textScale = m_context->textScale;
    environment.compactWindow = m_context->compactWindow;
    return environment;
}

namespace {
// A menu's parent is always a widget: the walk goes down the widgets alone, not through every
// object of the row (a text's document and its layout objects among them).
void closeMenusUnder(const QWidget* parent)
{
    // A copy of the list, so that a change of children while a menu closes does not disturb the
    // loop.
    const QObjectList children = parent->children();
    for (QObject* child : children) {
        if (!child->isWidgetType())
            continue;
        if (auto* menu = qobject_cast<QMenu*>(child)) {
            menu->close();
            // Deletion waits for the event loop, which leaves the menu valid for the descent into
            // its children below.
            menu->deleteLater();
        }
        closeMenusUnder(static_cast<QWidget*>(child));
    }
}
} // namespace

// Reuses the row's widgets for a message. It returns false, with the row untouched, when
// direction, text scale, compact width or dark appearance differ from what the row was built with:
// a row made at scale 1.0 is refused once the context says 1.2. The caller then needs a new row.
bool ChatMessageRow::rebind(MessageRecord message, std::shared_ptr<MessageRowState> rowState)
{
    if (!m_context || message.outgoing != m_message.outgoing || m_context->textScale != m_builtTextScale ||
        m_context->compactWindow != m_builtCompact || (DesignTokens::appearanceOf(this) == Appearance::dark) != m_builtDark)
        return false;
    // A menu of the row acts on what the row shows when it is chosen: it goes, as it would with
    // the row's widgets.
    closeMenusUnder(this);
    // Compared before the move below overwrites the old ID. The same message with new content
    // updates the bubble in place; another ID takes the separate path for showing a different
    // message.
    const bool sameMessage = message.msgID == m_message.msgID;
    m_message = std::move(message);
    MessageBubbleInputs inputs = bubbleInputs(std::move(rowState));
    if (sameMessage)
        m_bubble->setInputs(std::move(inputs));
    else
        m_bubble->showOtherMessage(std::move(inputs));
    refreshSelection();
    update();
    return true;
}

bool ChatMessageRow::isSelected() const
{
    return m_context && m_context->selection()->selected().contains(m_message.msgID);
}

bool ChatMessageRow::isHighlighted() const { return m_context && m_context->highlightedRow() == m_message.msgID; }

// Copies the shared selection into the widgets. The check mark is set from the selection each
// time, so it also corrects the checkbox after it has flipped itself on a click.
void ChatMessageRow::refreshSelection()
{
    if (!m_context)
        return;
    const bool active = m_context->selection()->isActive();
    m_checkbox->setVisible(active && !m_message.recalled);
    m_checkbox->setChecked(isSelected());
    m_checkbox->setAccessibleDescription(isSelected() ? tr("已选择") : tr("未选择"));
    // While selecting, a click on the bubble has to reach the row's mouseReleaseEvent instead of
    // opening an image or a file.
    m_bubble->setAttribute(Qt::WA_TransparentForMouseEvents, active);
}

void ChatMessageRow::click(Qt::KeyboardModifiers modifiers)
{
    if (!m_context || !m_context->selection()->isActive() || m_message.recalled)
        return;
    if (modifiers & Qt::ShiftModifier) {
        // A range needs the order of the messages, which the row does not know, so the IDs are
        // taken in the model's order.
        QList<MessageID> ordered;
        for (const MessageRecord& m : m_context->model()->messages())
            ordered.append(m.msgID);
        m_context->selection()->selectRange(m_message.msgID, ordered);
    } else {
        m_context->selection()->toggle(m_message.msgID);
    }
}

void ChatMessageRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that was pressed even when the mouse has left it; the
    // position check makes dragging off the row cancel the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click(event->modifiers());
    QWidget::mouseReleaseEvent(event);
}


} // namespace tessarin
