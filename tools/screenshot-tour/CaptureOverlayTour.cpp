/*
 * Grabs the main window once as the frozen desktop and lays overlay views over that picture. One
 * view picks a window, a second gets a selection by a simulated drag, then an arrow and a status
 * text, and a third repeats the picking in dark colours. Mouse positions are in the view's own
 * coordinates, from the top, while the window candidate and the starting pointer count y from the
 * bottom.
 */
#include "tools/screenshot-tour/CaptureOverlayTour.h"

#include "Tessarin/App/MainWindow.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Editor/CaptureOverlayView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>

namespace tessarin {

namespace {

// Delivers the event before returning. The held buttons are those after the event, so a press
// includes its button, a release does not, and a move names no changed button.
void mouse(QWidget* view, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

} // namespace

void shootCaptureOverlay(const TourShot& shoot, MainWindow* window)
{
    const QImage desktop = window->grab().toImage();
    // The image counts device pixels: 2400 pixels wide at a ratio of 2 gives a frame 1200 wide.
    const QSizeF size = QSizeF(desktop.size()) / desktop.devicePixelRatio();
    const QRectF frame(QPointF(0, 0), size);
    // The conversation column, offered as a window to pick (global space: y from the bottom).
    const QRectF column(280, 60, size.width() - 300, size.height() - 120);
    // Flips the top-based column: in a frame 800 high it runs from 60 to 740, so its y from the
    // bottom is 800 - 740 = 60.
    const CaptureWindowCandidate candidate{1, QRectF(column.x(), size.height() - column.bottom(), column.width(),
                                                     column.height()), 1, QStringLiteral("Tessarin")};
    QTemporaryDir folder;
    // Lives in a temporary folder, so the user's own emoji lists are neither read nor changed.
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    EmojiListStore emojiLists(&settings);
    const CaptureDisplaySnapshot snapshot{1, frame, desktop};
    const QPointF pointer(420, 260);

    CaptureOverlayView picking(snapshot, {candidate}, QPointF(pointer.x(), size.height() - pointer.y()), emojiLists);
    picking.show();
    shoot(QStringLiteral("screenshot-overlay-01-picking"), &picking);

    // The pointer starts outside the candidate; the selection comes from the drag, from (300, 140)
    // to (760, 380), 460 by 240.
    CaptureOverlayView editing(snapshot, {candidate}, QPointF(10, 10), emojiLists);
    editing.show();
    mouse(&editing, QEvent::MouseButtonPress, {300, 140}, Qt::LeftButton, Qt::LeftButton);
    mouse(&editing, QEvent::MouseMove, {520, 260}, Qt::NoButton, Qt::LeftButton);
    mouse(&editing, QEvent::MouseMove, {760, 380}, Qt::NoButton, Qt::LeftButton);
    mouse(&editing, QEvent::MouseButtonRelease, {760, 380}, Qt::LeftButton, Qt::NoButton);
    // Without a document the arrow is skipped, but the shots are still taken.
    if (ScreenshotAnnotationDocument* document = editing.document()) {
        document->selectTool(ScreenshotAnnotationTool::arrow);
        document->beginChange();
        ScreenshotAnnotation arrow = document->makeAnnotation(ScreenshotAnnotationTool::arrow, {700, 340});
        // Both ends of the arrow lie inside the dragged selection.
        arrow.end = {560, 230};
        document->addAnnotation(arrow);
        document->commitChange();
        // An empty choice, so the shot shows the arrow without its being selected.
        document->selectAnnotation({});
    }
    shoot(QStringLiteral("screenshot-overlay-02-editing"), &editing);
    editing.setStatus(QStringLiteral("暂不支持滚动截图。"));
    shoot(QStringLiteral("screenshot-overlay-03-status"), &editing);

    // The magnifier takes the window's colours; moved about, the view repaints only around it.
    switchAppearance(Appearance::dark);
    CaptureOverlayView dark(snapshot, {candidate}, QPointF(pointer.x(), size.height() - pointer.y()), emojiLists);
    dark.show();
    // The last move returns to the pointer of the first shot, so the light and dark pictures can
    // be compared.
    for (const QPointF at : {QPointF(200, 500), QPointF(600, 120), pointer})
        mouse(&dark, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    shoot(QStringLiteral("screenshot-overlay-01-picking-dark"), &dark);
    // The switch reaches beyond this view, so it is undone for whatever is shot next.
    switchAppearance(Appearance::light);
}

} // namespace tessarin
