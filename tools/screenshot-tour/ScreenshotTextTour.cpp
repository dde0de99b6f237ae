/*
 * Draws a notice in Chinese and English, opens text windows on it and shoots them while they read,
 * when they have finished and after a switch to dark. A second window is opened for translation
 * and shot once its work is over. As the tour gets no window back from the opening call, it finds
 * the new one by comparing the lists of open windows before and after. Each window is closed
 * before the next scene, and the appearance ends on light.
 */
#include "tools/screenshot-tour/ScreenshotTextTour.h"

#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextState.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextWindowController.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QPainter>
#include <QWidget>

namespace tessarin {

namespace {

// A notice as a user might capture it: a heading and a few lines in both languages.
QImage noticePicture()
{
    QImage image(960, 420, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 248));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(0, 0, 960, 8), QColor(7, 193, 96));
    p.setPen(QColor(40, 40, 44));
    QFont heading = Typography::systemFont(30, QFont::Bold);
    // Sets the letter height in image pixels, so the text fills the same share of the 960 by 420
    // picture whatever the screen's resolution.
    heading.setPixelSize(44);
    p.setFont(heading);
    p.drawText(QPoint(60, 100), QStringLiteral("周五下午三点开会"));
    QFont body = Typography::systemFont(20);
    body.setPixelSize(32);
    p.setFont(body);
    p.drawText(QPoint(60, 190), QStringLiteral("请带上季度销售报告"));
    p.drawText(QPoint(60, 260), QStringLiteral("Meeting room 3, second floor"));
    p.drawText(QPoint(60, 330), QStringLiteral("Please bring the sales report"));
    p.end();
    return image;
}

// Returns the first open window that `before` doesn't contain, or null if none was added; both
// callers then skip their shots.
ScreenshotTextWindowController* latestWindow(const QList<ScreenshotTextWindowController*>& before)
{
    for (ScreenshotTextWindowController* controller : ScreenshotTextWindowController::openWindows())
        if (!before.contains(controller))
            return controller;
    return nullptr;
}

ScreenshotTextWindowController* opened(const QImage& picture, bool translate)
{
    // The list has to be taken before `open()`, or the new window would count as an old one and
    // never be found.
    const QList<ScreenshotTextWindowController*> before = ScreenshotTextWindowController::openWindows();
    ScreenshotTextWindowController::open(picture, translate);
    return latestWindow(before);
}

} // namespace

void shootScreenshotTextScreens(const TourShot& shoot)
{
    const QImage picture = noticePicture();
    if (ScreenshotTextWindowController* window = opened(picture, false)) {
        // Shot before the wait below, while reading is still under way.
        shoot(QStringLiteral("screenshot-text-01-recognising"), window->window());
        tourWaitUntil([window] { return !window->state()->isRecognizing(); }, 30000);
        shoot(QStringLiteral("screenshot-text-02-recognised"), window->window());
        // Open while the appearance switches: the window draws itself in the new one.
        switchAppearance(Appearance::dark);
        shoot(QStringLiteral("screenshot-text-04-recognised-switched-to-dark"), window->window());
        // Switched back with the window still open, so the translation window that follows starts
        // in light.
        switchAppearance(Appearance::light);
        window->window()->close();
    }
    if (ScreenshotTextWindowController* window = opened(picture, true)) {
        // Waits on `isWorking()` and not on `isRecognizing()` as above, because this window was
        // asked to translate as well as read.
        tourWaitUntil([window] { return !window->state()->isWorking(); }, 30000);
        shoot(QStringLiteral("screenshot-text-03-translate-unavailable"), window->window());
        window->window()->close();
    }
}

} // namespace tessarin
