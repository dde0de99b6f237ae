#include "Tessarin/Media/MomentImagePreview.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/NativeVideoPlayer.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Media/MediaViewerActions.h"
#include "Tessarin/Media/MediaViewerEditor.h"
#include "Tessarin/Media/MediaViewerFailure.h"
#include "Tessarin/Media/MediaViewerKeyboardCapture.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Media/MediaViewerWindow.h"
#include "Tessarin/Model/CancellationCheck.h"
#include "Tessarin/Preferences/FileDialogFolder.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextWindowController.h"
#include "TessarinCore/Connection/OperationCancelled.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {

namespace {

// The picture, drawn stretched into its display rectangle in the middle of the canvas.
class ImageCanvas : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void(QContextMenuEvent*)> onContextMenu;
    void present(const QImage& image, QSize displaySize, QSize canvasSize)
    {
        m_image = image;
        m_displaySize = displaySize;
        resize(canvasSize);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect target(QPoint((width() - m_displaySize.width()) / 2, (height() - m_displaySize.height()) / 2), m_displaySize);
        painter.drawImage(target, m_image);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (onContextMenu)
            onContextMenu(event);
    }

private:
    QImage m_image;
    QSize m_displaySize;
};

void throwIfCancelled(bool gone, const MediaViewerCancelFlag& cancelled)
{
    if (gone || cancelled->load())
        throw OperationCancelled();
}

} // namespace

MomentImagePreview::MomentImagePreview(MediaViewerState* state, FavoriteAction onFavorite, ForwardAction onForward,
                                       std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_onFavorite(std::move(onFavorite))
    , m_onForward(std::move(onForward))
    , m_onClose(std::move(onClose))
{
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(400, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(makeStage(), 1);
    column->addWidget(makeToolbar());

    m_capture = new MediaViewerKeyboardCapture(this);
    m_capture->setOnPrevious([this] {
        if (m_state)
            m_state->move(-1);
    });
    m_capture->setOnNext([this] {
        if (m_state)
            m_state->move(1);
    });
    m_capture->setOnClose([this] { close(); });

    m_savePanel = [](QWidget* parent, const QString& suggested) -> std::optional<QUrl> {
        const QUrl proposed = QUrl::fromLocalFile(FileDialogFolder::proposedPath(suggested));
        const QUrl chosen = QFileDialog::getSaveFileUrl(parent, QString(), proposed);
        if (chosen.isEmpty())
            return std::nullopt;
        FileDialogFolder::remember(chosen.toLocalFile());
        return chosen;
    };
    m_launcher = [](const QUrl& file) { return QDesktopServices::openUrl(file); };
    m_printer = [](QWidget* parent, const QImage& picture) { return MediaViewerActions::printImage(picture, parent); };

    if (m_state)
        connect(m_state, &MediaViewerState::changed, this, &MomentImagePreview::refresh);
    refresh();
}

MomentImagePreview::~MomentImagePreview()
{
    if (m_operationCancelled)
        m_operationCancelled->store(true);
    if (m_state)
        m_state->close();
}

QToolButton* MomentImagePreview::iconButton(AppIcon icon, const QString& label, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setFixedSize(40, 36);
    button->setIconSize(QSize(16, 16));
    setTokenIcon(button, icon, AppIconVariant::outline, 16, DesignTokens::primaryLabel());
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

void MomentImagePreview::bindToState(QAbstractButton* button, std::function<void(MediaViewerState&)> operation)
{
    connect(button, &QAbstractButton::clicked, this, [this, operation = std::move(operation)] {
        if (m_state)
            operation(*m_state);
    });
}

QWidget* MomentImagePreview::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 12);
    m_title = new QLabel(header);
    m_title->setFont(Typography::font(Typography::Style::callout));
    row->addWidget(m_title);
    row->addStretch(1);
    m_position = new QLabel(header);
    m_position->setFont(Typography::font(Typography::Style::caption));
    row->addWidget(m_position);
    m_openWindow = iconButton(AppIcon::window, tr("在独立窗口打开"), header);
    connect(m_openWindow, &QToolButton::clicked, this, &MomentImagePreview::openInSeparateWindow);
    row->addWidget(m_openWindow);
    m_closeButton = iconButton(AppIcon::close, tr("关闭预览"), header);
    connect(m_closeButton, &QToolButton::clicked, this, &MomentImagePreview::close);
    row->addWidget(m_closeButton);
    return header;
}

QWidget* MomentImagePreview::makeStage()
{
    m_stage = new QWidget(this);
    auto* stack = new QVBoxLayout(m_stage);
    stack->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(m_stage);
    stack->addWidget(m_pages);

    m_loadingPage = new QWidget(m_pages);
    auto* loading = new QHBoxLayout(m_loadingPage);
    loading->addStretch();
    loading->addWidget(new Spinner(16, m_loadingPage));
    loading->addWidget(new QLabel(tr("正在载入…"), m_loadingPage));
    loading->addStretch();
    m_pages->addWidget(m_loadingPage);

    m_errorPage = new QWidget(m_pages);
    auto* error = new QVBoxLayout(m_errorPage);
    error->setContentsMargins(48, 48, 48, 48);
    error->setSpacing(12);
    error->addStretch();
    auto* alert = new AppIconView(AppIcon::alertTriangle, AppIconVariant::outline, 22, m_errorPage);
    error->addWidget(alert, 0, Qt::AlignHCenter);
    m_errorMessage = new QLabel(m_errorPage);
    m_errorMessage->setTextFormat(Qt::PlainText);
    m_errorMessage->setAlignment(Qt::AlignCenter);
    m_errorMessage->setWordWrap(true);
    m_errorMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error->addWidget(m_errorMessage);
    auto* retry = new QPushButton(tr("重试"), m_errorPage);
    bindToState(retry, &MediaViewerState::loadSelectedMedia);
    error->addWidget(retry, 0, Qt::AlignHCenter);
    error->addStretch();
    m_pages->addWidget(m_errorPage);

    auto* videoPage = new QWidget(m_pages);
    auto* video = new QHBoxLayout(videoPage);
    video->setContentsMargins(56, 0, 56, 0);
    m_video = new NativeVideoPlayer(videoPage);
    video->addWidget(m_video);
    m_pages->addWidget(videoPage);

    m_scroll = new QScrollArea(m_pages);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* canvas = new ImageCanvas;
    canvas->setAccessibleName(tr("图片预览"));
    canvas->onContextMenu = [this](QContextMenuEvent* event) {
        // Popped up, not run: the preview may go while the menu is open, and takes it along.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        fillMenu(menu);
        menu->setEnabled(m_state && !m_state->busy());
        if (menu->isEmpty())
            delete menu;
        else
            menu->popup(event->globalPos());
    };
    m_canvas = canvas;
    m_scroll->setWidget(m_canvas);
    m_pages->addWidget(m_scroll);

    m_emptyPage = new ContentUnavailableView(tr("暂无可预览内容"), AppIcon::photoStack, QString(), m_pages);
    m_pages->addWidget(m_emptyPage);

    m_previous = iconButton(AppIcon::chevronLeft, tr("上一项"), m_stage);
    bindToState(m_previous, [](MediaViewerState& state) { state.move(-1); });
    m_next = iconButton(AppIcon::chevronRight, tr("下一项"), m_stage);
    bindToState(m_next, [](MediaViewerState& state) { state.move(1); });
    for (QObject* watched : std::initializer_list<QObject*>{m_stage, m_scroll->viewport(), m_canvas, m_emptyPage, m_errorPage, m_loadingPage})
        watched->installEventFilter(this);
    return m_stage;
}

QWidget* MomentImagePreview::makeToolbar()
{
    auto* toolbar = new QWidget(this);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(16);
    m_zoomControls = new QWidget(toolbar);
    auto* zoom = new QHBoxLayout(m_zoomControls);
    zoom->setContentsMargins(0, 0, 0, 0);
    zoom->setSpacing(16);
    struct Control {
        std::optional<AppIcon> icon; // a text button without one
        QString label;
        std::function<void(MediaViewerState&)> operation;
    };
    const Control controls[] = {
        {AppIcon::zoomOut, tr("缩小"), [](MediaViewerState& state) { state.zoomBy(0.8); }},
        {std::nullopt, QStringLiteral("1:1"), &MediaViewerState::showActualPixels},
        {AppIcon::zoomIn, tr("放大"), [](MediaViewerState& state) { state.zoomBy(1.25); }},
        {std::nullopt, tr("适合窗口"), &MediaViewerState::fitToWindow},
        {AppIcon::rotateRight, tr("向右旋转"), &MediaViewerState::rotateClockwise},
    };
    for (const Control& control : controls) {
        QAbstractButton* button = nullptr;
        if (control.icon) {
            button = iconButton(*control.icon, control.label, m_zoomControls);
        } else {
            auto* text = new QPushButton(control.label, m_zoomControls);
            text->setFlat(true);
            button = text;
        }
        bindToState(button, control.operation);
        zoom->addWidget(button);
    }
    row->addWidget(m_zoomControls);
    row->addSpacing(12);
    row->addStretch(1);
    m_busy = new Spinner(12, toolbar);
    row->addWidget(m_busy);
    m_status = new QLabel(toolbar);
    m_status->setFont(Typography::font(Typography::Style::caption));
    m_status->setForegroundRole(QPalette::PlaceholderText);
    m_status->setTextFormat(Qt::PlainText);
    row->addWidget(m_status);
    m_more = new QToolButton(toolbar);
    m_more->setAutoRaise(true);
    m_more->setFixedSize(40, 32);
    setTokenIcon(m_more, AppIcon::ellipsis, AppIconVariant::outline, 15, DesignTokens::primaryLabel());
    m_more->setToolTip(tr("更多操作"));
    m_more->setAccessibleName(tr("更多操作"));
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                         " QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(m_more);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        fillMenu(menu);
    });
    m_more->setMenu(menu);
    row->addWidget(m_more);
    return toolbar;
}

QWidget* MomentImagePreview::shownPage() const
{
    return m_pages->currentWidget();
}

MediaViewerState* MomentImagePreview::state() const
{
    return m_state;
}

QMessageBox* MomentImagePreview::actionError() const
{
    return m_actionError;
}

QWidget* MomentImagePreview::imagePage() const
{
    return m_scroll;
}

void MomentImagePreview::refresh()
{
    if (!m_state) {
        m_pages->setCurrentWidget(m_emptyPage);
        return;
    }
    const MediaViewerState& state = *m_state;
    const MediaViewerSelection& selection = state.selection();
    const std::optional<MomentPreviewMedia> selected = selection.selectedMedia();
    const std::optional<qsizetype> index = selection.selectedIndex();
    m_title->setText(!selected ? tr("图片与视频") : selected->kind == MomentPreviewMedia::Kind::image ? tr("图片") : tr("视频"));
    m_position->setVisible(index.has_value());
    if (index)
        m_position->setText(QStringLiteral("%1 / %2").arg(*index + 1).arg(selection.media.size()));
    m_openWindow->setEnabled(!state.busy());
    m_previous->setEnabled(index && *index > 0 && !state.busy());
    m_next->setEnabled(selection.hasNext() && !state.busy());
    m_zoomControls->setVisible(state.isImageSelected());
    for (auto* button : m_zoomControls->findChildren<QPushButton*>())
        button->setEnabled(!state.busy());
    m_busy->setVisible(state.busy());
    m_status->setVisible(state.status().has_value());
    m_status->setText(state.status().value_or(QString()));
    m_more->setEnabled(!state.busy());

    if (state.loading()) {
        m_pages->setCurrentWidget(m_loadingPage);
    } else if (state.errorMessage()) {
        m_errorMessage->setText(*state.errorMessage());
        m_pages->setCurrentWidget(m_errorPage);
    } else if (state.player()) {
        m_video->setPlayer(state.player());
        m_pages->setCurrentWidget(m_video->parentWidget());
    } else if (state.image()) {
        m_pages->setCurrentWidget(m_scroll);
        layoutImage();
    } else {
        m_pages->setCurrentWidget(m_emptyPage);
    }
    if (!state.player())
        m_video->setPlayer(nullptr);
    layoutArrows();
}

void MomentImagePreview::layoutImage()
{
    if (!m_state || !m_state->image())
        return;
    const MediaViewerLoadedImage& image = *m_state->image();
    const QSize stage = m_scroll->viewport()->size();
    const double W = stage.width();
    const double H = stage.height();
    const double s = std::max(devicePixelRatioF(), 1.0);
    const double w = image.sourceSize.width() / s;
    const double h = image.sourceSize.height() / s;
    const double fit = std::min(std::max(H - 24, 1.0) / std::max(h, 1.0), std::max(W - 112, 1.0) / std::max(w, 1.0));
    const double base = m_state->actualPixels() ? 1.0 : std::min(fit, 1.0);
    const double scale = base * m_state->zoom();
    m_displaySize = QSize(int(std::max(w * scale, 1.0)), int(std::max(h * scale, 1.0)));
    static_cast<ImageCanvas*>(m_canvas)->present(image.image, m_displaySize, m_displaySize.expandedTo(stage));
}

void MomentImagePreview::layoutArrows()
{
    const int y = (m_stage->height() - m_previous->height()) / 2;
    m_previous->move(14, y);
    m_next->move(m_stage->width() - 14 - m_next->width(), y);
    m_previous->raise();
    m_next->raise();
}

void MomentImagePreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appeared || event->spontaneous())
        return;
    m_appeared = true;
    setFocus();
    if (m_state)
        m_state->loadSelectedMedia();
}

bool MomentImagePreview::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == m_stage) {
            layoutArrows();
            layoutImage();
        } else if (watched == m_scroll->viewport()) {
            layoutImage();
        }
        break;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            m_dragStart = mouse->globalPosition();
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_dragStart) {
            const QPointF translation = mouse->globalPosition() - *m_dragStart;
            m_dragStart.reset();
            handleSwipe(translation);
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void MomentImagePreview::handleSwipe(QPointF translation)
{
    if (!m_state || m_state->busy() || m_state->selection().media.size() < 2)
        return;
    const double dx = translation.x();
    const double dy = translation.y();
    if (!(std::abs(dy) < std::abs(dx)) || std::abs(dx) < 56)
        return;
    m_state->move(dx < 0 ? 1 : -1);
}

void MomentImagePreview::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_operationCancelled)
        m_operationCancelled->store(true);
    if (m_state)
        m_state->close();
    if (m_onClose) {
        m_onClose();
        return;
    }
    if (window())
        window()->close();
}

QStringList MomentImagePreview::actionTitles() const
{
    QStringList titles;
    if (!m_state || !m_state->selection().selectedMedia())
        return titles;
    const bool image = m_state->isImageSelected();
    if (image)
        titles << tr("编辑") << tr("翻译") << tr("提取文字") << QStringLiteral("-");
    titles << tr("保存…") << (image ? tr("复制图片") : tr("复制视频文件"));
    if (image)
        titles << tr("打印…");
    if (m_onForward)
        titles << tr("转发");
    if (m_onFavorite)
        titles << tr("收藏");
    if (image)
        titles << QStringLiteral("-") << tr("用默认查看器打开");
    return titles;
}

bool MomentImagePreview::triggerAction(const QString& title)
{
    if (!actionTitles().contains(title) || title == QLatin1String("-"))
        return false;
    // The runner calls the work at once, while this viewer is certainly there.
    if (title == tr("编辑"))
        runOperation([this](MediaViewerCancelFlag cancelled) { return beginEditing(cancelled); });
    else if (title == tr("翻译") || title == tr("提取文字"))
        runOperation([this, translate = title == tr("翻译")](MediaViewerCancelFlag cancelled) {
            return openTextWindow(cancelled, translate);
        });
    else if (title == tr("保存…"))
        runOperation([this](MediaViewerCancelFlag cancelled) { return save(cancelled); });
    else if (title == tr("打印…"))
        runOperation([this](MediaViewerCancelFlag cancelled) { return print(cancelled); });
    else if (title == tr("复制图片") || title == tr("复制视频文件"))
        runOperation([this](MediaViewerCancelFlag cancelled) { return copy(cancelled); });
    else if (title == tr("转发"))
        runOperation([this](MediaViewerCancelFlag cancelled) { return forward(cancelled); });
    else if (title == tr("收藏"))
        runOperation([this](MediaViewerCancelFlag cancelled) { return favorite(cancelled); });
    else if (title == tr("用默认查看器打开"))
        runOperation([this](MediaViewerCancelFlag cancelled) { return openWithDefaultViewer(cancelled); });
    return true;
}

void MomentImagePreview::fillMenu(QMenu* menu)
{
    const std::pair<QString, AppIcon> icons[] = {
        {tr("编辑"), AppIcon::pencil},        {tr("翻译"), AppIcon::translate},  {tr("提取文字"), AppIcon::textScan},
        {tr("打印…"), AppIcon::printer},      {tr("复制图片"), AppIcon::copy},   {tr("复制视频文件"), AppIcon::copy},
        {tr("转发"), AppIcon::forward},       {tr("收藏"), AppIcon::star},       {tr("用默认查看器打开"), AppIcon::window},
    };
    const QStringList titles = actionTitles();
    for (const QString& title : titles) {
        if (title == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        AppIcon icon = AppIcon::download;
        for (const auto& [name, glyph] : icons)
            if (title == name)
                icon = glyph;
        QAction* action = menu->addAction(title);
        setTokenIcon(action, this, icon, AppIconVariant::outline, 15, DesignTokens::primaryLabel());
        connect(action, &QAction::triggered, this, [this, title] { triggerAction(title); });
    }
}

void MomentImagePreview::runOperation(Work work)
{
    if (!m_state || m_state->busy())
        return;
    runOperationTask(std::move(work));
}

QCoro::Task<void> MomentImagePreview::runOperationTask(Work work)
{
    QPointer<MomentImagePreview> self(this);
    QPointer<MediaViewerState> state = m_state;
    state->setBusy(true);
    if (state->status())
        state->setStatus(std::nullopt);
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_operationCancelled = cancelled;
    std::exception_ptr failure;
    try {
        QCoro::Task<void> running = work(cancelled);
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (state)
        state->setBusy(false);
    if (!self || !failure || cancelled->load() || isCancellation(failure))
        co_return;
    self->showActionError(mediaViewerFailureText(failure));
}

void MomentImagePreview::showActionError(const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("操作未完成"), message, QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->addButton(tr("好"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    m_actionError = box;
    box->open();
}

QCoro::Task<QUrl> MomentImagePreview::exportFileURL()
{
    QPointer<MomentImagePreview> self(this);
    MediaViewerImageLoader& loader = m_state ? m_state->loader() : MediaViewerImageLoader::shared();
    const std::optional<MomentPreviewMedia> selected = m_state ? m_state->selection().selectedMedia() : std::nullopt;
    if (selected && m_state->isImageSelected() && m_state->turns() != 0) {
        QCoro::Task<MediaViewerLoadedImage> decoding = m_state->fullResolutionImage();
        const MediaViewerLoadedImage turned = co_await std::move(decoding);
        QCoro::Task<QUrl> writing = loader.writeTemporaryPNG(turned.image);
        const QUrl written = co_await std::move(writing);
        co_return written;
    }
    // Without a medium the loader is handed no file and answers unavailable.
    const QUrl source = selected ? m_state->editedURL(*selected) : QUrl();
    QCoro::Task<QUrl> copying = loader.exportTemporaryCopy(source);
    const QUrl copied = co_await std::move(copying);
    co_return copied;
}

QCoro::Task<void> MomentImagePreview::beginEditing(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreview> self(this);
    QPointer<MediaViewerState> state = m_state;
    const std::optional<MomentPreviewMedia> selected = state->selection().selectedMedia();
    if (m_editorSheet)
        co_return;
    // Unavailable without a picture; too large above the full-resolution limit.
    QCoro::Task<MediaViewerLoadedImage> decoding = state->fullResolutionImage();
    const MediaViewerLoadedImage loaded = co_await std::move(decoding);
    throwIfCancelled(!self || !state, cancelled);
    if (!selected || self->m_editorSheet)
        co_return;
    const QString id = selected->id;
    m_editorID = id;
    m_editor = MediaViewerEditor::newDocument(loaded.image, this);
    m_capture->setCaptureEnabled(false);
    m_editorSheet = MediaViewerEditor::present(
        m_editor,
        [state, id, loader = QPointer<MediaViewerImageLoader>(&state->loader())](const QUrl& url) {
            if (state)
                state->recordEditedCopy(url, id);
            else if (loader)
                loader->removeTemporary(url);
        },
        &state->loader(), this, [this] { editorDismissed(); });
}

MediaViewerEditor* MomentImagePreview::editorSheet() const
{
    return m_editorSheet;
}

ScreenshotAnnotationDocument* MomentImagePreview::editor() const
{
    return m_editor;
}

void MomentImagePreview::editorDismissed()
{
    if (m_editor)
        m_editor->deleteLater();
    m_editor = nullptr;
    m_editorID.reset();
    m_editorSheet = nullptr;
    m_capture->setCaptureEnabled(true);
}

QCoro::Task<void> MomentImagePreview::save(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreview> self(this);
    QPointer<MediaViewerState> state = m_state;
    const std::optional<MomentPreviewMedia> selected = state->selection().selectedMedia();
    if (!selected)
        co_return;
    const QUrl source = state->editedURL(*selected);
    std::optional<QImage> turned;
    if (state->isImageSelected() && state->turns() != 0) {
        QCoro::Task<MediaViewerLoadedImage> decoding = state->fullResolutionImage();
        const MediaViewerLoadedImage loaded = co_await std::move(decoding);
        throwIfCancelled(!self || !state, cancelled);
        turned = loaded.image;
    }
    QList<QUrl> protecting;
    for (const MomentPreviewMedia& medium : state->selection().media)
        protecting.append(medium.url);
    protecting.append(source);
    const QString suggested = turned ? MediaViewerImageLoader::temporaryPNGName : QFileInfo(source.toLocalFile()).fileName();
    const std::optional<QUrl> destination = self->m_savePanel(self, suggested);
    throwIfCancelled(!self || !state, cancelled);
    if (!destination)
        co_return;
    if (turned) {
        QCoro::Task<void> writing = state->loader().writePNG(*turned, *destination, protecting);
        co_await std::move(writing);
    } else {
        QCoro::Task<void> exporting = state->loader().exportOriginal(source, *destination, protecting);
        co_await std::move(exporting);
    }
    if (state)
        state->setStatus(tr("已保存"));
}

QCoro::Task<void> MomentImagePreview::copy(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreview> self(this);
    QPointer<MediaViewerState> state = m_state;
    const std::optional<MomentPreviewMedia> selected = state->selection().selectedMedia();
    if (!selected)
        co_return;
    QImage picture;
    if (state->isImageSelected()) {
        QCoro::Task<MediaViewerLoadedImage> decoding = state->fullResolutionImage();
        const MediaViewerLoadedImage loaded = co_await std::move(decoding);
        throwIfCancelled(!self || !state, cancelled);
        picture = loaded.image;
    }
    // The picture, or the video's own file.
    MediaViewerActions::copyImage(picture, selected->url);
    state->setStatus(tr("已复制"));
}

QCoro::Task<QImage> MomentImagePreview::turnedPicture(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreview> self(this);
    QPointer<MediaViewerState> state = m_state;
    // Unavailable without a picture; too large above the full-resolution limit.
    QCoro::Task<MediaViewerLoadedImage> decoding = state->fullResolutionImage();
    const MediaViewerLoadedImage loaded = co_await std::move(decoding);
    throwIfCancelled(!self || !state, cancelled);
    co_return loaded.image;
}

QCoro::Task<void> MomentImagePreview::openTextWindow(MediaViewerCancelFlag cancelled, bool translate)
{
    QCoro::Task<QImage> decoding = turnedPicture(cancelled);
    const QImage picture = co_await std::move(decoding);
    // The window lives on its own; the viewer keeps no hold on it.
    ScreenshotTextWindowController::open(picture, translate);
}

QCoro::Task<void> MomentImagePreview::print(MediaViewerCancelFlag cancelled)
{
    QCoro::Task<QImage> decoding = turnedPicture(cancelled);
    const QImage picture = co_await std::move(decoding);
    m_printer(this, picture);
}

QCoro::Task<void> MomentImagePreview::forward(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreview> self(this);
    MediaViewerImageLoader* loader = &m_state->loader();
    const ForwardAction onForward = m_onForward;
    if (!onForward)
        co_return;
    QCoro::Task<QUrl> exporting = exportFileURL();
    const QUrl url = co_await std::move(exporting);
    if (!self || cancelled->load()) {
        loader->removeTemporary(url);
        throw OperationCancelled();
    }
    // The receiver owns the copy from here.
    onForward(url);
}

QCoro::Task<void> MomentImagePreview::favorite(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreview> self(this);
    QPointer<MediaViewerState> state = m_state;
    MediaViewerImageLoader* loader = &state->loader();
    const FavoriteAction onFavorite = m_onFavorite;
    if (!onFavorite)
        co_return;
    QCoro::Task<QUrl> exporting = exportFileURL();
    const QUrl url = co_await std::move(exporting);
    if (!self || !state || cancelled->load()) {
        loader->removeTemporary(url);
        throw OperationCancelled();
    }
    bool stored = false;
    std::exception_ptr failure;
    try {
        QCoro::Task<bool> storing = onFavorite(url);
        stored = co_await std::move(storing);
    } catch (...) {
        failure = std::current_exception();
    }
    loader->removeTemporary(url);
    if (failure)
        std::rethrow_exception(failure);
    if (state)
        state->setStatus(stored ? tr("已收藏") : tr("收藏失败，请重试"));
}

QCoro::Task<void> MomentImagePreview::openWithDefaultViewer(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreview> self(this);
    MediaViewerImageLoader* loader = &m_state->loader();
    QCoro::Task<QUrl> exporting = exportFileURL();
    const QUrl url = co_await std::move(exporting);
    if (!self || cancelled->load()) {
        loader->removeTemporary(url);
        throw OperationCancelled();
    }
    // The copy stays for the viewer to read; it is swept at the next start.
    if (!self->m_launcher(url)) {
        loader->removeTemporary(url);
        throw MediaViewerFailure(MediaViewerFailure::Kind::unavailable);
    }
}

void MomentImagePreview::openInSeparateWindow()
{
    runOperation([this](MediaViewerCancelFlag cancelled) { return openWindow(cancelled); });
}

QCoro::Task<void> MomentImagePreview::openWindow(MediaViewerCancelFlag cancelled)
{
    QPointer<MomentImagePreview> self(this);
    QPointer<MediaViewerState> state = m_state;
    MediaViewerImageLoader* loader = &state->loader();
    const std::optional<MomentPreviewMedia> selected = state->selection().selectedMedia();
    if (!selected)
        co_return;
    if (state->player())
        state->player()->pause();
    QCoro::Task<QUrl> exporting = exportFileURL();
    const QUrl url = co_await std::move(exporting);
    if (!self || cancelled->load()) {
        loader->removeTemporary(url);
        throw OperationCancelled();
    }
    const MomentPreviewMedia copy{selected->id, url, selected->kind};
    MediaViewerWindow::show({copy}, selected->id, self->m_onFavorite, self->m_onForward, {url}, loader);
}

} // namespace tessarin
