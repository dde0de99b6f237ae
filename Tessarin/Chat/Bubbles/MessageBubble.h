#pragma once

#include "Tessarin/Chat/Bubbles/MessageBubbleInputs.h"
#include "Tessarin/Chat/Bubbles/MessageSendState.h"
#include "Tessarin/Chat/Bubbles/MessageTextAction.h"
#include "TessarinKit/Payload/MessagePayload.h"

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

class QLabel;
class QMenu;

namespace tessarin {

class Avatar;
class BubblePart;
class MessageSendFooter;

// The view of one stored message in the timeline: the avatar on the outer side, the message
// column beside it (text bubble with its tail, attachments, call record, quote, translation),
// the send-state footer of outgoing messages, the recalled notice and the row's context menu.
// It writes nothing itself: actions go to the row's callbacks and to the application model.
class MessageBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int avatarSize = 36;
    static constexpr int columnMaximumWidth = 420;

    // Where the pieces of a row of a given width lie, in the bubble's coordinates.
    struct Geometry {
        QRect avatar;
        QRect column;
        QRect content;
        std::optional<QRect> textBubble;
        std::optional<QRect> tail;
        std::optional<QRect> quote;
        std::optional<QRect> translation;
        std::optional<QRect> footer;
        int height = 0;
    };

    MessageBubble(MessageBubbleInputs inputs, MessageBubbleEnvironment environment, QWidget* parent = nullptr);
    ~MessageBubble() override;

    // A new render of the row: new values, the view's own states kept.
    void setInputs(MessageBubbleInputs inputs);
    // Another message in this bubble's widgets: nothing of the one shown before is kept (send-state
    // timing, the text's selection and hovered link).
    void showOtherMessage(MessageBubbleInputs inputs);
    const MessageBubbleInputs& inputs() const { return m_inputs; }
    const MessageRecord& message() const { return m_inputs.message; }

    Geometry geometryForWidth(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Derived values.
    QList<MessagePayload::Attachment> payloadAttachments() const;
    const std::optional<MessagePayload>& decodedPayload() const { return m_payload; }
    bool showsTranslation() const;
    std::optional<UserID> callPeer() const;
    QString plainText() const;
    QString displayName(const UserID& userID) const;
    QString accessibilitySummary(const QDateTime& now = QDateTime::currentDateTime()) const;
    QColor fillColor() const;

    // Actions.
    QList<MessageTextAction> contextMenuItems(bool includeCopy) const;
    QList<MessageTextAction> messageActions() const;
    QList<AttachmentSaveItem> saveAsItems() const;
    bool recallAllowed() const;
    // The recall confirmation and, when confirmed and still allowed, the recall.
    void confirmRecall();
    void retrySend();
    void locateQuotedMessage(const MessageRecord& quoted);
    void toggleTranslation();
    // The row's context menu (none while selecting or recalled); the caller owns it.
    QMenu* buildContextMenu();

    MessageSendState& sendState() { return *m_sendState; }
    MessageSendState::Footer footer() const;
    QWidget* contentWidget() const;
    QWidget* footerWidget() const;
    QWidget* avatarWidget() const;
    QWidget* quoteWidget() const;
    QWidget* translationWidget() const;
    QString recalledNoticeText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Parts;
    // How the parts a rebuild replaces go: later when the rebuild may come from inside them (a
    // click on the row), at once when the page hands the bubble a new render.
    enum class FormerParts { deleteLater, deleteNow };
    void rebuild(FormerParts former = FormerParts::deleteLater);
    void placeChildren();
    void openProfile();
    int columnLimit(int width) const;

    MessageBubbleInputs m_inputs;
    // The message's payload decoded once for the inputs: a rebuild reads it several times.
    std::optional<MessagePayload> m_payload;
    MessageBubbleEnvironment m_environment;
    MessageSendState* m_sendState;
    std::unique_ptr<Parts> m_parts;
    QMetaObject::Connection m_rowStateConnection;
};

} // namespace tessarin
