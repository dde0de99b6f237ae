/*
 * Shoots the media viewer with an image, the same image zoomed, a video, a file that does not
 * decode, no media at all, and in a window of its own. Viewer joins a MediaViewerState to a
 * MomentImagePreview and waits in its constructor for loading to end, so a block can shoot soon
 * after building one. The last block goes through MediaViewerWindow and its controller instead.
 * The media files share one temporary directory that lives until the function returns.
 */
#include "tools/screenshot-tour/MediaViewerTour.h"

#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Media/MediaViewerWindow.h"
#include "Tessarin/Media/MomentImagePreview.h"
#include "Tessarin/Media/MomentImagePreviewActions.h"
#include "tools/screenshot-tour/TourClip.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>


namespace tessarin {

namespace {

// The stops at 0.55 and 0.56 are so close that they read as a horizon: in a picture 1000 high the
// change runs from 550 to 560. The sail is a right triangle that ends at half the height, just
// above it.
QUrl writePicture(const QTemporaryDir& dir, const QString& name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sea(0, 0, 0, size.height());
    sea.setColorAt(0, QColor(120, 190, 240));
    sea.setColorAt(0.55, QColor(200, 230, 250));
    sea.setColorAt(0.56, QColor(40, 110, 170));
    sea.setColorAt(1, QColor(20, 60, 110));
    painter.fillRect(image.rect(), sea);
    painter.setBrush(QColor(250, 250, 250));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygon({QPoint(size.width() / 2, size.height() / 5), QPoint(size.width() / 2, size.height() / 2),
                                  QPoint(size.width() * 2 / 3, size.height() / 2)}));
    painter.end();
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return QUrl::fromLocalFile(path);
}

// A viewer in a frame the size of the main window's overlay.
struct Viewer {
    Viewer(const QList<MomentPreviewMedia>& media, const std::optional<QString>& selected)
        : state(new MediaViewerState(media, selected)),
          preview(state, [](QUrl) -> QCoro::Task<bool> { co_return true; }, {}, [] {})
    {
        // The preview takes ownership of the state, so Viewer needs no destructor for its plain
        // pointer.
        state->setParent(&preview);
        preview.resize(1000, 720);
        preview.show();
        tourWaitUntil([&] { return !state->loading(); });
    }
    // Declared before the preview, because members are built in this order and the preview's
    // constructor is handed the state.
    MediaViewerState* state;
    MomentImagePreview preview;
};

} // namespace

void shootMediaViewerScreens(const TourShot& shoot)
{
    QTemporaryDir dir;
    const MomentPreviewMedia first{QStringLiteral("sail"), writePicture(dir, QStringLiteral("sail.png"), QSize(1600, 1000)), MomentPreviewMedia::Kind::image};
    const MomentPreviewMedia second{QStringLiteral("tall"), writePicture(dir, QStringLiteral("tall.png"), QSize(600, 900)), MomentPreviewMedia::Kind::image};
    const MomentPreviewMedia clip{QStringLiteral("clip"), tourClip(QDir(dir.path()), QStringLiteral("clip.webm"), 640, 360), MomentPreviewMedia::Kind::video};
    const QList<MomentPreviewMedia> post{first, second, clip};
    {
        Viewer viewer(post, QStringLiteral("tall"));
        // The status is set by hand; nothing is saved here.
        viewer.state->setStatus(MomentImagePreviewActions::tr("已保存"));
        shoot(QStringLiteral("viewer-image"), &viewer.preview);
        viewer.state->zoomBy(1.25);
        viewer.state->zoomBy(1.25);
        // Zooming may set off another load, so loading is waited out again before the shot.
        tourWaitUntil([&] { return !viewer.state->loading(); });
        shoot(QStringLiteral("viewer-image-zoomed"), &viewer.preview);
    }
    {
        Viewer viewer(post, QStringLiteral("clip"));
        // The end of loading does not show that a player exists, so it is waited for separately.
        tourWaitUntil([&] { return viewer.state->player() != nullptr; }, 3000);
        shoot(QStringLiteral("viewer-video"), &viewer.preview);
    }
    {
        const QString broken = dir.filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        if (file.open(QIODevice::WriteOnly))
            file.write("not a picture");
        // The file has to be closed before the viewer is built, since the constructor already
        // waits for the load.
        file.close();
        Viewer viewer({first, {QStringLiteral("broken"), QUrl::fromLocalFile(broken), MomentPreviewMedia::Kind::image}}, QStringLiteral("broken"));
        shoot(QStringLiteral("viewer-failure"), &viewer.preview);
    }
    {
        Viewer viewer({}, std::nullopt);
        shoot(QStringLiteral("viewer-empty"), &viewer.preview);
    }
    {
        MediaViewerWindow::Controller* controller = MediaViewerWindow::show({first}, first.id, {}, {}, {});
        // Waits for the image itself and not for a loading flag, so that the window is not shot
        // while still empty.
        tourWaitUntil([&] { return controller->viewerState()->image().has_value(); });
        shoot(QStringLiteral("viewer-window"), controller->window());
        controller->window()->close();
    }
}

} // namespace tessarin
