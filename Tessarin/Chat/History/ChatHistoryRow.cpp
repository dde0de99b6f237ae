/*
 * Builds one row of the history list from a message record and fetches the picture of an image
 * message. The constructor fills in avatar, sender, time, warning and preview text straight away
 * from the record and the model. The picture comes later: loadThumbnail starts findPicture, whose
 * store lookup and decoding run on another thread, and the result returns through setThumbnail,
 * which swaps it for the text. Clicks and the context menu only call m_onLocate; the owner then
 * shows or hides the spinner with setLocating.
 */
#include "Tessarin/Chat/History/ChatHistoryRow.h"

#include "Tessarin/Chat/History/ChatHistoryRowText.h"

#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/ElidedLineLabel.h"
#include "Tessarin/Design/IconLabel.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/ShownMessageBody.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinCore/Text/VisibleName.h"
#include "TessarinKit/Messaging/PictureSource.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinKit/Session/OffMainThread.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// A missing payload and one that fails to decode both give nullopt, so callers fall back to other
// data and never see the exception.
std::optional<MessagePayload> decodedPayload(const MessageRecord& message)
{
    if (!message.payload)
        return std::nullopt;
    try {
        return MessagePayload::decode(*message.payload);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

struct Picture {
    QImage image;
};

// The arguments are taken by value because the coroutine goes on after loadThumbnail has returned.
// Every failure ends it quietly, and the row keeps its preview text.
QCoro::Task<void> findPicture(QPointer<ChatHistoryRow> row, QPointer<AppModel> model, MessageRecord message)
{
    if (!model || message.kind != QLatin1String("image"))
        co_return;
    const auto payload = decodedPayload(message);
    // Only the first attachment is shown, so a payload without one has no picture to look for.
    if (!payload || !payload->att || payload->att->isEmpty())
        co_return;
    BlobID blob;
    try {
        blob = BlobID::fromHex(payload->att->first().blobId);
    } catch (const std::exception&) {
        co_return;
    }
    // The worker gets plain pointers, since a QPointer may only be checked on the model's own
    // thread; store and vault have to stay alive until the task is done.
    ChatStore* store = &model->store();
    const AttachmentVault* vault = &model->vault();
    // The lookup, the path check and the decoding happen off the main thread; the path from
    // the store must stay inside the vault.
    Picture picture;
    try {
        picture = co_await offMainThread([store, vault, blob]() -> Picture {
            const auto record = store->fetchAttachment(blob);
            if (!record || !record->localPath || !vault->fileExists(*record->localPath))
                return {};
            // A peer's picture: the sniffed format only, within the decoder's bounds.
            const std::optional<PictureSource> source = PictureSource::open(vault->url(*record->localPath));
            if (!source)
                return {};
            const QSize box(ChatHistoryRow::thumbnailWidth, ChatHistoryRow::thumbnailHeight);
            // Fits the picture into the box but never enlarges it. 4000x3000 becomes 180x135 and
            // is decoded with a longer side of 180; 60x40 would scale up to 180x120, and boundedTo
            // brings it back to 60x40.
            const QSize shown = source->displayedSize().scaled(box, Qt::KeepAspectRatio).boundedTo(source->displayedSize());
            return {source->decode(std::max(shown.width(), shown.height()))};
        });
    } catch (const std::exception&) {
        co_return;
    }
    // The row may have been deleted while the worker ran. A null image stands for a file that was
    // not found or could not be opened.
    if (row && !picture.image.isNull())
        row->setThumbnail(picture.image);
}

} // namespace

// The model must not be null here, because senderName dereferences it; the QPointer member only
// covers later use.
ChatHistoryRow::ChatHistoryRow(AppModel* model, ProfileAvatarStore* avatarStore, MessageRecord message, bool locating,
                               std::function<void()> onLocate, QWidget* parent)
    : QWidget(parent), m_model(model), m_message(std::move(message)), m_locating(locating),
      m_onLocate(std::move(onLocate))
{
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("在聊天中定位"));
    setAccessibleDescription(tr("在聊天中定位这条消息"));
    const QString name = senderName(*model, m_message);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 15, 24, 15);
    row->setSpacing(10);
    auto* avatar = new Avatar(avatarStore, name, 36, false, m_message.senderUserID);
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(7);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* sender = new ElidedLineLabel(labelPreview(name), Typography::systemFont(12), DesignTokens::secondaryLabel());
    sender->setObjectName(QStringLiteral("historySender"));
    header->addWidget(sender);
    header->addStretch(1);
    auto* time = plainLabel(timeText(m_message.sentAt), Typography::systemFont(12),
                            DesignTokens::secondaryLabel());
    time->setObjectName(QStringLiteral("historyTime"));
    header->addWidget(time);
    column->addLayout(header);
    if (!m_message.verified) {
        auto* warning = new IconLabel(tr("消息签名验证失败"), AppIcon::shieldAlert, AppIconVariant::outline, 15);
        warning->setObjectName(QStringLiteral("historySignatureWarning"));
        warning->setFont(Typography::font(Typography::Style::caption));
        setTokenColor(warning, QPalette::WindowText, DesignTokens::systemRed());
        column->addWidget(warning);
    }
    // Starts out as text even for an image message; setThumbnail later turns this same widget into
    // the picture.
    m_content = new ChatHistoryRowText(shownText(previewText(m_message)), Typography::systemFont(15),
                                       DesignTokens::primaryText());
    m_content->setObjectName(QStringLiteral("historyContent"));
    column->addWidget(m_content);
    m_spinner = new Spinner(16, this);
    m_spinner->setObjectName(QStringLiteral("historySpinner"));
    m_spinner->setVisible(m_locating);
    column->addWidget(m_spinner, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
}

void ChatHistoryRow::setLocating(bool locating)
{
    m_locating = locating;
    m_spinner->setVisible(locating);
}

// The own identity is checked first, then the contacts. A sender found in neither is shown by a
// shortened user ID, so the row still has a name and an avatar.
QString ChatHistoryRow::senderName(const AppModel& model, const MessageRecord& message)
{
    if (model.identity() && model.identity()->userID == message.senderUserID)
        return visibleName(model.identity()->username);
    const auto contact = model.contacts().find(message.senderUserID);
    if (contact != model.contacts().end())
        return contact->displayName();
    return message.senderUserID.shortHex();
}

// Takes milliseconds since the epoch, so 0 in UTC reads 1970年1月1日 00:00 with the untranslated
// format.
QString ChatHistoryRow::timeText(qint64 sentAt, const QTimeZone& zone)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(sentAt, zone);
    //: A QLocale date and time format.
    return QLocale().toString(date, tr("yyyy年M月d日 HH:mm"));
}

// The first source that applies wins: call log, stored body, decoded payload, then a label for the
// kind. The labels serve only records whose payload is missing or does not decode; a decoded
// payload without a preview gives an empty string.
QString ChatHistoryRow::previewText(const MessageRecord& message)
{
    if (message.kind == QLatin1String("callLog"))
        return tr("[语音通话]");
    if (message.body && !message.body->isEmpty())
        return *shownMessageBody(message);
    if (const auto payload = decodedPayload(message))
        return payload->previewText().value_or(QString());
    if (message.kind == QLatin1String("image"))
        return tr("[图片]");
    if (message.kind == QLatin1String("file"))
        return tr("[文件]");
    if (message.kind == QLatin1String("voice"))
        return tr("[语音]");
    return tr("[消息]");
}

// The task is dropped on purpose: a QCoro task starts running when called and continues without an
// owner.
void ChatHistoryRow::loadThumbnail()
{
    findPicture(this, m_model, m_message);
}

void ChatHistoryRow::setThumbnail(const QImage& image)
{
    m_thumbnail = image;
    m_content->showPicture(QPixmap::fromImage(image));
}

bool ChatHistoryRow::layOutText()
{
    return m_content->layOut();
}

bool ChatHistoryRow::isTextLaidOut() const
{
    return m_content->isLaidOut();
}

// The release has to fall inside the row, so dragging off it before letting go cancels the click.
void ChatHistoryRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onLocate)
        m_onLocate();
}

void ChatHistoryRow::contextMenuEvent(QContextMenuEvent* event)
{
    // Popped up, not run: the row may be rebuilt while the menu is open, and takes it along.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("在聊天中定位"), this, [this] {
        if (m_onLocate)
            m_onLocate();
    });
    // Copying is offered only for a message with a text body, and it copies the stored body, not
    // the preview the row displays. The action holds its own copy of the string.
    if (m_message.body && !m_message.body->isEmpty()) {
        const QString body = *m_message.body;
        menu->addAction(tr("复制"), this, [body] { QGuiApplication::clipboard()->setText(body); });
    }
    menu->popup(event->globalPos());
}

} // namespace tessarin
