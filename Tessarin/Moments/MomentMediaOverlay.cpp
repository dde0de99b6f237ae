/*
 * Lays a child widget over the host and connects the preview's actions to the model. Favoriting
 * runs a coroutine that answers with a bool, while forwarding opens a separate window that is
 * given this state's image loader. An event filter on the host keeps the overlay at the host's
 * size. Without a model both actions stay empty.
 */
#include "Tessarin/Moments/MomentMediaOverlay.h"

#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Media/MomentImagePreview.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/MomentMediaForward.h"

#include <QEvent>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// The arguments come by value because a coroutine keeps its own copies of them; references could
// dangle while the store is awaited. A model already gone gives false.
QCoro::Task<bool> favoriteMedium(QPointer<AppModel> model, QString postID, QUrl url)
{
    if (!model)
        co_return false;
    QCoro::Task<bool> storing = model->favoriteMomentMedia(postID, url);
    const bool stored = co_await std::move(storing);
    co_return stored;
}

} // namespace

// `m_presentation` is declared before `m_state`, so it is filled by the time the state reads the
// media and the selected ID from it. The parameter has been moved from and must not be read after
// that.
MomentMediaOverlay::MomentMediaOverlay(AppModel* model, ProfileAvatarStore* avatarStore,
                                       MomentMediaPresentation presentation, std::function<void()> onClose,
                                       QWidget* host, MediaViewerImageLoader* loader)
    : QWidget(host)
    , m_model(model)
    , m_presentation(std::move(presentation))
    , m_state(new MediaViewerState(m_presentation.media, m_presentation.selectedID, loader, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MomentImagePreview::FavoriteAction onFavorite;
    MomentImagePreview::ForwardAction onForward;
    if (model) {
        onFavorite = [model = QPointer<AppModel>(model), postID = m_presentation.postID](QUrl url) {
            return favoriteMedium(model, postID, url);
        };
        // Every forward opens a window of its own, which owns the copy from then on.
        onForward = [model = QPointer<AppModel>(model), avatarStore,
                     loader = QPointer<MediaViewerImageLoader>(&m_state->loader())](QUrl url) {
            MomentMediaForwardController::present(url, model, avatarStore, loader);
        };
    }
    m_preview = new MomentImagePreview(m_state, std::move(onFavorite), std::move(onForward), std::move(onClose), this);
    layout->addWidget(m_preview);
    if (host) {
        setGeometry(host->rect());
        host->installEventFilter(this);
    }
}

MomentMediaOverlay::~MomentMediaOverlay()
{
    // The state is a child of this widget and is deleted only after this body has run, so it can
    // still be called here.
    m_state->close();
}

bool MomentMediaOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace tessarin
