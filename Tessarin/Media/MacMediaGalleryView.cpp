/*
 * Runs the gallery's content: which item is current, fetching its file, and which page shows it.
 * select() and revisionChanged() change the current item, then call refresh(), which derives the
 * toolbar, page and pane from the fields, and refreshLoadTask(), which starts load() for an item
 * not yet requested. load() suspends several times, rechecks after each wait that its result is
 * still wanted, and passes the file to showFile() and so to m_viewer, whose change signal leads
 * back to refresh(). Fetched URLs are kept in m_loadedURLs and count only while m_cacheRevision
 * equals the context's revision. Toolbar, menu and shortcuts meet in perform().
 */
#include "Tessarin/Media/MacMediaGalleryView.h"

#include "Tessarin/Attachments/AttachmentReveal.h"
#include "Tessarin/Attachments/AttachmentSaveAs.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/NativeVideoPlayer.h"
#include "Tessarin/Media/MacMediaGalleryContext.h"
#include "Tessarin/Media/MacMediaGalleryGrid.h"
#include "Tessarin/Media/MacMediaGalleryImagePane.h"
#include "Tessarin/Media/MacMediaGalleryLoadingPage.h"
#include "Tessarin/Media/MacMediaGalleryNavigationButton.h"
#include "Tessarin/Media/MacMediaGalleryPictureActions.h"
#include "Tessarin/Media/MacMediaGalleryToolbar.h"
#include "Tessarin/Media/MediaGalleryFiles.h"
#include "Tessarin/Media/MediaGalleryWindow.h"
#include "Tessarin/Media/MediaViewerImageLoader.h"
#include "Tessarin/Media/MediaViewerKeyboardCapture.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinCore/Connection/OperationCancelled.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// The factors are reciprocal, 1.25 * 0.8 = 1, so one step in and one step out cancel each other.
constexpr double zoomInStep = 1.25;
constexpr double zoomOutStep = 0.8;

} // namespace

// The context is used at once and must not be null. Loading does not start here but in
// showEvent(), once the view is visible.
MacMediaGalleryView::MacMediaGalleryView(MacMediaGalleryContext* context, Callbacks callbacks, int selectedIndex,
                                         QWidget* parent)
    : QWidget(parent), m_context(context), m_callbacks(std::move(callbacks)), m_selectedIndex(selectedIndex),
      m_cacheRevision(context->revision()), m_viewer(new MediaViewerState({}, std::nullopt, nullptr, this)),
      m_toolbar(new MacMediaGalleryToolbar([this](MacMediaGalleryAction action) { perform(action); }, this))
{
    setMinimumSize(minimumContentSize);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(makeContent(), 1);
    connect(m_context, &MacMediaGalleryContext::revisionChanged, this, &MacMediaGalleryView::revisionChanged);
    connect(m_viewer, &MediaViewerState::changed, this, &MacMediaGalleryView::refresh);
    // Arrow keys and Esc of this window reach the view whatever control has the focus.
    m_keys = new MediaViewerKeyboardCapture(this);
    m_keys->setFixedSize(0, 0);
    m_keys->setOnPrevious([this] { select(currentIndex() - 1); });
    m_keys->setOnNext([this] { select(currentIndex() + 1); });
    m_keys->setOnClose([this] {
        if (m_callbacks.onClose)
            m_callbacks.onClose();
    });
    m_pictures = new MacMediaGalleryPictureActions(m_viewer, [this] { return currentItem().id; }, m_keys, this);
    // Comes last because refresh() uses the toolbar, the grid, the panes and the navigation
    // buttons.
    refresh();
}

MacMediaGalleryView::~MacMediaGalleryView()
{
    // A load may still be suspended; the flag it shares tells it to stop when it resumes.
    if (m_run)
        m_run->cancelled = true;
    // Closing tells the viewer's observers; this view no longer is one.
    disconnect(m_viewer, nullptr, this, nullptr);
    m_viewer->close();
}

QWidget* MacMediaGalleryView::makeContent()
{
    m_content = new QWidget(this);
    m_pages = new QStackedLayout(m_content);
    m_grid = new MacMediaGalleryGrid(m_context->model(), [this](int index) { select(index); }, m_content);
    m_pages->addWidget(m_grid);

    m_viewerPage = new QWidget(m_content);
    auto* viewerLayout = new QVBoxLayout(m_viewerPage);
    viewerLayout->setContentsMargins(0, 0, 0, 0);
    auto* panes = new QWidget(m_viewerPage);
    m_panes = new QStackedLayout(panes);
    // The order in which the pages join m_panes is a contract with refresh(), which picks them by
    // number: failed 0, video 1, image 2, loading 3.
    auto* failedPage = new QWidget(panes);
    auto* failedLayout = new QVBoxLayout(failedPage);
    m_retry = new QPushButton(tr("加载失败，点击重试"), failedPage);
    connect(m_retry, &QPushButton::clicked, this, &MacMediaGalleryView::retry);
    failedLayout->addWidget(m_retry, 0, Qt::AlignCenter);
    m_panes->addWidget(failedPage);
    auto* videoPage = new QWidget(panes);
    auto* videoLayout = new QVBoxLayout(videoPage);
    videoLayout->setContentsMargins(56, 0, 56, 0);
    m_video = new NativeVideoPlayer(videoPage);
    videoLayout->addWidget(m_video);
    m_panes->addWidget(videoPage);
    m_imagePane = new MacMediaGalleryImagePane(m_viewer, panes);
    m_panes->addWidget(m_imagePane);
    m_loadingPage = new MacMediaGalleryLoadingPage(panes);
    m_panes->addWidget(m_loadingPage);
    viewerLayout->addWidget(panes);

    // Over the picture at its left and right edges; the rest of the pane keeps its gestures.
    m_previousButton = makeNavigationButton(-1);
    m_nextButton = makeNavigationButton(1);
    m_previousButton->hide();
    m_nextButton->hide();
    // The navigation buttons are in no layout, so the filter has to place them again whenever this
    // page is resized.
    m_viewerPage->installEventFilter(this);
    m_pages->addWidget(m_viewerPage);
    m_content->setMouseTracking(true);
    m_content->installEventFilter(this);
    return m_content;
}

QAbstractButton* MacMediaGalleryView::makeNavigationButton(int offset)
{
    auto* button = new MacMediaGalleryNavigationButton(offset < 0 ? AppIcon::chevronLeft : AppIcon::chevronRight,
                                        offset < 0 ? tr("上一张") : tr("下一张"), m_viewerPage);
    connect(button, &QAbstractButton::clicked, this, [this, offset] { select(currentIndex() + offset); });
    return button;
}

// Clamps the stored index to the list: a stored 4 with three items gives 2. An empty list gives
// -1.
int MacMediaGalleryView::currentIndex() const
{
    const qsizetype count = m_context->selection().items.size();
    return int(std::min<qsizetype>(m_selectedIndex, count - 1));
}

// The list must hold at least one item. The lower bound turns a negative index into 0, which is
// still out of range when the list is empty.
const MediaGalleryItem& MacMediaGalleryView::currentItem() const
{
    return m_context->selection().items[std::max(currentIndex(), 0)];
}

// The fetched file of the current item, or none while the cache belongs to another revision, since
// its URLs may then be out of date.
std::optional<QUrl> MacMediaGalleryView::currentURL() const
{
    if (m_cacheRevision != m_context->revision())
        return std::nullopt;
    const auto found = m_loadedURLs.constFind(currentItem().id);
    if (found == m_loadedURLs.constEnd())
        return std::nullopt;
    return *found;
}

// A fetched file is not enough: the viewer must also have finished loading it, without an error.
bool MacMediaGalleryView::isCurrentLoaded() const
{
    return currentURL() && !m_viewer->loading() && !m_viewer->errorMessage();
}

bool MacMediaGalleryView::isCurrentLoadedImage() const
{
    return isCurrentLoaded() && currentItem().kind == MediaGalleryItem::Kind::image;
}

// After a change of item the viewer can still hold another medium, so the ids are compared before
// anything acts on it.
std::optional<MomentPreviewMedia> MacMediaGalleryView::currentMedia() const
{
    const std::optional<MomentPreviewMedia> media = m_viewer->selection().selectedMedia();
    if (!media || media->id != currentItem().id)
        return std::nullopt;
    return media;
}

// The order matters: a failure, whether of the fetch or in the viewer, hides everything else.
// Player and image count only once the current item is loaded; until then the loading page shows.
MacMediaGalleryView::Pane MacMediaGalleryView::pane() const
{
    if (m_failedIDs.contains(currentItem().id) || m_viewer->errorMessage())
        return Pane::failed;
    if (m_viewer->player() && isCurrentLoaded())
        return Pane::video;
    if (m_viewer->image() && isCurrentLoaded())
        return Pane::image;
    return Pane::loading;
}

// For example "3:abc" for item "abc" in revision 3. The revision is part of it so that the same
// item loads again after the context changed.
QString MacMediaGalleryView::loadTaskID() const
{
    return QString::number(m_context->revision()) + QLatin1Char(':') + currentItem().id;
}

// Derives everything visible from the fields and starts no load, so it can be called after any
// change.
void MacMediaGalleryView::refresh()
{
    if (!m_context)
        return;
    const qsizetype count = m_context->selection().items.size();
    const int index = currentIndex();
    const MediaGalleryItem& item = currentItem();
    MacMediaGalleryToolbar::Inputs inputs;
    inputs.hasPrevious = index > 0;
    inputs.hasNext = index + 1 < count;
    inputs.isGrid = m_isGrid;
    inputs.isPinned = m_isPinned;
    inputs.isImage = item.kind == MediaGalleryItem::Kind::image;
    inputs.isLoaded = isCurrentLoaded();
    inputs.hasMessage = item.msgID || item.blobID;
    inputs.canForward = bool(m_callbacks.onForward);
    m_toolbar->setInputs(inputs);

    if (m_isGrid) {
        m_grid->setAppModel(m_context->model());
        // URLs from another revision are withheld from the grid by passing an empty table.
        m_grid->setInputs(m_context->selection().items, item.id,
                          m_cacheRevision == m_context->revision() ? m_loadedURLs : QHash<QString, QUrl>());
        m_pages->setCurrentWidget(m_grid);
        // The panes are left as they are under the grid; the refresh() that closes the grid brings
        // them up to date.
        return;
    }
    m_pages->setCurrentWidget(m_viewerPage);
    m_previousButton->setEnabled(inputs.hasPrevious);
    m_nextButton->setEnabled(inputs.hasNext);
    switch (pane()) {
    case Pane::failed:
        m_panes->setCurrentIndex(0);
        break;
    case Pane::video:
        m_video->setPlayer(m_viewer->player());
        m_panes->setCurrentIndex(1);
        break;
    case Pane::image:
        m_imagePane->setPicture(m_viewer->image()->image, m_viewer->image()->sourceSize);
        m_panes->setCurrentIndex(2);
        break;
    case Pane::loading:
        m_loadingPage->setPlaceholder(m_placeholder);
        m_panes->setCurrentIndex(3);
        break;
    }
    refreshNavigation();
}

void MacMediaGalleryView::refreshNavigation()
{
    // Seen, clickable and announced only while the pointer is over the content.
    const bool shown = m_isHovering && !m_isGrid;
    m_previousButton->setVisible(shown);
    m_nextButton->setVisible(shown);
    if (!shown)
        return;
    // Centred by hand: a page 600 high and a button 40 high give (600 - 40) / 2 = 280.
    const int top = (m_viewerPage->height() - m_previousButton->height()) / 2;
    m_previousButton->move(14, top);
    m_nextButton->move(m_viewerPage->width() - 14 - m_nextButton->width(), top);
    m_previousButton->raise();
    m_nextButton->raise();
}

void MacMediaGalleryView::setHovering(bool hovering)
{
    if (m_isHovering == hovering)
        return;
    m_isHovering = hovering;
    refreshNavigation();
}

// Makes an item current and leaves the grid. An index outside the list is ignored, which lets
// callers pass currentIndex() - 1 or + 1 without checking the ends.
void MacMediaGalleryView::select(int index)
{
    if (index < 0 || index >= m_context->selection().items.size())
        return;
    // Choosing the same item again, say from the grid, keeps the viewer with its edits and the pan
    // position.
    if (index != m_selectedIndex) {
        // The edited copies of the item left behind go with it.
        m_viewer->close();
        m_placeholder.reset();
        m_imagePane->resetPan();
    }
    m_selectedIndex = index;
    m_isGrid = false;
    if (m_callbacks.onIndexChange)
        m_callbacks.onIndexChange(index);
    refresh();
    refreshLoadTask();
}

// Starts over with the context's new selection. The cache is emptied and stamped with the new
// revision together, and both happen before refresh(), so no URL of the old revision is taken for
// a new one.
void MacMediaGalleryView::revisionChanged()
{
    m_viewer->close();
    const MediaGallerySelection& selection = m_context->selection();
    m_selectedIndex = MediaGalleryWindow::indexOf(selection.items, selection.selectedID);
    m_loadedURLs.clear();
    m_cacheRevision = m_context->revision();
    m_failedIDs.clear();
    m_placeholder.reset();
    m_imagePane->resetPan();
    m_isGrid = false;
    if (m_callbacks.onIndexChange)
        m_callbacks.onIndexChange(currentIndex());
    refresh();
    refreshLoadTask();
}

// Starts a load when the current item or the revision differs from the last request. While the
// view is hidden nothing is fetched; showEvent() calls this again.
void MacMediaGalleryView::refreshLoadTask()
{
    if (!isVisible())
        return;
    const QString id = loadTaskID();
    // Also true after that load has ended, so repeated calls do not fetch again. A second attempt
    // after a failure goes through retry().
    if (id == m_runningTaskID)
        return;
    m_runningTaskID = id;
    if (m_run)
        m_run->cancelled = true;
    // A new object rather than a reset flag: the old load holds the old one and must go on seeing
    // it cancelled.
    m_run = std::make_shared<LoadRun>();
    load(false, m_run);
}

// Bypasses refreshLoadTask(), which would ignore a request with an unchanged id.
void MacMediaGalleryView::retry()
{
    m_failedIDs.remove(currentItem().id);
    refresh();
    if (!m_run)
        m_run = std::make_shared<LoadRun>();
    // Sharing the current run means that moving to another item cancels the retry as well.
    load(true, m_run);
}

// Shows a small picture while the full file is fetched, then hands the file to the viewer. `force`
// skips the cached URL. The item is copied and the run held by value because the view, the list
// and the current run can change during each wait.
QCoro::Task<void> MacMediaGalleryView::load(bool force, std::shared_ptr<LoadRun> run)
{
    QPointer<MacMediaGalleryView> self(this);
    const MediaGalleryItem item = currentItem();
    const int revision = m_context->revision();
    // Asked after a wait and before touching the view. It tests `self` first, so it can be called
    // even when the view is gone.
    const auto valid = [&] { return self && self->m_context && !run->cancelled && self->m_context->revision() == revision; };
    if (!force && m_cacheRevision == revision && m_loadedURLs.contains(item.id)) {
        showFile(item, m_loadedURLs.value(item.id));
        co_return;
    }
    QPointer<AppModel> model = m_context->model();
    if (!model)
        co_return;
    // Lowered once further down: where the load stops before the fetch, or right after the fetch
    // has ended.
    ++m_loadsInFlight;
    m_placeholder.reset();
    refresh();
    QCoro::Task<std::optional<QUrl>> finding = MediaGalleryFiles::localThumbnailURL(model, item);
    const std::optional<QUrl> thumb = co_await std::move(finding);
    if (thumb && valid()) {
        std::optional<QImage> picture;
        try {
            QCoro::Task<MediaViewerLoadedImage> decoding = MediaViewerImageLoader::shared().loadImage(*thumb, false, 0);
            const MediaViewerLoadedImage loaded = co_await std::move(decoding);
            picture = loaded.image;
        } catch (const std::exception&) {
            // Loading simply shows no placeholder.
        }
        // An item left during decoding must not put its picture on the next item's loading page.
        if (valid()) {
            m_placeholder = picture;
            refresh();
        }
    }
    // Checked before the fetch because fetching counts as viewing: an item the user only passed
    // over is not marked by a load that was cancelled in time.
    if (!valid() || !model) {
        if (self)
            --m_loadsInFlight;
        co_return;
    }
    std::optional<QUrl> fileURL;
    bool failed = false;
    try {
        // Fetching the attachment's file counts as viewing it.
        QCoro::Task<QUrl> fetching = MediaGalleryFiles::attachmentFileURL(model, item);
        fileURL = co_await std::move(fetching);
    } catch (const OperationCancelled&) {
        // Stopped, not failed.
    } catch (const std::exception&) {
        // Only noted here; the view may be gone, so the failure is recorded after the checks
        // below.
        failed = true;
    }
    if (!self)
        co_return;
    --m_loadsInFlight;
    // valid() has to come first, because currentItem() reads the context, which valid() has just
    // tested.
    if (!valid() || currentItem().id != item.id) {
        refresh();
        co_return;
    }
    if (failed) {
        // The failed page stays for this item until a retry or a new revision removes the id.
        m_failedIDs.insert(item.id);
        refresh();
        co_return;
    }
    // A cancelled fetch leaves neither a URL nor a failure, so the loading page stays.
    if (!fileURL)
        co_return;
    m_cacheRevision = revision;
    m_loadedURLs.insert(item.id, *fileURL);
    m_failedIDs.remove(item.id);
    showFile(item, *fileURL);
}

// The viewer gets a list of one, as this view does the browsing itself. A medium it already holds
// is loaded again instead of replaced.
void MacMediaGalleryView::showFile(const MediaGalleryItem& item, const QUrl& url)
{
    MomentPreviewMedia media;
    media.id = item.id;
    media.url = url;
    media.kind = item.kind == MediaGalleryItem::Kind::video ? MomentPreviewMedia::Kind::video : MomentPreviewMedia::Kind::image;
    if (m_viewer->selection().selectedMedia() == media)
        m_viewer->loadSelectedMedia();
    else
        m_viewer->replaceMedia({media}, item.id);
    refresh();
}

// Returns whether the key was used. That holds for a known key even when perform() finds nothing
// to act on.
bool MacMediaGalleryView::handleShortcut(const QString& key)
{
    if (key == QLatin1String("+") || key == QLatin1String("=")) {
        perform(MacMediaGalleryAction::zoomIn);
        return true;
    }
    if (key == QLatin1String("-")) {
        perform(MacMediaGalleryAction::zoomOut);
        return true;
    }
    if (key == QLatin1String("0")) {
        perform(MacMediaGalleryAction::actualSize);
        return true;
    }
    return false;
}

// Shortcuts arrive here without passing the toolbar's enabled state, so the cases check for
// themselves whether the item is ready.
void MacMediaGalleryView::perform(MacMediaGalleryAction action)
{
    AppModel* model = m_context->model();
    switch (action) {
    case MacMediaGalleryAction::previous:
        select(currentIndex() - 1);
        break;
    case MacMediaGalleryAction::next:
        select(currentIndex() + 1);
        break;
    case MacMediaGalleryAction::grid:
        m_isGrid = !m_isGrid;
        refresh();
        break;
    // Until the current item's file is handed over, the viewer still holds the item left
    // behind, which must not load again.
    case MacMediaGalleryAction::zoomOut:
        if (currentMedia())
            m_viewer->zoomBy(zoomOutStep);
        break;
    case MacMediaGalleryAction::zoomIn:
        if (currentMedia())
            m_viewer->zoomBy(zoomInStep);
        break;
    case MacMediaGalleryAction::actualSize:
        if (isCurrentLoadedImage())
            m_viewer->showActualPixels();
        break;
    case MacMediaGalleryAction::rotate:
        if (currentMedia())
            m_viewer->rotateClockwise();
        break;
    case MacMediaGalleryAction::edit:
        if (isCurrentLoadedImage())
            m_pictures->beginEditing();
        break;
    case MacMediaGalleryAction::translate:
    case MacMediaGalleryAction::textScan:
        if (isCurrentLoadedImage())
            m_pictures->openTextWindow(action == MacMediaGalleryAction::translate);
        break;
    case MacMediaGalleryAction::download:
        // Always the fetched file, never an edited copy.
        if (const std::optional<QUrl> url = currentURL()) {
            // An item without a file name of its own is saved under the last part of its URL.
            const QString name = currentItem().fileName.value_or(url->fileName());
            presentAttachmentSaveAs({AttachmentSaveItem{*url, name}}, model);
        }
        break;
    case MacMediaGalleryAction::copy:
        if (isCurrentLoaded())
            m_pictures->copy();
        break;
    case MacMediaGalleryAction::forward:
    case MacMediaGalleryAction::favorite:
        sendMessage(currentItem(), action == MacMediaGalleryAction::forward);
        break;
    case MacMediaGalleryAction::reveal:
        // Unlike the download, this and the next case pass on what the viewer's editedURL() gives
        // for the medium.
        if (const std::optional<MomentPreviewMedia> media = currentMedia())
            revealAttachmentFile(m_viewer->editedURL(*media), model);
        break;
    case MacMediaGalleryAction::openExternal:
        if (const std::optional<MomentPreviewMedia> media = currentMedia(); media && model)
            model->openAttachmentFile(m_viewer->editedURL(*media));
        break;
    case MacMediaGalleryAction::pin:
        m_isPinned = !m_isPinned;
        // The view only keeps the flag for the button; acting on it is up to the callback.
        if (m_callbacks.onPinChange)
            m_callbacks.onPinChange(m_isPinned);
        refresh();
        break;
    }
}

// Finds the message behind the item, then forwards it or adds it to the favourites. The item and
// the callback are copied before the wait and no member is read after it, so the operation
// completes even if the view closes meanwhile.
QCoro::Task<void> MacMediaGalleryView::sendMessage(MediaGalleryItem item, bool forward)
{
    QPointer<AppModel> model = m_context->model();
    if (!model)
        co_return;
    // The view may be gone when the message is found.
    const std::function<void(const MessageRecord&)> onForward = m_callbacks.onForward;
    QCoro::Task<std::optional<MessageRecord>> finding = model->galleryMessage(item);
    const std::optional<MessageRecord> record = co_await std::move(finding);
    if (!record || !model)
        co_return;
    // The message goes unchanged, never an edited copy.
    if (forward) {
        if (onForward)
            onForward(*record);
    } else {
        QCoro::Task<void> saving = model->favoriteMessage(*record);
        co_await std::move(saving);
    }
}

// Only observes and returns false, so the events still reach their widgets. Hovering is read from
// the whole content because Qt sends a parent no Leave when the pointer moves onto a child, such
// as a navigation button.
bool MacMediaGalleryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content) {
        if (event->type() == QEvent::Enter)
            setHovering(true);
        else if (event->type() == QEvent::Leave)
            setHovering(false);
    } else if (watched == m_viewerPage && event->type() == QEvent::Resize) {
        refreshNavigation();
    }
    return false;
}

void MacMediaGalleryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first show alone takes the focus and hands out the shortcut handler; later ones only
    // check the load.
    if (!m_announcedShortcuts) {
        m_announcedShortcuts = true;
        setFocus();
        QPointer<MacMediaGalleryView> self(this);
        // The receiver may keep the handler longer than the view lives; it then reports each key
        // as unused.
        if (m_callbacks.onShortcutReady)
            m_callbacks.onShortcutReady([self](const QString& key) { return self && self->handleShortcut(key); });
    }
    // Catches up with an item or revision that changed while the view was hidden.
    refreshLoadTask();
}

void MacMediaGalleryView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int level = DesignTokens::appearanceOf(this) == Appearance::dark ? 30 : 247;
    painter.fillRect(rect(), QColor(level, level, level));
}

} // namespace tessarin
