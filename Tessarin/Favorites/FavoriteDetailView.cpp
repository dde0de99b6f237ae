/*
 * Shows one favorite in a fixed-size window-modal dialog. The constructor lays out the lasting
 * frame, and rebuild fills the rest from current(), the model's latest record. Model signals, a
 * finished download and a decoded picture all lead back to rebuild, so state that must outlast it,
 * such as the download flag and the decoded picture, is held in members. Picture and file work run
 * as coroutines that hold the dialog through a QPointer and check it after waiting, since the
 * sheet can be gone by then.
 */
#include "Tessarin/Favorites/FavoriteDetailView.h"

#include "Tessarin/Attachments/AttachmentReveal.h"
#include "Tessarin/Chat/Bubbles/SelectableMessageText.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Favorites/FavoriteDeleteConfirmation.h"
#include "Tessarin/Favorites/FavoriteKindEntry.h"
#include "Tessarin/Favorites/FavoriteNoteEditor.h"
#include "Tessarin/Favorites/FavoriteSendSheet.h"
#include "Tessarin/Favorites/MomentFavoriteDetailContent.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Platform/DateFormat/SkeletonDateFormatter.h"
#include "TessarinKit/Messaging/PictureSource.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QCoro/QCoroFuture>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace tessarin {

namespace {

constexpr int previewHeight = 360;
constexpr int bodyPadding = 24;
// 540 - 2 * 24 - 16 = 476, so a preview fits a box of 476 by 360.
constexpr int previewWidth = FavoriteDetailView::sheetWidth - 2 * bodyPadding - 16;

// The shrunk pixels together with the size the full picture is displayed at; rebuild needs the
// second to avoid enlarging a small picture.
struct DecodedPicture {
    QImage image;
    QSize size;
};

// The favorite's picture may be a peer's: the one decoder, shrunk to what the sheet shows.
DecodedPicture decodePicture(const QString& path, int side)
{
    const std::optional<PictureSource> source = PictureSource::open(path);
    if (!source)
        return {};
    return {source->decode(side), source->displayedSize()};
}

// The kinds whose body can be copied, edited and sent; rebuild hides those three buttons for the
// others.
bool isTextKind(FavoriteKind kind)
{
    return kind == FavoriteKind::text || kind == FavoriteKind::link;
}

QPushButton* linkButton(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The favorite's text in the colours of the appearance the sheet is drawn in.
SelectableMessageText::Content bodyContent(const QString& body, const QWidget* sheet)
{
    // The tokens are resolved to fixed colours here, so a later palette change needs this called
    // again, as changeEvent does.
    return {body, 14, DesignTokens::primaryLabel().in(sheet), DesignTokens::link().in(sheet), {}, true};
}

} // namespace

// The title and buttons start without a parent and are adopted through the layouts. The default
// reveal action keeps the model in a QPointer, which turns null if the model is destroyed first.
FavoriteDetailView::FavoriteDetailView(AppModel* model, FavoriteRecord favorite, LocalImageThumbnailLoader* thumbnails,
                                       ProfileAvatarStore* avatarStore, OnOpenSource onOpenSource, OnDelete onDelete,
                                       QWidget* parent)
    : QDialog(parent), m_model(model), m_favorite(std::move(favorite)), m_thumbnails(thumbnails),
      m_avatarStore(avatarStore),
      m_onOpenSource(std::move(onOpenSource)),
      m_onDelete(std::move(onDelete)), m_reveal([model = QPointer<AppModel>(model)](const QUrl& file) { revealAttachmentFile(file, model); }), m_title(new QLabel),
      m_copy(new QPushButton(tr("复制"))), m_edit(new QPushButton(tr("编辑"))), m_send(new QPushButton(tr("发送给朋友"))),
      m_delete(new QPushButton(tr("删除")))
{
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    setAutoFillBackground(true);
    setWindowTokenColor(this, DesignTokens::contentBackground());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 18, 18, 18);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Typography::font(Typography::Style::headline));
    m_title->setMinimumWidth(0);
    // Ignoring the text's own width keeps a long title from claiming more than the space beside
    // the close button.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_title, 1);
    auto* close = new QPushButton(tr("关闭"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    outer->addLayout(header);
    outer->addWidget(separatorLine());

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    m_content = new QVBoxLayout(body);
    m_content->setContentsMargins(bodyPadding, bodyPadding, bodyPadding, bodyPadding);
    m_content->setSpacing(18);
    if (m_favorite.kind == FavoriteKind::moment) {
        // The saved copy never changes under a favorite: it is read once per sheet.
        m_moment = new MomentFavoriteDetailContent(m_model, m_favorite, m_thumbnails);
        m_content->addWidget(m_moment);
    }
    m_content->addStretch(1);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    outer->addWidget(separatorLine());

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(18, 18, 18, 18);
    bar->setSpacing(14);
    for (QPushButton* button : {m_copy, m_edit, m_send})
        button->setAutoDefault(false);
    bar->addWidget(m_copy);
    bar->addWidget(m_edit);
    bar->addWidget(m_send);
    bar->addStretch(1);
    m_delete->setAutoDefault(false);
    setTokenColor(m_delete, QPalette::ButtonText, DesignTokens::systemRed());
    bar->addWidget(m_delete);
    outer->addLayout(bar);

    connect(m_copy, &QPushButton::clicked, this, &FavoriteDetailView::copyText);
    connect(m_edit, &QPushButton::clicked, this, &FavoriteDetailView::showEditor);
    connect(m_send, &QPushButton::clicked, this, &FavoriteDetailView::showSend);
    connect(m_delete, &QPushButton::clicked, this, &FavoriteDetailView::requestDelete);
    // A change of favorites can alter the record shown, and a change of conversations decides
    // whether the source link is offered.
    if (m_model) {
        connect(m_model, &AppModel::favoritesChanged, this, &FavoriteDetailView::rebuild);
        connect(m_model, &AppModel::conversationsChanged, this, &FavoriteDetailView::rebuild);
    }
    // Last, since it needs m_content, m_moment and the bar's buttons in place.
    rebuild();
}

FavoriteRecord FavoriteDetailView::current() const
{
    if (m_model) {
        for (const FavoriteRecord& record : m_model->favorites()) {
            if (record.favID == m_favorite.favID)
                return record;
        }
    }
    return m_favorite;
}

// Throws away the whole block widget and builds a new one rather than updating parts. Pointers
// from the accessors for the body, picture, source and size labels and file buttons therefore last
// only until the next call; the title, the moment content and the bar's buttons stay.
void FavoriteDetailView::rebuild()
{
    const FavoriteRecord shown = current();
    m_title->setText(favoriteDisplayTitle(shown));
    setWindowTitle(favoriteDisplayTitle(shown));
    if (m_blocks) {
        m_content->removeWidget(m_blocks);
        delete m_blocks;
    }
    // These were children of the deleted widget. Those set again below are the ones whose block
    // applies, so null means the block is not shown.
    m_body = nullptr;
    m_image = m_source = m_expired = m_size = nullptr;
    m_open = m_revealButton = m_download = m_sourceLink = nullptr;
    m_blocks = new QWidget;
    auto* blocks = new QVBoxLayout(m_blocks);
    blocks->setContentsMargins(0, 0, 0, 0);
    blocks->setSpacing(18);
    const ColorToken& secondary = DesignTokens::secondaryLabel();
    const std::optional<QUrl> localFile = m_model ? m_model->favoriteLocalFileURL(shown) : std::nullopt;

    if (shown.kind == FavoriteKind::image && localFile) {
        // Decoded once per file, off the main thread; nothing shows when it does not decode.
        if (localFile->toLocalFile() != m_picturePath) {
            // The path is recorded before the load starts, because loadPicture compares against it
            // after the wait and a rebuild during the decoding must not start a second one. A
            // picture that fails to decode keeps its path too, so it is not tried again while the
            // path stays the same.
            m_picturePath = localFile->toLocalFile();
            m_picture = QImage();
            loadPicture(m_picturePath);
        }
        if (!m_picture.isNull()) {
            // Fits the box but never enlarges: 4000 by 3000 becomes 476 by 357, while 100 by 50
            // first scales to 476 by 238 and is then cut back to 100 by 50.
            const QSize fitted =
                m_pictureSize.scaled(QSize(previewWidth, previewHeight), Qt::KeepAspectRatio).boundedTo(m_pictureSize);
            // Scaled in device pixels and then marked with the ratio: at ratio 2 a 476 by 357
            // preview holds 952 by 714 pixels and still takes 476 by 357 on the sheet.
            QPixmap picture = QPixmap::fromImage(
                m_picture.scaled(fitted * devicePixelRatioF(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            picture.setDevicePixelRatio(devicePixelRatioF());
            m_image = new QLabel;
            m_image->setPixmap(picture);
            m_image->setFixedSize(fitted);
            blocks->addWidget(m_image);
        }
    }
    if (shown.kind != FavoriteKind::moment && shown.body && !shown.body->isEmpty()) {
        // The bubble's text: laid out once for its width and cut to the bubble's bound (a
        // favorited message can be half a megabyte), where a wrapping label lays it out at
        // several widths.
        m_body = new SelectableMessageText(bodyContent(*favoriteDisplayBody(shown), this));
        blocks->addWidget(m_body);
    }
    // One row in three states: a local file can be opened and revealed, a missing one with a pin
    // can be downloaded, and one with neither is reported as expired.
    if (shown.kind == FavoriteKind::file || shown.kind == FavoriteKind::voice || shown.kind == FavoriteKind::image) {
        auto* row = new QHBoxLayout;
        if (localFile) {
            m_open = new QPushButton(shown.kind == FavoriteKind::voice ? tr("播放语音") : tr("打开文件"));
            m_open->setAutoDefault(false);
            connect(m_open, &QPushButton::clicked, this, &FavoriteDetailView::openFile);
            row->addWidget(m_open);
            m_revealButton = new QPushButton(tr("在文件管理器中显示"));
            m_revealButton->setAutoDefault(false);
            connect(m_revealButton, &QPushButton::clicked, this, &FavoriteDetailView::revealFile);
            row->addWidget(m_revealButton);
            if (shown.sizeBytes) {
                m_size = plainLabel(QLocale().formattedDataSize(*shown.sizeBytes, 1, QLocale::DataSizeSIFormat),
                                    Typography::font(Typography::Style::caption), secondary);
                row->addWidget(m_size);
            }
        } else if (shown.pin) {
            m_download = new QPushButton(m_downloading ? tr("下载中…") : tr("下载并打开"));
            m_download->setAutoDefault(false);
            // Read from the flag, so a rebuild caused by the model during a download does not
            // enable the button again.
            m_download->setEnabled(!m_downloading);
            connect(m_download, &QPushButton::clicked, this, &FavoriteDetailView::download);
            row->addWidget(m_download);
        } else {
            m_expired = plainLabel(tr("文件已过期"), Typography::font(Typography::Style::callout), secondary);
            row->addWidget(m_expired);
        }
        row->addStretch(1);
        blocks->addLayout(row);
    }

    auto* meta = new QHBoxLayout;
    m_source = plainLabel(m_model ? m_model->favoriteSourceName(shown) : QString(),
                          Typography::font(Typography::Style::caption), secondary);
    meta->addWidget(m_source);
    meta->addStretch(1);
    const SkeletonDateFormatter formatter(QStringLiteral("yMMMdjmm"));
    meta->addWidget(plainLabel(formatter.format(QDateTime::fromMSecsSinceEpoch(shown.createdAt)),
                               Typography::font(Typography::Style::caption), secondary));
    blocks->addLayout(meta);

    // The link is offered only while the source conversation is still among the model's
    // conversations; a favorite without a source id gets none.
    bool sourceShown = false;
    if (shown.sourceConvID && m_model) {
        for (const ConversationRecord& conversation : m_model->conversations())
            sourceShown = sourceShown || conversation.convID == *shown.sourceConvID;
    }
    if (sourceShown) {
        m_sourceLink = linkButton(tr("查看原消息"));
        setTokenColor(m_sourceLink, QPalette::ButtonText, DesignTokens::linkText());
        connect(m_sourceLink, &QPushButton::clicked, this, &FavoriteDetailView::openSource);
        blocks->addWidget(m_sourceLink, 0, Qt::AlignLeft);
    }
    // After the saved moment (when there is one), before the stretch.
    m_content->insertWidget(m_moment ? 1 : 0, m_blocks);

    const bool text = isTextKind(shown.kind);
    m_copy->setVisible(text);
    m_edit->setVisible(text);
    m_send->setVisible(text);
    // A body of spaces alone trims to nothing and cannot be sent.
    m_send->setEnabled(shown.body && !shown.body->trimmed().isEmpty());
}

// Updates the existing text in place, without a rebuild, by passing its own text back with freshly
// resolved colours.
void FavoriteDetailView::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // The text is drawn in the colours it was given; it is drawn again only when they change.
    if (event->type() == QEvent::PaletteChange && m_body)
        m_body->update(bodyContent(m_body->content().text, this));
}

void FavoriteDetailView::copyText()
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(current().body.value_or(QString()));
}

// Keeps one child sheet at a time: the earlier one is closed before m_sheet points to the new one.
// The new sheet deletes itself on closing, which sets the QPointer back to null.
void FavoriteDetailView::present(QDialog* sheet)
{
    if (m_sheet)
        m_sheet->close();
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void FavoriteDetailView::showEditor()
{
    present(new FavoriteNoteEditor(m_model, current(), this));
}

void FavoriteDetailView::showSend()
{
    present(new FavoriteSendSheet(m_model, m_avatarStore, current(), this));
}

void FavoriteDetailView::requestDelete()
{
    if (m_confirmation)
        m_confirmation->close();
    // The id is captured by value, so the answer applies to the favorite the question was asked
    // about, whatever the model's list holds by then.
    const SyncItemID favID = current().favID;
    QPointer<FavoriteDetailView> self(this);
    m_confirmation = askToDeleteFavorite(this, [self, favID] {
        if (!self)
            return;
        if (self->m_onDelete)
            self->m_onDelete(favID);
        self->accept();
    });
}

// Shares runOpen with download but leaves the download flag alone, so runOpen does not rebuild
// afterwards.
void FavoriteDetailView::openFile()
{
    runOpen(current(), false);
}

void FavoriteDetailView::download()
{
    if (m_downloading)
        return;
    // Set before the rebuild, which reads it to show the disabled progress button; runOpen clears
    // it when the work ends.
    m_downloading = true;
    rebuild();
    runOpen(current(), true);
}

// The path is taken by value because the coroutine outlives the call and m_picturePath may change
// during the wait.
QCoro::Task<void> FavoriteDetailView::loadPicture(QString path)
{
    QPointer<FavoriteDetailView> self(this);
    // The longer side of the preview box in device pixels, rounded up: at ratio 1.25, 476 * 1.25 =
    // 595.
    const int side = int(std::ceil(std::max(previewWidth, previewHeight) * devicePixelRatioF()));
    QFuture<DecodedPicture> decoding = QtConcurrent::run(decodePicture, path, side);
    const DecodedPicture decoded = co_await decoding;
    // The result is dropped when the sheet is gone, when a rebuild has moved on to another file,
    // or when nothing was decoded.
    if (!self || self->m_picturePath != path || decoded.image.isNull())
        co_return;
    self->m_picture = decoded.image;
    self->m_pictureSize = decoded.size;
    // A decoding that ended before it was awaited resumes here inside the rebuild that started
    // it, which is still filling the blocks a rebuild now would delete: rebuild after it.
    QMetaObject::invokeMethod(self.data(), &FavoriteDetailView::rebuild, Qt::QueuedConnection);
}

// Hands the favorite to the model and waits. The record is taken by value, since the coroutine may
// go on after its caller has returned.
QCoro::Task<void> FavoriteDetailView::runOpen(FavoriteRecord favorite, bool downloading)
{
    QPointer<FavoriteDetailView> self(this);
    QPointer<AppModel> model = m_model;
    if (model) {
        // Failures come back as the model's banners.
        QCoro::Task<void> opening = model->downloadFavorite(std::move(favorite));
        co_await std::move(opening);
    }
    // Without a model the wait is skipped and a download still clears its flag below, so the
    // button does not stay disabled.
    if (!self || !downloading)
        co_return;
    self->m_downloading = false;
    self->rebuild();
}

void FavoriteDetailView::revealFile()
{
    // Looked up again at the click, as the file may have gone since the buttons were built.
    const std::optional<QUrl> file = m_model ? m_model->favoriteLocalFileURL(current()) : std::nullopt;
    if (file && m_reveal)
        m_reveal(*file);
}

void FavoriteDetailView::openSource()
{
    const FavoriteRecord shown = current();
    // The sheet closes before the jump, which uses the record copied beforehand.
    accept();
    if (m_onOpenSource)
        m_onOpenSource(shown);
}

} // namespace tessarin
