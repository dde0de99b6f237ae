/*
 * Builds the viewer's header, stage and toolbar and keeps them in step with a MediaViewerState.
 * Buttons, keys and swipes call operations on the state; its changed() signal leads to refresh(),
 * which sets every control and picks the page to show from the state alone. The picture is placed
 * by layoutImage(), which also runs when the stage or its viewport is resized. The first show
 * starts loading, and close() or the destructor cancels the actions and closes the state.
 */
#include "Tessarin/Media/MomentImagePreview.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/NativeVideoPlayer.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Media/MediaViewerKeyboardCapture.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Media/MomentImagePreviewActions.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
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
    // Takes the size to draw and the size of the canvas separately: the canvas can be larger than
    // the picture, which is then centred in it.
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
        // A canvas 800 wide with a picture 600 wide puts the left edge at (800 - 600) / 2 = 100.
        // The whole image is scaled into the rectangle, so a small preview fills the same place as
        // the full picture.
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

} // namespace

MomentImagePreview::MomentImagePreview(MediaViewerState* state, FavoriteAction onFavorite, ForwardAction onForward,
                                       std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_onClose(std::move(onClose))
{
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(400, 420);
    m_capture = new MediaViewerKeyboardCapture(this);
    // Must exist before the header is built, since makeHeader() connects a button to it.
    m_actions = new MomentImagePreviewActions(state, std::move(onFavorite), std::move(onForward), this, m_capture);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(makeStage(), 1);
    column->addWidget(makeToolbar());

    // The key actions test nothing but the state's existence: move() itself ignores steps while
    // busy and past either end.
    m_capture->setOnPrevious([this] {
        if (m_state)
            m_state->move(-1);
    });
    m_capture->setOnNext([this] {
        if (m_state)
            m_state->move(1);
    });
    m_capture->setOnClose([this] { close(); });

    if (m_state)
        connect(m_state, &MediaViewerState::changed, this, &MomentImagePreview::refresh);
    // Comes last because refresh() touches widgets that the three make functions create.
    refresh();
}

// Covers a preview destroyed without close(). After a close() both calls simply run once more, on
// a state that has already let go of its player and copies.
MomentImagePreview::~MomentImagePreview()
{
    m_actions->cancel();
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

// Runs an operation on the state at each click. The state is tested at the click, not when the
// button is bound, as it may have gone by then; the connection ends with the preview.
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
    connect(m_openWindow, &QToolButton::clicked, m_actions, &MomentImagePreviewActions::openInSeparateWindow);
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
    // One page at a time fills the stage; refresh() alone decides which.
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
    // Messages are shown literally, so characters such as < in them are not read as markup.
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
    // present() sizes the canvas itself; a resizable scroll area would override that size, and a
    // zoomed picture could not grow beyond the viewport.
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
        // While the state is busy the menu still opens, but its entries cannot be chosen.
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

    // Both arrows are children of the stage outside its layout, so they float over the pages and
    // are placed by layoutArrows().
    m_previous = iconButton(AppIcon::chevronLeft, tr("上一项"), m_stage);
    bindToState(m_previous, [](MediaViewerState& state) { state.move(-1); });
    m_next = iconButton(AppIcon::chevronRight, tr("下一项"), m_stage);
    bindToState(m_next, [](MediaViewerState& state) { state.move(1); });
    // The filter serves two ends: resizes of the stage and viewport lay out the arrows and picture
    // anew, and drags on these widgets are read as swipes.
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
    // One entry of the zoom row, turned into a button by the loop below.
    struct Control {
        std::optional<AppIcon> icon; // a text button without one
        QString label;
        std::function<void(MediaViewerState&)> operation;
    };
    // The two zoom factors undo each other: 1.25 × 0.8 = 1, so one step in and one step out return
    // to the same zoom, unless a limit cut one of them short.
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
    // Filled anew each time it opens, so the entries fit the medium and state of that moment.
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

QWidget* MomentImagePreview::imagePage() const
{
    return m_scroll;
}

// Sets all controls from the state on every changed(), without asking what changed. An operation
// can emit several times on its way, so this has to cope with states in between.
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
    // Counts from one: index 0 of three media reads "1 / 3".
    if (index)
        m_position->setText(QStringLiteral("%1 / %2").arg(*index + 1).arg(selection.media.size()));
    m_openWindow->setEnabled(!state.busy());
    m_previous->setEnabled(index && *index > 0 && !state.busy());
    m_next->setEnabled(selection.hasNext() && !state.busy());
    m_zoomControls->setVisible(state.isImageSelected());
    // This finds the two text buttons only; the icon buttons are QToolButtons. Their operations,
    // zoomBy() and rotateClockwise(), return by themselves while busy, whereas showActualPixels()
    // and fitToWindow() have no such test and rely on the disabled button.
    for (auto* button : m_zoomControls->findChildren<QPushButton*>())
        button->setEnabled(!state.busy());
    m_busy->setVisible(state.busy());
    m_status->setVisible(state.status().has_value());
    m_status->setText(state.status().value_or(QString()));
    m_more->setEnabled(!state.busy());

    // The order is a ranking. Loading hides whatever is left from before, and an error comes ahead
    // of the player because a video that breaks off keeps its paused player along with the
    // message.
    if (state.loading()) {
        m_pages->setCurrentWidget(m_loadingPage);
    } else if (state.errorMessage()) {
        m_errorMessage->setText(*state.errorMessage());
        m_pages->setCurrentWidget(m_errorPage);
    } else if (state.player()) {
        m_video->setPlayer(state.player());
        // The video page is not stored as a member; it is reached as the parent of the video
        // widget, which must therefore stay its direct child.
        m_pages->setCurrentWidget(m_video->parentWidget());
    } else if (state.image()) {
        m_pages->setCurrentWidget(m_scroll);
        // Laid out after the page is switched, and on every refresh, because zoom and
        // actual-pixels mode change the size without a new picture.
        layoutImage();
    } else {
        m_pages->setCurrentWidget(m_emptyPage);
    }
    // The state deletes a released player on a later event loop turn, so the video widget has to
    // give it up now.
    if (!state.player())
        m_video->setPlayer(nullptr);
    layoutArrows();
}

// Works out the displayed size from the size of the source, not of the decoded image, so replacing
// a preview with the full picture does not make it jump. Does nothing without a picture, as when a
// resize comes during loading.
void MomentImagePreview::layoutImage()
{
    if (!m_state || !m_state->image())
        return;
    const MediaViewerLoadedImage& image = *m_state->image();
    const QSize stage = m_scroll->viewport()->size();
    const double W = stage.width();
    const double H = stage.height();
    // Source pixels are divided by the device pixel ratio to get widget units: at ratio 2, a
    // source 3000 wide measures 1500, and scale 1.0 then maps one source pixel to one screen
    // pixel.
    const double s = std::max(devicePixelRatioF(), 1.0);
    const double w = image.sourceSize.width() / s;
    const double h = image.sourceSize.height() / s;
    // Leaves 12 above and below and 56 at each side, just clear of the arrows, which end at 14 +
    // 40 = 54. For a stage of 900 × 600 and a source of 3000 × 2000 at ratio 1, height gives 576 /
    // 2000 = 0.288 and width 788 / 3000 ≈ 0.263; the smaller wins, for about 788 × 525. The lower
    // bounds of 1 keep a tiny stage or an empty size from giving a negative scale or a division by
    // zero.
    const double fit = std::min(std::max(H - 24, 1.0) / std::max(h, 1.0), std::max(W - 112, 1.0) / std::max(w, 1.0));
    // Fitting shrinks but does not enlarge: a picture smaller than the stage stays at 1.0 until
    // zoom raises it.
    const double base = m_state->actualPixels() ? 1.0 : std::min(fit, 1.0);
    const double scale = base * m_state->zoom();
    m_displaySize = QSize(int(std::max(w * scale, 1.0)), int(std::max(h * scale, 1.0)));
    // The canvas is at least as large as the viewport, which keeps a small picture centred and
    // lets drags and context menus beside it reach the canvas. The cast holds because makeStage()
    // puts an ImageCanvas into m_canvas.
    static_cast<ImageCanvas*>(m_canvas)->present(image.image, m_displaySize, m_displaySize.expandedTo(stage));
}

// Centres the arrows vertically, 14 from each edge: a stage 500 high and a button 36 high give y =
// 232. Raising them keeps them above the page stack.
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
    // Loading starts with the first show the program itself makes. Spontaneous events come from
    // the window system, as when a minimized window is restored, and later shows must not load
    // again.
    if (m_appeared || event->spontaneous())
        return;
    m_appeared = true;
    setFocus();
    if (m_state)
        m_state->loadSelectedMedia();
}

// Observes without consuming: each event goes on to the base class, so scrolling, text selection
// and buttons keep working.
bool MomentImagePreview::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == m_stage) {
            layoutArrows();
            layoutImage();
        } else if (watched == m_scroll->viewport()) {
            // layoutImage() measures the viewport, whose size can change apart from the stage's.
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
            // Cleared before the swipe is handled: a release that a widget does not accept travels
            // on to its parents, some of them watched too, and would otherwise step once more for
            // the same drag.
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

// Steps through the media on a mostly horizontal drag of at least 56. For example, (-80, 30) goes
// to the next medium and (80, 30) to the previous one, while (60, 70) is too steep and (40, 0) too
// short.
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
    // Set before the callback runs, since closing the window may lead back here; a second Esc or
    // click also ends at the test above.
    m_closed = true;
    m_actions->cancel();
    // The state is closed before the callback, so playback has stopped and the edited copies are
    // gone by the time the owner acts.
    if (m_state)
        m_state->close();
    // A given callback takes over closing entirely; the window is closed from here only without
    // one.
    if (m_onClose) {
        m_onClose();
        return;
    }
    if (window())
        window()->close();
}

// Adds an entry for each title the actions offer at this moment; the toolbar menu and the context
// menu both use it.
void MomentImagePreview::fillMenu(QMenu* menu)
{
    // The titles are the actions' own texts.
    const std::pair<QString, AppIcon> icons[] = {
        {MomentImagePreviewActions::tr("编辑"), AppIcon::pencil},
        {MomentImagePreviewActions::tr("翻译"), AppIcon::translate},
        {MomentImagePreviewActions::tr("提取文字"), AppIcon::textScan},
        {MomentImagePreviewActions::tr("打印…"), AppIcon::printer},
        {MomentImagePreviewActions::tr("复制图片"), AppIcon::copy},
        {MomentImagePreviewActions::tr("复制视频文件"), AppIcon::copy},
        {MomentImagePreviewActions::tr("转发"), AppIcon::forward},
        {MomentImagePreviewActions::tr("收藏"), AppIcon::star},
        {MomentImagePreviewActions::tr("用默认查看器打开"), AppIcon::window},
    };
    const QStringList titles = m_actions->actionTitles();
    for (const QString& title : titles) {
        // A title of "-" stands for a separator.
        if (title == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        // Titles missing from the table above keep the download icon. The comparison is on
        // translated text, so the table has to look its names up in the translation context of
        // MomentImagePreviewActions.
        AppIcon icon = AppIcon::download;
        for (const auto& [name, glyph] : icons)
            if (title == name)
                icon = glyph;
        QAction* action = menu->addAction(title);
        setTokenIcon(action, this, icon, AppIconVariant::outline, 15, DesignTokens::primaryLabel());
        // The title is captured by value, since the list it comes from is gone when the entry is
        // chosen.
        connect(action, &QAction::triggered, m_actions, [this, title] { m_actions->triggerAction(title); });
    }
}

} // namespace tessarin
