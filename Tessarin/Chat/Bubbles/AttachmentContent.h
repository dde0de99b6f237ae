#pragma once

#include "Tessarin/Chat/Bubbles/BubblePart.h"
#include "Tessarin/Chat/Bubbles/ImageAttachmentBubble.h"
#include "Tessarin/Chat/Bubbles/MessageBubbleInputs.h"
#include "Tessarin/Chat/Bubbles/MessageTextAction.h"
#include "Tessarin/Design/DesignTokens.h"
#include "TessarinKit/Payload/MessagePayload.h"

#include <QPointer>

#include <optional>

class QPushButton;

namespace tessarin {

class TextBubble;

// One attachment of a message as its view sees it: the parsed blob id, the local record, the
// files on disk, the name shown and whether a preview is offered.
struct ResolvedAttachment {
    MessagePayload::Attachment attachment;
    std::optional<BlobID> blobID;
    std::optional<AttachmentRecord> record;
    std::optional<QUrl> localURL;
    std::optional<QUrl> previewURL;
    QString displayName;
    bool previewable = false;

    static ResolvedAttachment resolve(const MessagePayload::Attachment& attachment, const MessageBubbleInputs& row);
};

// True when the body is present, not empty and equal to none of the names present.
bool shouldShowAttachmentCaption(const std::optional<QString>& body, const QList<std::optional<QString>>& names);

// What a message with attachments draws: an image group (collapsed to a fanned stack or
// expanded to a column, with its toggle) or one view per attachment, then the caption.
class AttachmentContent : public BubblePart {
    Q_OBJECT
public:
    static constexpr int spacing = 6;
    static constexpr int groupSpacing = 10;
    static constexpr int expandedSpacing = 16;

    AttachmentContent(const MessageBubbleInputs& row, QList<MessagePayload::Attachment> attachments,
                      QList<MessageTextAction> actions, bool compactWindow,
                      std::function<void(const BlobID&)> markViewed, LocalImageThumbnailLoader* thumbnails,
                      const AppPreferences* preferences = nullptr, QWidget* parent = nullptr);

    // Another message's attachments, or a new render of the same, in this content: its views are
    // made anew; an image group's toggle stays.
    void showAttachments(const MessageBubbleInputs& row, QList<MessagePayload::Attachment> attachments,
                         QList<MessageTextAction> actions);

    bool isImageGroup() const { return m_imageGroup; }
    int maximumDimension() const;
    QPushButton* toggle() const { return m_toggle; }
    QList<QWidget*> attachmentViews() const { return m_views; }
    QWidget* stackedPreview() const { return m_stack; }
    TextBubble* caption() const { return m_caption; }
    QSize sizeForWidth(int limit) const override;

signals:
    // A view inside changed its size after the row was measured.
    void sizeChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeView(const ResolvedAttachment& resolved, bool stacked);
    ImageAttachmentBubble::Inputs imageInputs(const ResolvedAttachment& resolved, bool stacked) const;
    void build();
    void updateToggle();
    void styleToggle();
    QSize groupSize(int limit) const;

    MessageBubbleInputs m_row;
    QList<MessagePayload::Attachment> m_attachments;
    QList<MessageTextAction> m_actions;
    bool m_compact;
    std::function<void(const BlobID&)> m_markViewed;
    LocalImageThumbnailLoader* m_thumbnails;
    const AppPreferences* m_preferences;
    bool m_imageGroup = false;
    QList<QWidget*> m_views;
    QWidget* m_stack = nullptr;
    QPushButton* m_toggle = nullptr;
    std::optional<Appearance> m_toggleAppearance; // of the toggle's style sheet
    TextBubble* m_caption = nullptr;
};

} // namespace tessarin
