/*
 * Draws a made-up long chat page, puts one annotation on it and shows it in the review window for
 * long screenshots, in light and dark, with and without a failure status. Each picture gets its
 * own document and window, while the emoji lists are shared and kept in a temporary settings file.
 */
#include "tools/screenshot-tour/LongScreenshotReviewTour.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Review/ScreenshotLongImageReview.h"

#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <random>

namespace tessarin {

namespace {

// A long conversation page: rows of bubbles of varying widths on a light background.
QImage longPage(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(QColor(245, 245, 245));
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fixed seed makes each call draw the same page, as long as the order of the draws below
    // stays the same.
    std::mt19937 random(5);
    auto between = [&random](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
    for (int top = 12; top < height - 60;) {
        const bool own = between(0, 1) == 1;
        const int bubbleWidth = between(width / 4, width * 2 / 3);
        const int bubbleHeight = between(34, 70);
        // Own bubbles end 16 pixels from the right edge, others start 16 from the left. On a page
        // 720 wide, an own bubble of 300 starts at 404.
        const QRect bubble(own ? width - bubbleWidth - 16 : 16, top, bubbleWidth, bubbleHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(own ? QColor(149, 236, 105) : QColor(Qt::white));
        painter.drawRoundedRect(bubble, 6, 6);
        painter.setBrush(QColor(90, 90, 90));
        // Gray bars stand for lines of text, one every 16 pixels while they fit: a bubble 34 high
        // gets one, a bubble 70 high gets four.
        for (int line = bubble.top() + 10; line + 8 < bubble.bottom(); line += 16)
            painter.drawRect(bubble.left() + 12, line, between(bubbleWidth / 3, bubbleWidth - 24), 7);
        top += bubbleHeight + between(10, 24);
    }
    return page;
}

// The document is declared before the review that works on it, so it outlives the window.
void shootReview(const TourShot& shoot, const QString& name, Appearance appearance, EmojiListStore& emojiLists,
                 const QString& status = {})
{
    const QImage image = longPage(720, 2600);
    ScreenshotAnnotationDocument document(image, QRectF(image.rect()));
    document.selectTool(ScreenshotAnnotationTool::rectangle);
    document.beginChange();
    // The box runs from (40, 120) to (420, 230) in image coordinates, 380 by 110. Adding it
    // between beginChange and commitChange makes it one change of the document.
    ScreenshotAnnotation box = document.makeAnnotation(ScreenshotAnnotationTool::rectangle, {40, 120});
    box.end = QPointF(420, 230);
    document.addAnnotation(box);
    document.commitChange();
    // The arrow is selected after the box is committed, so the window opens with a different tool
    // from the one that drew the box.
    document.selectTool(ScreenshotAnnotationTool::arrow);
    ScreenshotLongImageReview review(document, [](ScreenshotEditorAction) {}, emojiLists);
    review.setPalette(DesignTokens::palette(appearance));
    review.resize(820, 640);
    review.setStatus(status);
    review.show();
    shoot(name, &review);
}

} // namespace

void shootLongScreenshotReviewScreens(const TourShot& shoot)
{
    // The order matters: the store is destroyed first, then the settings, which write to their
    // file, and the folder is deleted last. The user's own settings are not touched.
    QTemporaryDir folder;
    QSettings settings(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    EmojiListStore emojiLists(&settings);
    shootReview(shoot, QStringLiteral("screenshot-long-review-01"), Appearance::light, emojiLists);
    shootReview(shoot, QStringLiteral("screenshot-long-review-02-dark"), Appearance::dark, emojiLists);
    // Saving into a folder that cannot be written.
    const QString failure = QStringLiteral("保存失败：") + QStringLiteral("Permission denied");
    // The text is passed in as the status; no save is attempted.
    shootReview(shoot, QStringLiteral("screenshot-long-review-03-save-failed"), Appearance::light, emojiLists, failure);
    shootReview(shoot, QStringLiteral("screenshot-long-review-04-save-failed-dark"), Appearance::dark, emojiLists, failure);
}

} // namespace tessarin
