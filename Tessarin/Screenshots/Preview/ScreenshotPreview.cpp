/*
 * Shows a screenshot file in a fixed-size sheet and passes the user's choice to two callbacks. A
 * watcher on the file and its folder starts loadPicture(), which decodes in the background and
 * stores the picture; refresh() then derives what is shown and enabled from the stored picture and
 * the state flags. Copy is handled here, while send and cancel leave the sheet open for the
 * callbacks' owner to dismiss.
 */
#include "Tessarin/Screenshots/Preview/ScreenshotPreview.h"

#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/ProminentButton.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Screenshots/Results/ScreenshotImageFile.h"
#include "Tessarin/Screenshots/Results/ScreenshotPasteboard.h"
#include "Tessarin/Screenshots/Results/ScreenshotPictureView.h"

#include <QCloseEvent>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// The picture area's wash: the primary colour at 3.5 %.
class PictureArea : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        QColor wash = DesignTokens::primaryLabel().in(this);
        wash.setAlphaF(0.035);
        p.fillRect(rect(), wash);
        // The base class paints after the wash, so its own frame is not covered.
        QStackedWidget::paintEvent(event);
    }
};

QPushButton* actionButton(const QString& title)
{
    auto* b = new QPushButton(title);
    // Return sends nothing by accident: only the buttons' own keys act.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// The buttons, labels and views are created without a parent; adding them to the dialog's layouts
// and the stacked area makes them part of its widget tree, which then deletes them. The watcher
// signals are connected before the first read starts, so a change during that read triggers
// another.
ScreenshotPreview::ScreenshotPreview(QUrl url, std::function<void()> onCancel, std::function<void(QUrl)> onSend,
                                     QWidget* parent)
    : QDialog(parent), m_url(std::move(url)), m_onCancel(std::move(onCancel)), m_onSend(std::move(onSend)),
      m_watcher(new QFileSystemWatcher(this)), m_area(new PictureArea), m_pictureView(new ScreenshotPictureView(16)),
      m_unreadable(new ContentUnavailableView(tr("无法读取截图"), AppIcon::photoAlert)), m_cancel(actionButton(tr("取消"))),
      m_copy(actionButton(tr("复制"))), m_send(actionButton(tr("发送"))),
      m_copyFailedLabel(plainLabel(tr("复制失败，请重试"), Typography::font(Typography::Style::caption),
                                   DesignTokens::danger().in(this)))
{
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    setWindowTitle(tr("截图预览"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(18, 18, 18, 18);
    header->addWidget(plainLabel(tr("截图预览"), Typography::font(Typography::Style::headline), DesignTokens::primaryLabel()));
    header->addStretch(1);
    header->addWidget(m_cancel);
    column->addLayout(header);
    column->addWidget(separatorLine());

    m_pictureView->setAccessibleName(tr("待发送的截图"));
    m_area->addWidget(m_pictureView);
    m_area->addWidget(m_unreadable);
    column->addWidget(m_area, 1);
    column->addWidget(separatorLine());

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(18, 18, 18, 18);
    footer->setSpacing(14);
    m_copy->setShortcut(QKeySequence::Copy);
    footer->addWidget(m_copy);
    footer->addWidget(m_copyFailedLabel);
    footer->addStretch(1);
    ProminentButton::tint(m_send, DesignTokens::selection().in(this));
    footer->addWidget(m_send);
    column->addLayout(footer);

    connect(m_cancel, &QPushButton::clicked, this, &ScreenshotPreview::cancel);
    connect(m_copy, &QPushButton::clicked, this, &ScreenshotPreview::copy);
    connect(m_send, &QPushButton::clicked, this, &ScreenshotPreview::send);
    // Watching the folder too: a file written anew after a removal is noticed again.
    if (m_url.isLocalFile()) {
        m_watcher->addPath(m_url.toLocalFile());
        m_watcher->addPath(QFileInfo(m_url.toLocalFile()).path());
    }
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { loadPicture(); });
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { loadPicture(); });
    loadPicture();
}

ScreenshotPreview::~ScreenshotPreview() = default;

// Reads may overlap, and the newest one wins. If the file changes during read 1, read 2 raises
// m_loadGeneration to 2; when read 1 resumes, 1 no longer matches and its picture is dropped,
// leaving m_loading set until read 2 ends. The dialog may be deleted during the wait, so after
// co_await members are reached through the guarded pointer.
QCoro::Task<void> ScreenshotPreview::loadPicture()
{
    QPointer<ScreenshotPreview> self(this);
    const int generation = ++m_loadGeneration;
    m_loading = true;
    refresh();
    QCoro::Task<QImage> reading = ScreenshotImageFile::load(m_url.toLocalFile());
    QImage picture = co_await std::move(reading);
    // A later read (the file changed again) supersedes this one.
    if (!self || generation != self->m_loadGeneration)
        co_return;
    self->m_loading = false;
    self->m_picture = std::move(picture);
    // QFileSystemWatcher stops watching a file that was removed or replaced, so the path is added
    // again after a read. While the file is absent this has no effect, and the folder watch brings
    // the next read.
    if (self->m_url.isLocalFile() && !self->m_watcher->files().contains(self->m_url.toLocalFile()))
        self->m_watcher->addPath(self->m_url.toLocalFile());
    self->m_pictureView->setImage(self->m_picture);
    self->refresh();
    emit self->pictureLoaded();
}

// Code that changes a flag or the picture must call this afterwards, since the widgets are not
// updated anywhere else.
void ScreenshotPreview::refresh()
{
    // Until the first read ends the area stays empty rather than claiming the file is unreadable.
    m_area->setCurrentWidget(m_picture.isNull() && !m_loading ? static_cast<QWidget*>(m_unreadable) : m_pictureView);
    m_cancel->setEnabled(!m_sending);
    m_copy->setEnabled(hasPicture() && !m_sending);
    m_copy->setText(m_copied ? tr("已复制") : tr("复制"));
    m_copyFailedLabel->setVisible(m_copyFailed);
    m_send->setEnabled(hasPicture() && !m_sending);
    m_send->setText(m_sending ? tr("发送中…") : tr("发送"));
}

void ScreenshotPreview::copy()
{
    if (!hasPicture() || m_sending)
        return;
    // The clipboard gets the file's bytes as they are now, not the decoded picture, so the copy
    // fails if the file has gone since the last read.
    const std::optional<QByteArray> bytes = ScreenshotImageFile::read(m_url.toLocalFile());
    const bool accepted = bytes && ScreenshotPasteboard::copyPNG(*bytes);
    m_copied = accepted;
    m_copyFailed = !accepted;
    refresh();
}

void ScreenshotPreview::send()
{
    if (m_sending || !hasPicture())
        return;
    // Set before the callback, so that a second send, a copy, a cancel, Escape or closing the
    // window is ignored from here on. Nothing in this class clears it: after a failed send the
    // presenter opens a new preview.
    m_sending = true;
    refresh();
    if (m_onSend)
        m_onSend(m_url);
}

void ScreenshotPreview::cancel()
{
    if (m_sending)
        return;
    if (m_onCancel)
        m_onCancel();
}

// The base class is not called, because it would hide the dialog without telling the owner, who
// has the file to clean up.
void ScreenshotPreview::reject()
{
    // Escape is the cancel button's key, and does nothing while sending.
    cancel();
}

void ScreenshotPreview::closeEvent(QCloseEvent* event)
{
    // The window's own close is a cancel; the presenter closes the sheet itself.
    event->ignore();
    cancel();
}

} // namespace tessarin
