/*
 * Shoots the screenshot editor's toolbar with different tools, in the light and the dark
 * appearance. Each shot gets a new annotation document, a backdrop and a toolbar bound to that
 * document; a callback then puts the document into the wanted state before the frame is shown. The
 * callbacks touch only the document, so what the toolbar displays has to come from there. The
 * emoji lists are shared by the shots and kept in a temporary settings file.
 */
#include "tools/screenshot-tour/ScreenshotToolbarTour.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotEditorToolbar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// A stand-in for the frozen display under the toolbar.
class CapturedBackdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0, QColor(70, 110, 160));
        sky.setColorAt(1, QColor(150, 90, 120));
        painter.fillRect(rect(), sky);
    }
};

QImage capturedPicture()
{
    QImage image(640, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(240, 240, 240));
    return image;
}

void shootToolbar(const TourShot& shoot, const QString& name, Appearance appearance, EmojiListStore& emojiLists,
                  const std::function<void(ScreenshotAnnotationDocument&)>& prepare)
{
    // Declared before the frame and so destroyed after it: the toolbar holds on to the document
    // and is deleted with the frame. The selection, 500 by 300 from (40, 40), lies inside the 640
    // by 400 picture.
    ScreenshotAnnotationDocument document(capturedPicture(), QRectF(40, 40, 500, 300));
    CapturedBackdrop frame;
    // Child widgets inherit the palette, so setting it on the frame also reaches the toolbar.
    frame.setPalette(DesignTokens::palette(appearance));
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(18, 18, 18, 18);
    auto* toolbar = new ScreenshotEditorToolbar(document, true, emojiLists);
    // Adding it to the layout makes the frame its parent, which then deletes it.
    layout->addWidget(toolbar);
    // The extra 36 pixels are the top and bottom margins of 18 each, leaving the toolbar exactly
    // its `hostHeight`.
    frame.resize(500, ScreenshotEditorToolbar::hostHeight + 36);
    // Runs when the toolbar already exists, so the changes reach it as they would from a user's
    // clicks.
    prepare(document);
    frame.show();
    shoot(name, &frame);
}

} // namespace

void shootScreenshotToolbarScreens(const TourShot& shoot)
{
    // Keeps the tour away from the user's own emoji lists. Folder, settings and store are declared
    // in the order they depend on each other, so they are destroyed in reverse.
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    EmojiListStore emojiLists(&settings);
    shootToolbar(shoot, QStringLiteral("screenshot-toolbar-01-selection"), Appearance::light, emojiLists,
                 [](ScreenshotAnnotationDocument&) {});
    shootToolbar(shoot, QStringLiteral("screenshot-toolbar-02-rectangle"), Appearance::light, emojiLists,
                 [](ScreenshotAnnotationDocument& document) {
                     document.selectTool(ScreenshotAnnotationTool::rectangle);
                     // The annotation is added between `beginChange()` and `commitChange()`, so
                     // the document has one finished change when the toolbar is shot.
                     document.beginChange();
                     document.addAnnotation(document.makeAnnotation(ScreenshotAnnotationTool::rectangle, {80, 80}));
                     document.commitChange();
                     document.applyStrokeWidth(2);
                 });
    shootToolbar(shoot, QStringLiteral("screenshot-toolbar-03-text-dark"), Appearance::dark, emojiLists,
                 [](ScreenshotAnnotationDocument& document) {
                     document.selectTool(ScreenshotAnnotationTool::text);
                     document.applyColor(QColor(Qt::white));
                 });
    shootToolbar(shoot, QStringLiteral("screenshot-toolbar-04-emoji-dark"), Appearance::dark, emojiLists,
                 [](ScreenshotAnnotationDocument& document) {
                     document.selectTool(ScreenshotAnnotationTool::emoji);
                     document.setSelectedEmoji(QStringLiteral("🎉"));
                     document.applyStrokeWidth(8);
                 });
}

} // namespace tessarin
