/*
 * Takes the gallery through its panes with pictures painted on the spot: one picture, the editor
 * sheet over it, a save that fails, the grid, and an item without a file. The same window serves
 * all of these except the failed save, which has its own editor, loader and document. Each step
 * starts something that finishes later, so it is followed by a wait on the state it should reach
 * and only then by the shot. The order of the items matters, since later steps pick them by index.
 */
#include "tools/screenshot-tour/GalleryTour.h"

#include "Tessarin/Media/MacMediaGalleryGrid.h"
#include "Tessarin/Media/MacMediaGalleryPictureActions.h"
#include "Tessarin/Media/MacMediaGalleryView.h"
#include "Tessarin/Media/MediaGalleryWindow.h"
#include "Tessarin/Media/MediaGalleryWindowController.h"
#include "Tessarin/Media/MediaViewerEditor.h"
#include "Tessarin/Media/MediaViewerImageLoader.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotInlineTextView.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationCanvas.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "tools/screenshot-tour/TourWait.h"

#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/DesignTokens.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

namespace tessarin {

namespace {

// A landscape of the given colours: sky, sun and ground.
QUrl writeScene(const QTemporaryDir& dir, const QString& name, QSize size, QColor sky, QColor ground)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, sky.lighter(130));
    gradient.setColorAt(1, sky);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 236, 170));
    // For the 1600 by 1000 scenes the radius is 1000 / 6 = 166, around a centre at (1066, 333).
    const int sun = std::min(size.width(), size.height()) / 6;
    painter.drawEllipse(QPoint(size.width() * 2 / 3, size.height() / 3), sun, sun);
    painter.fillRect(QRect(0, size.height() * 2 / 3, size.width(), size.height() / 3), ground);
    // Ends the painting before the image is saved.
    painter.end();
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return QUrl::fromLocalFile(path);
}

// An item without an address stands for a medium whose file has not arrived. The id doubles as the
// file name.
MediaGalleryItem item(const QString& id, std::optional<QUrl> url, MediaGalleryItem::Kind kind = MediaGalleryItem::Kind::image)
{
    MediaGalleryItem medium;
    medium.id = id;
    medium.url = std::move(url);
    medium.kind = kind;
    medium.fileName = id;
    return medium;
}

// Lets a measured size be added to a start point to get the opposite corner.
QPointF toPoint(QSizeF size)
{
    return {size.width(), size.height()};
}

// What a user might add to a holiday picture: a box, an ellipse, an arrow, a pen stroke, a
// label and an emoji, each its own undo step.
void annotate(ScreenshotAnnotationDocument& document)
{
    using Tool = ScreenshotAnnotationTool;
    // Begin and commit enclose one annotation, which makes it one undo step. The adjustment runs
    // after the end point is set, so it can replace that point, as the label and the emoji do.
    const auto add = [&](Tool tool, QPointF start, QPointF end, std::function<void(ScreenshotAnnotation&)> adjust = {}) {
        document.beginChange();
        ScreenshotAnnotation annotation = document.makeAnnotation(tool, start);
        annotation.end = end;
        if (adjust)
            adjust(annotation);
        document.addAnnotation(annotation);
        document.commitChange();
    };
    document.setStrokeWidth(8);
    add(Tool::rectangle, {140, 720}, {620, 960});
    add(Tool::ellipse, {890, 160}, {1250, 500});
    add(Tool::arrow, {700, 560}, {960, 400});
    // Replaces the stroke's points with 41 of its own: x runs from 180 to 540 in steps of 9, and y
    // swings 50 either side of 260 for about one and a half waves.
    add(Tool::pen, {180, 180}, {180, 180}, [](ScreenshotAnnotation& stroke) {
        stroke.points.clear();
        for (int i = 0; i <= 40; ++i)
            stroke.points.append(QPointF(180 + i * 9, 260 + 50 * std::sin(i / 4.0)));
    });
    // The end passed in is only a placeholder. The real one follows from the measured text, so it
    // must be set after the text and the font size.
    add(Tool::text, {660, 610}, {660, 610}, [](ScreenshotAnnotation& label) {
        label.text = QStringLiteral("就是这里");
        label.fontSize = 64;
        label.end = label.start + toPoint(ScreenshotAnnotationCanvas::textSize(label.text, label.fontSize));
    });
    add(Tool::emoji, {1300, 700}, {1300, 700}, [](ScreenshotAnnotation& emoji) {
        emoji.text = QStringLiteral("🌅");
        emoji.fontSize = 140;
        emoji.end = emoji.start + toPoint(ScreenshotAnnotationCanvas::textSize(emoji.text, emoji.fontSize));
    });
    // Leaves the arrow as the selected tool for the shot, whatever was added last.
    document.selectTool(Tool::arrow);
}

} // namespace

void shootGalleryScreens(const TourShot& shoot, AppModel* model)
{
    QTemporaryDir dir;
    const struct {
        const char* name;
        QColor sky;
        QColor ground;
    } scenes[] = {
        {"harbour.png", QColor(80, 140, 210), QColor(40, 70, 110)},
        {"field.png", QColor(120, 180, 230), QColor(90, 150, 60)},
        {"dusk.png", QColor(230, 120, 90), QColor(60, 40, 80)},
        {"snow.png", QColor(170, 200, 230), QColor(240, 240, 245)},
        {"desert.png", QColor(250, 190, 110), QColor(200, 150, 80)},
        {"forest.png", QColor(140, 190, 170), QColor(30, 80, 50)},
    };
    QList<MediaGalleryItem> items;
    for (const auto& scene : scenes)
        items.append(item(QString::fromLatin1(scene.name),
                          writeScene(dir, QString::fromLatin1(scene.name), {1600, 1000}, scene.sky, scene.ground)));
    // A video whose file is not here yet: the tile shows the placeholder and the badge.
    items.insert(3, item(QStringLiteral("clip.mp4"), std::nullopt, MediaGalleryItem::Kind::video));

    // As the window's gallery is made, with 转发 on; the tour forwards nothing.
    MediaGalleryWindow gallery([](const MessageRecord&) {});
    gallery.show(items, items[1].id, model);
    MediaGalleryWindowController* window = gallery.current();
    if (!window)
        return;
    MacMediaGalleryView* view = window->view();
    // The pane can switch before its picture is there, so both are waited for.
    tourWaitUntil([&] { return view->pane() == MacMediaGalleryView::Pane::image && !view->viewer().loading(); });
    shoot(QStringLiteral("95-gallery-image"), window);

    // The editor sheet on the shown picture, in both appearances.
    view->perform(MacMediaGalleryAction::edit);
    tourWaitUntil([&] { return view->pictureActions()->editorSheet() != nullptr; });
    if (MediaViewerEditor* sheet = view->pictureActions()->editorSheet()) {
        annotate(*view->pictureActions()->editor());
        shoot(QStringLiteral("95-gallery-editor"), sheet);
        // Only the sheet's own palette changes, so one set of annotations serves both shots; light
        // is put back before the sheet closes.
        sheet->setPalette(DesignTokens::palette(Appearance::dark));
        shoot(QStringLiteral("95-gallery-editor-dark"), sheet);
        sheet->setPalette(DesignTokens::palette(Appearance::light));
        // Closes the sheet by cancelling, and the gallery goes on with the grid.
        sheet->reject();
    }
    {
        // A save that cannot write its copy: the scratch folder's parent is a file.
        QFile blocker(dir.filePath(QStringLiteral("occupied")));
        if (blocker.open(QIODevice::WriteOnly))
            blocker.write("x");
        blocker.close();
        MediaViewerImageLoader blocked(dir.filePath(QStringLiteral("occupied/scratch")));
        // The document and the loader are declared before the editor, which is given plain
        // pointers to both, so they are destroyed after it.
        std::unique_ptr<ScreenshotAnnotationDocument> document(
            MediaViewerEditor::newDocument(QImage(items[0].url->toLocalFile()), nullptr));
        annotate(*document);
        MediaViewerEditor failing(document.get(), [](const QUrl&) {}, &blocked);
        failing.show();
        failing.save();
        // The save goes on after the call returns; the shot needs the state in which it has ended.
        tourWaitUntil([&] { return !failing.saving(); });
        shoot(QStringLiteral("95-gallery-editor-failed"), &failing);
    }

    view->perform(MacMediaGalleryAction::grid);
    tourWaitUntil([&] {
        // Every item with a file must have its thumbnail. The video has no file and is skipped, as
        // waiting for its thumbnail would use up the whole time limit.
        for (int i = 0; i < items.size(); ++i) {
            if (items[i].url && !view->grid()->thumbnail(i))
                return false;
        }
        return view->grid()->loadsInFlight() == 0;
    });
    shoot(QStringLiteral("96-gallery-grid"), window);
    // Switches the appearance of the application and not of one widget, so it is set back straight
    // after the shot.
    switchAppearance(Appearance::dark);
    shoot(QStringLiteral("96-gallery-grid-dark"), window);
    switchAppearance(Appearance::light);

    // The video without a file, which ends in the failed pane.
    view->select(3);
    tourWaitUntil([&] { return view->pane() == MacMediaGalleryView::Pane::failed; });
    shoot(QStringLiteral("97-gallery-retry"), window);
    window->close();
}

} // namespace tessarin
