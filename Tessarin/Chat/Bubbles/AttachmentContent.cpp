/*
 * Matches a message's attachments with the row's records and callbacks, then builds and places the
 * views that show them: one view per attachment, or a stacked preview for a collapsed image group,
 * with an optional caption below. Building reads the current row, and showing another message on
 * the same widget replaces the row before building again. Measuring and placing walk the same
 * children with the same spacings and must be changed together, or children would be cut off or
 * leave gaps. Expansion and voice state live in the shared row state and so outlast the views.
 */
#include "Tessarin/Chat/Bubbles/AttachmentContent.h"

#include "Tessarin/Chat/Bubbles/AttachmentBubble.h"
#include "Tessarin/Chat/Bubbles/AttachmentPreviewCategory.h"
#include "Tessarin/Chat/Bubbles/ImageAttachmentBubble.h"
#include "Tessarin/Chat/Bubbles/PayloadFields.h"
#include "Tessarin/Chat/Bubbles/StackedImagePreview.h"
#include "Tessarin/Chat/Bubbles/TextBubble.h"
#include "Tessarin/Chat/Bubbles/VoiceBubble.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QEvent>
#include <QPushButton>

namespace tessarin {

namespace {
// An action on the attachment's blob: nothing without a blob id or an action.
std::function<void()> blobAction(const std::optional<BlobID>& blob, const std::function<void(const BlobID&)>& action)
{
    // The id and the action are captured by value, so the function stays usable after the row
    // inputs are replaced.
    return [blob, action] {
        if (blob && action)
            action(*blob);
    };
}

// Empty while the file is not on disk or the row cannot show files: the card then offers no reveal.
std::function<void()> revealAction(const std::optional<QUrl>& file, const std::function<void(const QUrl&)>& reveal)
{
    if (!file || !reveal)
        return {};
    return [file = *file, reveal] { reveal(file); };
}
} // namespace

// Works in steps that depend on each other: the blob id finds the record, the record gives the
// local and preview URLs, and the name decides whether the file can be previewed. An attachment
// without a record still resolves, but without URLs.
ResolvedAttachment ResolvedAttachment::resolve(const MessagePayload::Attachment& attachment,
                                               const MessageBubbleInputs& row)
{
    ResolvedAttachment resolved;
    resolved.attachment = attachment;
    resolved.blobID = optionalID<BlobID>(attachment.blobId);
    if (resolved.blobID) {
        const auto found = row.attachments.constFind(*resolved.blobID);
        if (found != row.attachments.constEnd())
            resolved.record = found.value();
    }
    if (resolved.record) {
        if (row.localURL)
            resolved.localURL = row.localURL(*resolved.record);
        if (row.previewURL)
            resolved.previewURL = row.previewURL(*resolved.record);
    }
    // The record's name wins over the payload's, then comes the blob id in hex, then a fixed
    // label, so displayName is set in every case. With "a.pdf" in the record and "b.pdf" in the
    // payload, "a.pdf" is shown.
    if (resolved.record && resolved.record->name)
        resolved.displayName = *resolved.record->name;
    else if (attachment.name)
        resolved.displayName = *attachment.name;
    else if (resolved.blobID)
        resolved.displayName = resolved.blobID->hex();
    else
        resolved.displayName = AttachmentContent::tr("未命名文件");
    const AttachmentPreviewCategory category = attachmentPreviewCategory(resolved.displayName);
    // Images are left out because they open in the media gallery. A video needs only a blob id;
    // other categories also need the row to have a document preview. A true value thus guarantees
    // a blob id, which makeView() relies on.
    resolved.previewable = resolved.blobID && category != AttachmentPreviewCategory::image
        && category != AttachmentPreviewCategory::none
        && (category == AttachmentPreviewCategory::video || row.hasDocumentPreview);
    return resolved;
}

bool shouldShowAttachmentCaption(const std::optional<QString>& body, const QList<std::optional<QString>>& names)
{
    if (!body || body->isEmpty())
        return false;
    // A body that merely repeats a file name adds nothing: body "a.pdf" with an attachment "a.pdf"
    // gives no caption. An absent name never matches, since the body is known to be present here.
    return std::none_of(names.begin(), names.end(), [&](const std::optional<QString>& name) { return name == body; });
}

AttachmentContent::AttachmentContent(const MessageBubbleInputs& row, QList<MessagePayload::Attachment> attachments,
                                     QList<MessageTextAction> actions, bool compactWindow,
                                     std::function<void(const BlobID&)> markViewed,
                                     LocalImageThumbnailLoader* thumbnails, const AppPreferences* preferences,
                                     QWidget* parent)
    : BubblePart(parent), m_row(row), m_attachments(std::move(attachments)), m_actions(std::move(actions)),
      m_compact(compactWindow), m_markViewed(std::move(markViewed)), m_thumbnails(thumbnails),
      m_preferences(preferences)
{
    setAttribute(Qt::WA_TranslucentBackground);
    build();
}

// Puts another message, or a new state of the same one, into this widget. The old children except
// the toggle are deleted at once, so do not call this from inside a handler of one of them.
void AttachmentContent::showAttachments(const MessageBubbleInputs& row, QList<MessagePayload::Attachment> attachments,
                                        QList<MessageTextAction> actions)
{
    m_row = row;
    m_attachments = std::move(attachments);
    m_actions = std::move(actions);
    // Deleting is not enough: build() appends to m_views and sets m_stack and m_caption only when
    // it needs them, and the layout tests those pointers, so stale entries would be used after
    // deletion.
    qDeleteAll(m_views);
    m_views.clear();
    delete m_stack;
    m_stack = nullptr;
    delete m_caption;
    m_caption = nullptr;
    build();
    // Children made in a content already shown stay hidden until shown; placed first, so none is
    // laid out at its size hint.
    resizeEvent(nullptr);
    // The list may hold null pointers, because the stack, the toggle and the caption each exist
    // only for some messages.
    QList<QWidget*> children = m_views;
    children << m_stack << m_toggle << m_caption;
    for (QWidget* child : std::as_const(children))
        if (child)
            child->show();
    updateGeometry();
}

// Several images in a compact window are limited to 160 each; a single image there, or any number
// in a normal window, may take 240.
int AttachmentContent::maximumDimension() const
{
    return m_compact && m_attachments.size() >= 2 ? 160 : 240;
}

// Serves both the layers of the collapsed stack and the single image views, so the two forms get
// the same callbacks and size limit.
ImageAttachmentBubble::Inputs AttachmentContent::imageInputs(const ResolvedAttachment& resolved, bool stacked) const
{
    const std::optional<BlobID> blob = resolved.blobID;
    ImageAttachmentBubble::Inputs inputs;
    inputs.attachment = resolved.attachment;
    inputs.record = resolved.record;
    inputs.name = resolved.displayName;
    inputs.localURL = resolved.localURL;
    inputs.previewURL = resolved.previewURL;
    inputs.outgoing = m_row.message.outgoing;
    // Downloaded or not, an image opens in the conversation's media gallery, which offers the
    // system's viewer itself.
    inputs.onOpen = blobAction(blob, m_row.onOpenImage);
    inputs.onReveal = revealAction(resolved.localURL, m_row.onRevealAttachment);
    inputs.onRetry = blobAction(blob, m_row.onRetryAttachment);
    inputs.maximumDimension = maximumDimension();
    inputs.stackedPreview = stacked;
    inputs.thumbnails = m_thumbnails;
    return inputs;
}

// The message's kind, not the attachment's, picks the type of view, so all attachments of one
// message get the same type. Anything other than voice and image becomes a file card.
QWidget* AttachmentContent::makeView(const ResolvedAttachment& resolved, bool stacked)
{
    const MessageRecord& message = m_row.message;
    const std::optional<BlobID> blob = resolved.blobID;
    if (message.kind == QLatin1String("voice")) {
        VoiceBubble::Inputs inputs;
        inputs.durationMs = resolved.attachment.durMs.value_or(0);
        inputs.waveform = decodeWaveform(resolved.attachment.waveform);
        inputs.localURL = resolved.localURL;
        inputs.outgoing = message.outgoing;
        // An incoming voice message counts as unread until its record says ready, so a missing,
        // pending or failed download still shows as unread. The user's own messages never do.
        inputs.isUnread = !message.outgoing && (!resolved.record || resolved.record->state != AttachmentState::ready);
        inputs.onNeedsDownload = blobAction(blob, m_row.onRetryAttachment);
        inputs.onViewed = blobAction(blob, m_markViewed);
        inputs.messageActions = m_actions;
        inputs.preferences = m_preferences;
        // The state is created on first use and kept in the row, so a bubble built later for the
        // same row takes over the same object instead of starting afresh.
        if (m_row.rowState) {
            if (!m_row.rowState->voiceBubble())
                m_row.rowState->voiceBubble() = std::make_shared<VoiceBubbleState>();
            inputs.state = m_row.rowState->voiceBubble();
        }
        inputs.playback = m_row.voicePlayback;
        // Download progress and errors matter only while there is no local file; with one, the
        // bubble shows neither, whatever the record's state.
        if (resolved.record && !resolved.localURL) {
            inputs.transferring = resolved.record->state == AttachmentState::transferring;
            if (resolved.record->state == AttachmentState::failed)
                inputs.downloadNotice = resolved.record->error && !resolved.record->error->isEmpty()
                    ? tr("下载失败：") + *resolved.record->error
                    : tr("下载失败，点击重试");
            else if (resolved.record->state == AttachmentState::expired)
                inputs.downloadNotice = tr("已过期");
        }
        auto* voice = new VoiceBubble(std::move(inputs), this);
        // The children are placed again directly, because a changed child does not guarantee a
        // resize of this widget. The signal goes last, so listeners find the new layout already
        // done.
        connect(voice, &VoiceBubble::sizeChanged, this, [this] {
            updateGeometry();
            resizeEvent(nullptr);
            emit sizeChanged();
        });
        return voice;
    }
    if (message.kind == QLatin1String("image")) {
        auto* image = new ImageAttachmentBubble(imageInputs(resolved, stacked), this);
        connect(image, &ImageAttachmentBubble::displaySizeChanged, this, [this] {
            updateGeometry();
            resizeEvent(nullptr);
            emit sizeChanged();
        });
        return image;
    }
    AttachmentBubble::Inputs inputs;
    // Unlike displayName, this may stay absent: the card then uses its own label for unnamed files
    // and not the blob id in hex.
    inputs.name = resolved.record && resolved.record->name ? resolved.record->name : resolved.attachment.name;
    inputs.size = resolved.attachment.size;
    inputs.record = resolved.record;
    inputs.localURL = resolved.localURL;
    inputs.outgoing = message.outgoing;
    inputs.messageActions = m_actions;
    // Open and reveal are set only with a local file; the bubble leaves the matching menu entries
    // out when they are empty.
    if (resolved.localURL) {
        inputs.onOpen = [url = *resolved.localURL, open = m_row.onOpenAttachment] {
            if (open)
                open(url);
        };
        inputs.onReveal = revealAction(resolved.localURL, m_row.onRevealAttachment);
    }
    // Taking the value of blob is valid because previewable is true only when there is a blob id.
    // The message is captured by value, so the callback does not depend on m_row staying the same.
    if (resolved.previewable)
        inputs.onPreview = [blob = *blob, name = resolved.displayName, message, preview = m_row.onPreviewAttachment] {
            if (preview)
                preview(blob, name, message);
        };
    inputs.onRetry = blobAction(blob, m_row.onRetryAttachment);
    return new AttachmentBubble(std::move(inputs), this);
}

// Creates the children for the current row. Either m_stack or m_views is filled, never both, and
// the layout code chooses by testing m_stack. An existing toggle is reused for an image group and
// deleted otherwise.
void AttachmentContent::build()
{
    const MessageRecord& message = m_row.message;
    m_imageGroup = message.kind == QLatin1String("image") && m_attachments.size() >= 2;
    const bool expanded = m_row.rowState && m_row.rowState->imagesExpanded();
    if (m_imageGroup && !expanded) {
        QList<ImageAttachmentBubble::Inputs> layers;
        // The stack shows at most the first three images: a group of 5 has 3 layers, while the
        // toggle's text still counts all 5.
        for (qsizetype k = 0; k < std::min<qsizetype>(3, m_attachments.size()); ++k)
            layers.append(imageInputs(ResolvedAttachment::resolve(m_attachments.at(k), m_row), true));
        m_stack = new StackedImagePreview(std::move(layers), this);
    } else {
        for (const MessagePayload::Attachment& attachment : m_attachments)
            m_views.append(makeView(ResolvedAttachment::resolve(attachment, m_row), false));
    }
    if (!m_imageGroup) {
        delete m_toggle;
        m_toggle = nullptr;
    } else if (m_toggle) {
        // Kept from the group shown before: it acts on this message's row.
        disconnect(m_toggle, &QPushButton::clicked, this, nullptr);
    } else {
        m_toggle = new QPushButton(this);
        m_toggle->setFlat(true);
        m_toggle->setCursor(Qt::PointingHandCursor);
        m_toggle->setFont(Typography::systemFont(12, QFont::Medium));
        // A new button has no style sheet yet. Without this reset, styleToggle() could find the
        // appearance unchanged and leave the button unstyled.
        m_toggleAppearance.reset();
    }
    if (m_imageGroup) {
        styleToggle();
        // Held weakly so that the connection does not keep the row state alive; a click after that
        // state is gone does nothing. A click changes only the shared state, and the switch
        // between stack and single images comes with the next build().
        std::weak_ptr<MessageRowState> state = m_row.rowState;
        connect(m_toggle, &QPushButton::clicked, this, [state] {
            if (const auto rowState = state.lock())
                rowState->setImagesExpanded(!rowState->imagesExpanded());
        });
        updateToggle();
    }
    // The payload's names are compared here, not the names from the records.
    QList<std::optional<QString>> names;
    for (const MessagePayload::Attachment& attachment : m_attachments)
        names.append(attachment.name);
    if (message.body && shouldShowAttachmentCaption(message.body, names)) {
        SelectableMessageText::Content content;
        content.text = *message.body;
        content.fontSize = 13;
        content.color = (message.outgoing ? DesignTokens::outgoingBubbleText() : DesignTokens::incomingBubbleText()).in(this);
        content.linkColor = content.color;
        content.detectsLinks = false;
        const QColor fill = (message.outgoing ? DesignTokens::outgoingBubble() : DesignTokens::incomingBubble()).in(this);
        m_caption = new TextBubble(std::move(content), fill, this);
    }
}

// The style sheet holds resolved colours: made again only when the appearance changed, since a
// kept toggle outlives renders and parsing a style sheet is not cheap.
void AttachmentContent::styleToggle()
{
    const Appearance appearance = DesignTokens::appearanceOf(this);
    if (m_toggleAppearance == appearance)
        return;
    m_toggleAppearance = appearance;
    // The radius is half the text height plus the 7px vertical padding, which rounds the ends
    // fully: text 16 high makes a button 30 high with a radius of 15.
    m_toggle->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: %1px; padding: 7px 12px;"
                                           " background: %2; color: %3; }")
                                .arg(QString::number(m_toggle->fontMetrics().height() / 2 + 7),
                                     DesignTokens::incomingBubble().resolve(appearance).name(QColor::HexArgb),
                                     DesignTokens::secondaryLabel().resolve(appearance).name(QColor::HexArgb)));
}

void AttachmentContent::changeEvent(QEvent* event)
{
    BubblePart::changeEvent(event);
    // The toggle exists only for image groups. A palette change that leaves the appearance the
    // same ends early in styleToggle().
    if (event->type() == QEvent::PaletteChange && m_toggle)
        styleToggle();
}

// Must follow styleToggle(), because the padding in the style sheet is part of the button's size.
// The visible text has just the number, while the accessible name is a full phrase whose %n lets
// translations choose a plural form.
void AttachmentContent::updateToggle()
{
    const bool expanded = m_row.rowState && m_row.rowState->imagesExpanded();
    const int count = int(m_attachments.size());
    m_toggle->setText(expanded ? tr("收起") : tr("展开 %1").arg(count));
    m_toggle->setAccessibleName(expanded ? tr("收起图片组") : tr("展开 %n 张图片", nullptr, count));
    m_toggle->adjustSize();
}

// Measures the attachments without the caption. For files and voice the width is that of the
// widest view, and spacing goes only between views: heights 40 and 60 give 100 plus one spacing.
QSize AttachmentContent::groupSize(int limit) const
{
    if (!m_imageGroup) {
        int width = 0, height = 0;
        for (QWidget* view : m_views) {
            // The cast holds only as long as makeView() returns nothing but BubblePart subclasses;
            // a new type of view must derive from it too.
            const QSize size = static_cast<BubblePart*>(view)->sizeForWidth(limit);
            width = std::max(width, size.width());
            height += size.height() + (height > 0 ? spacing : 0);
        }
        return {width, height};
    }
    const QSize toggle = m_toggle->sizeHint();
    // The images get what the toggle and the gap leave over, but at least 1, so a very narrow
    // limit never yields a zero or negative width.
    const int imagesLimit = std::max(limit - toggle.width() - groupSpacing, 1);
    QSize images;
    if (m_stack) {
        images = static_cast<BubblePart*>(m_stack)->sizeForWidth(imagesLimit);
    } else {
        for (QWidget* view : m_views) {
            const QSize size = static_cast<BubblePart*>(view)->sizeForWidth(imagesLimit);
            images.setWidth(std::max(images.width(), size.width()));
            images.setHeight(images.height() + size.height() + (images.height() > 0 ? expandedSpacing : 0));
        }
    }
    // Images of 160 by 120 beside a toggle of 70 by 30 give a width of 230 plus the gap and a
    // height of 120.
    return {images.width() + groupSpacing + toggle.width(), std::max(images.height(), toggle.height())};
}

// The caption is measured against the full limit and not the images' width, so it can be wider
// than the group above it.
QSize AttachmentContent::sizeForWidth(int limit) const
{
    QSize size = groupSize(limit);
    if (m_caption) {
        const QSize caption = m_caption->sizeForWidth(limit);
        size = {std::max(size.width(), caption.width()), size.height() + spacing + caption.height()};
    }
    return size;
}

// Does not read its event, which is why other methods can call it with nullptr to place the
// children again. The positions come from the widget's current width.
void AttachmentContent::resizeEvent(QResizeEvent*)
{
    const bool outgoing = m_row.message.outgoing;
    const int limit = width();
    // Everything lines up on the bubble's side: trailing for outgoing, leading for incoming.
    auto place = [&](QWidget* widget, int x, int y, QSize size) { widget->setGeometry(x, y, size.width(), size.height()); };
    // In a width of 400, an item 240 wide starts at 160 when outgoing and at 0 when incoming.
    auto alignedX = [&](int itemWidth) { return outgoing ? limit - itemWidth : 0; };
    const QSize group = groupSize(limit);
    if (!m_imageGroup) {
        int y = 0;
        for (QWidget* view : m_views) {
            const QSize size = static_cast<BubblePart*>(view)->sizeForWidth(limit);
            place(view, alignedX(size.width()), y, size);
            y += size.height() + spacing;
        }
    } else {
        const bool expanded = m_row.rowState && m_row.rowState->imagesExpanded();
        const QSize toggle = m_toggle->sizeHint();
        // Undoes the sum made in groupSize(): a group of 230 plus the gap, with a toggle of 70,
        // gives back 160 for the images.
        const int imagesWidth = group.width() - toggle.width() - groupSpacing;
        const int left = alignedX(group.width());
        // The toggle faces the middle of the conversation.
        const int imagesX = outgoing ? left + toggle.width() + groupSpacing : left;
        const int toggleX = outgoing ? left : left + imagesWidth + groupSpacing;
        // Collapsed, the toggle is centred beside the stack: 120 high with a toggle of 30 puts it
        // at 45. Expanded, it stays at the top, so a long column of images does not push it far
        // down.
        const int toggleY = expanded ? 0 : (group.height() - toggle.height()) / 2;
        place(m_toggle, toggleX, toggleY, toggle);
        if (m_stack) {
            const QSize size = static_cast<BubblePart*>(m_stack)->sizeForWidth(imagesWidth);
            place(m_stack, imagesX, (group.height() - size.height()) / 2, size);
        } else {
            int y = 0;
            for (QWidget* view : m_views) {
                const QSize size = static_cast<BubblePart*>(view)->sizeForWidth(imagesWidth);
                // Narrower images also line up on the sender's side: in an outgoing column 160
                // wide, an image 100 wide is moved 60 to the right.
                place(view, outgoing ? imagesX + imagesWidth - size.width() : imagesX, y, size);
                y += size.height() + expandedSpacing;
            }
        }
    }
    // The caption starts one spacing below the measured group, the same sum sizeForWidth()
    // reports, so it ends at the bottom of the announced height.
    if (m_caption) {
        const QSize size = m_caption->sizeForWidth(limit);
        place(m_caption, alignedX(size.width()), group.height() + spacing, size);
    }
}

} // namespace tessarin
