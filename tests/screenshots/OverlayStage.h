#pragma once

#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Screenshots/Capture/CaptureDisplaySnapshot.h"
#include "Tessarin/Screenshots/Capture/CaptureWindowCandidate.h"

#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

namespace tessarin::testing {

// A frozen display of 400 x 300 points at twice as many pixels, at the global origin: view
// point (x, y) is global (x, 300 - y) and pixel (2x, 2y). Left half blue, right half orange,
// so a crop can be told by its colours.
inline CaptureDisplaySnapshot overlaySnapshot(QRectF frame = QRectF(0, 0, 400, 300), double scale = 2)
{
    QImage picture(int(frame.width() * scale), int(frame.height() * scale), QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 90, 200));
    QPainter painter(&picture);
    painter.fillRect(QRect(picture.width() / 2, 0, picture.width() / 2, picture.height()), QColor(240, 140, 30));
    painter.end();
    return {7, frame, picture};
}

// One window at view (50, 50, 200, 150) on that display.
inline CaptureWindowCandidate overlayWindow()
{
    return {11, QRectF(50, 100, 200, 150), 4242, QStringLiteral("记事本")};
}

// Mouse input through a window, so that it reaches the child under the pointer as on screen.
// The toolkit drops a move to where the pointer already is, and the pointer stays where an
// earlier test left it: every move steps aside first.
inline void pointerMove(QWindow* window, QPointF at)
{
    QTest::mouseMove(window, at.toPoint() + QPoint(1, 1));
    QTest::mouseMove(window, at.toPoint());
}

inline void pointerDrag(QWindow* window, QPointF from, QPointF to)
{
    QTest::mousePress(window, Qt::LeftButton, {}, from.toPoint());
    pointerMove(window, (from + to) / 2);
    pointerMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to.toPoint());
}

struct EmojiListsStage {
    QTemporaryDir folder;
    QSettings settings{folder.filePath(QStringLiteral("emoji.ini")), QSettings::IniFormat};
    EmojiListStore emojiLists{&settings};
};

} // namespace tessarin::testing
