/*
 * Paints a made-up chat window, puts annotations of many kinds on it and photographs the canvas
 * twice: with an arrow selected, and while text is being typed. Annotations are created through
 * the document and placed in the coordinates of the whole captured image, while the canvas shows a
 * selected region of it. Many positions are therefore tied to where the fake window and its
 * bubbles are painted, and moving one means moving the other.
 */
#include "tools/screenshot-tour/ScreenshotAnnotationTour.h"

#include "Tessarin/Design/Typography.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationCanvas.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotInlineTextView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace tessarin {

namespace {

using Tool = ScreenshotAnnotationTool;

// Something that looks like a captured chat window: a header, bubbles with text, a sidebar.
QImage capturedWindow()
{
    QImage image(900, 560, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient desktop(0, 0, 900, 560);
    desktop.setColorAt(0, QColor(70, 110, 160));
    desktop.setColorAt(1, QColor(150, 90, 140));
    painter.fillRect(image.rect(), desktop);
    const QRect window(60, 40, 780, 480);
    painter.fillRect(window, QColor(246, 246, 246));
    painter.fillRect(QRect(window.topLeft(), QSize(200, window.height())), QColor(232, 232, 232));
    painter.fillRect(QRect(window.left() + 200, window.top(), 580, 44), Qt::white);
    painter.setPen(QColor(30, 30, 30));
    painter.setFont(Typography::systemFont(15, QFont::DemiBold));
    painter.drawText(QRect(window.left() + 220, window.top(), 400, 44), Qt::AlignVCenter, QStringLiteral("周末出游小组"));
    painter.setFont(Typography::systemFont(13));
    const QStringList names = {QStringLiteral("周末出游小组"), QStringLiteral("林晓"), QStringLiteral("陈一鸣"),
                               QStringLiteral("设计评审")};
    for (int row = 0; row < names.size(); ++row)
        painter.drawText(QRect(window.left() + 16, window.top() + 20 + row * 52, 170, 40), Qt::AlignVCenter,
                         names[row]);
    const struct {
        bool outgoing;
        QString text;
    } bubbles[] = {
        {false, QStringLiteral("车票订好了，订单号 8841-2297-0035")},
        {true, QStringLiteral("收到！周六早上八点北站见")},
        {false, QStringLiteral("我的手机号 138 0013 8000，到了打给我")},
        {true, QStringLiteral("好的，记得带伞")},
    };
    int y = window.top() + 70;
    // The width is the text's advance plus 28, which leaves 14 on either side when centred.
    // Incoming boxes start at 280. Outgoing ones end near the right edge: with the window's right
    // at 839, a box of width 200 starts at 619. The tops are 110, 174, 238 and 302.
    for (const auto& bubble : bubbles) {
        const int width = painter.fontMetrics().horizontalAdvance(bubble.text) + 28;
        const QRect box(bubble.outgoing ? window.right() - 20 - width : window.left() + 220, y, width, 38);
        painter.setPen(Qt::NoPen);
        painter.setBrush(bubble.outgoing ? QColor(149, 236, 105) : Qt::white);
        painter.drawRoundedRect(box, 6, 6);
        painter.setPen(QColor(30, 30, 30));
        painter.drawText(box, Qt::AlignCenter, bubble.text);
        y += 64;
    }
    return image;
}

ScreenshotAnnotation drawn(ScreenshotAnnotationDocument& document, Tool tool, QPointF start, QPointF end,
                           QColor colour)
{
    // The colour is set on the document before the annotation is made, so that the new annotation
    // takes it. The result is not yet part of the document; callers can still fill in text, points
    // or size before adding it. The document keeps this colour afterwards.
    document.setColor(colour);
    ScreenshotAnnotation annotation = document.makeAnnotation(tool, start);
    annotation.end = end;
    return annotation;
}

} // namespace

void shootScreenshotAnnotationScreens(const TourShot& shoot)
{
    // The selected region is the chat window's message area, shown at one and a half times.
    ScreenshotAnnotationDocument document(capturedWindow(), QRectF(250, 80, 600, 400));
    QWidget host;
    QPalette dark = host.palette();
    dark.setColor(QPalette::Window, QColor(32, 33, 36));
    host.setPalette(dark);
    host.setAutoFillBackground(true);
    host.resize(960, 660);
    // The host owns the canvas and is declared after the document, so the canvas is destroyed
    // before the document it points to.
    auto* canvas = new ScreenshotAnnotationCanvas(&document, &host);
    canvas->setGeometry(30, 30, 900, 600);
    host.show();

    document.beginChange();
    // Frames the first incoming bubble, whose box starts at (280, 110). The corner (272, 104) lies
    // 22 and 24 inside the region, which comes to (33, 36) on the canvas at one and a half times.
    document.addAnnotation(drawn(document, Tool::rectangle, {272, 104}, {548, 148}, Qt::red));
    document.addAnnotation(drawn(document, Tool::ellipse, {560, 168}, {840, 222}, QColor(255, 149, 0)));
    document.addAnnotation(drawn(document, Tool::mosaic, {360, 112}, {540, 140}, Qt::red));
    document.addAnnotation(drawn(document, Tool::redact, {404, 246}, {532, 272}, Qt::black));
    document.addAnnotation(drawn(document, Tool::highlight, {560, 324}, {760, 324}, QColor(255, 214, 10)));
    document.addAnnotation(drawn(document, Tool::line, {290, 450}, {520, 450}, QColor(0, 122, 255)));
    ScreenshotAnnotation arrow = drawn(document, Tool::arrow, {330, 400}, {400, 290}, Qt::red);
    document.addAnnotation(arrow);
    ScreenshotAnnotation pen = drawn(document, Tool::pen, {600, 380}, {600, 380}, QColor(52, 199, 89));
    // The start and end of the stroke are the same point, and its shape comes from these points: x
    // runs from 608 to 792 in steps of 8, and y swings by up to 18 around 380. Dividing by 3.0
    // keeps the fraction, where integer division would give a stepped curve.
    for (int step = 1; step <= 24; ++step)
        pen.points.append(QPointF(600 + step * 8, 380 + 18 * std::sin(step / 3.0)));
    document.addAnnotation(pen);
    document.applyStrokeWidth(4);
    for (const QPointF& at : {QPointF(262, 96), QPointF(552, 160)}) {
        // The box reaches 20 to every side of the point, so (262, 96) gives a square from (242,
        // 76) to (282, 116). Each stamp is added before the next pass asks the document for a
        // number.
        ScreenshotAnnotation stamp = drawn(document, Tool::number, at - QPointF(20, 20), at + QPointF(20, 20), Qt::red);
        stamp.text = QString::number(document.nextNumber());
        stamp.fontSize = 20;
        document.addAnnotation(stamp);
    }
    ScreenshotAnnotation note = drawn(document, Tool::text, {620, 410}, {620, 410}, Qt::red);
    note.text = QStringLiteral("这里要打码\n别外传");
    // Text has no dragged size, so its end is derived from the measured size of the string, line
    // break included. The text must be set before measuring; the emoji below also sets its font
    // size first.
    const QSizeF size = ScreenshotAnnotationCanvas::textSize(note.text, note.fontSize);
    note.end = note.start + QPointF(size.width(), size.height());
    document.addAnnotation(note);
    ScreenshotAnnotation emoji = drawn(document, Tool::emoji, {770, 96}, {770, 96}, Qt::red);
    emoji.text = QStringLiteral("👍");
    emoji.fontSize = 48;
    const QSizeF emojiSize = ScreenshotAnnotationCanvas::textSize(emoji.text, emoji.fontSize);
    emoji.end = emoji.start + QPointF(emojiSize.width(), emojiSize.height());
    document.addAnnotation(emoji);
    document.commitChange();

    document.selectTool(Tool::move);
    // The id given by makeAnnotation still identifies the arrow after it was added, which is how
    // it is selected here.
    document.selectAnnotation(arrow.id);
    shoot(QStringLiteral("screenshot-annotation-01-every-kind"), &host);

    document.selectTool(Tool::text);
    // No existing annotation is passed, so the editor opens for a new text at this point.
    canvas->beginTextEditing(std::nullopt, {300, 180});
    if (QWidget* box = canvas->textEditor()) {
        // One key event carries the whole phrase as its text, with no key code, so the editor
        // receives it in a single step without an input method.
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("周六 8:00 北站"));
        QApplication::sendEvent(box, &typed);
    }
    shoot(QStringLiteral("screenshot-annotation-02-typing-text"), &host);
    canvas->cancelTextEditing();
}

} // namespace tessarin
