/*
 * Tests the square-cropping avatar editor from its arithmetic up to its dialog. The first cases
 * check pure functions: where the crop square lies in picture pixels, how it becomes a 512-pixel
 * PNG and how a picture is loaded. Next, mouse, key and wheel input is fed to the interaction
 * layer and read back from recording callbacks. The last group drives a shown editor whose loading
 * and saving are asynchronous, so those tests spin the event loop until a state is reached. A save
 * stays suspended until the test answers it, which lets the states before and after the answer be
 * checked separately.
 */
#include "Tessarin/Account/ProfileAvatarEditor.h"
#include "Tessarin/Account/ProfileAvatarImageIO.h"
#include "Tessarin/Design/ProfileCropInteraction.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/CropTestPictures.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace tessarin::test {
namespace {

// The format is fixed to PNG, so bytes in another image format fail here as well. A failed load
// still returns a null image, since ASSERT macros cannot be used in a function that returns a
// value; callers then fail on its size or pixels.
QImage decoded(const QByteArray& png)
{
    QImage image;
    EXPECT_TRUE(image.loadFromData(png, "PNG"));
    return image;
}

TEST(ProfileAvatarCropTest, TheWindowsSquareInPicturePixelsWithTheOffsetClamped)
{
    struct Case {
        const char* what;
        QSizeF picture;
        double zoom;
        QPointF offset;
        QRectF expected;
    };
    // The window is 480 wide and offsets are in window pixels. A 2000x1000 picture covers it at
    // scale 0.48, measuring 960x480, so it can shift (960 - 480) / 2 = 240 to either side and not
    // at all vertically. At zoom 2 the scale is 0.96: the crop side is 480 / 0.96 = 500, its
    // centre moves to 1000 - 200 / 0.96 = 791.67, and its left edge is 541.67. A positive offset
    // moves the picture right, and so the crop left.
    const Case cases[] = {
        {"centred", {2000, 1000}, 1, {0, 0}, {500, 0, 1000, 1000}},
        {"at the left limit", {2000, 1000}, 1, {240, 0}, {0, 0, 1000, 1000}},
        {"beyond the limits clamps", {2000, 1000}, 1, {900, -300}, {0, 0, 1000, 1000}},
        {"zoomed", {2000, 1000}, 2, {200, 0}, {541.67, 250, 500, 500}},
        {"a zoom below 1 counts as 1", {2000, 1000}, 0.5, {0, 0}, {500, 0, 1000, 1000}},
        {"a small picture is enlarged to cover", {10, 10}, 1, {30, 30}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases)
        expectRectNear(ProfileAvatarEditor::cropRect(c.picture, 480, c.zoom, c.offset), c.expected, c.what);
    // Covering needs the larger of 480 / 2000 and 480 / 1000; the smaller one would leave bands
    // above and below the picture.
    EXPECT_DOUBLE_EQ(ProfileAvatarEditor::fillScale({2000, 1000}, 480), 0.48);
    EXPECT_EQ(ProfileAvatarEditor::offsetLimits({800, 800}, 480, 1), QSizeF(0, 0));
}

TEST(ProfileAvatarImageIOTest, RendersTheFramedSquareAt512Pixels)
{
    // Red and blue meet at x = 1000, so a probe's colour tells which side of the picture it was
    // taken from.
    const QImage picture = redBlueHalves(2000, 1000);
    struct Probe {
        QPoint at;
        QColor color;
    };
    struct Case {
        const char* what;
        QRectF crop;
        std::vector<Probe> probes;
    };
    // Probes sit a few pixels off each border to keep clear of blended edge pixels. With the crop
    // starting at x = -500, the picture begins at output column 500 * 0.512 = 256, so 250 is
    // transparent and 262 is red. The crop starting at y = 500 runs out of picture at output row
    // 256 in the same way.
    const Case cases[] = {
        // The middle square scaled by 0.512: red left of the middle, blue right of it.
        {"middle square", {500, 0, 1000, 1000}, {{{10, 10}, Qt::red}, {{250, 500}, Qt::red}, {{262, 10}, Qt::blue}, {{501, 501}, Qt::blue}}},
        {"left square", {0, 0, 1000, 1000}, {{{5, 5}, Qt::red}, {{506, 506}, Qt::red}}},
        // Outside the picture stays transparent.
        {"reaching out left", {-500, 0, 1000, 1000}, {{{10, 256}, Qt::transparent}, {{250, 256}, Qt::transparent}, {{262, 256}, Qt::red}}},
        {"reaching out below", {1000, 500, 1000, 1000}, {{{256, 200}, Qt::blue}, {{256, 300}, Qt::transparent}}},
    };
    for (const Case& c : cases) {
        const QImage avatar = decoded(ProfileAvatarImageIO::renderAvatar(picture, c.crop));
        ASSERT_EQ(avatar.size(), QSize(512, 512)) << c.what;
        for (const Probe& probe : c.probes) {
            const QColor seen = avatar.pixelColor(probe.at);
            // A fully transparent pixel has no meaningful colour, so only its alpha is compared.
            if (probe.color.alpha() == 0)
                EXPECT_EQ(seen.alpha(), 0) << c.what << " at " << probe.at.x() << "," << probe.at.y();
            else
                EXPECT_EQ(seen.rgb(), probe.color.rgb()) << c.what << " at " << probe.at.x() << "," << probe.at.y();
        }
    }

    // A zero width and a negative height both count as empty and must raise the typed failure
    // instead of giving a blank avatar.
    for (const QRectF& empty : {QRectF(0, 0, 0, 100), QRectF(0, 0, 100, -1)}) {
        try {
            ProfileAvatarImageIO::renderAvatar(picture, empty);
            ADD_FAILURE() << "an empty crop rendered";
        } catch (const ProfileAvatarImageIO::Failure& failure) {
            EXPECT_EQ(failure.kind(), ProfileAvatarImageIO::Failure::Kind::encoding);
            EXPECT_EQ(failure.description(), QStringLiteral("头像保存失败，请重试"));
        }
    }
}

TEST(ProfileAvatarImageIOTest, LoadsUprightAndBoundedOrRefuses)
{
    TempFolder folder;
    const QString large = folder.path() + QStringLiteral("/large.png");
    // Twice as wide as high and over the limit: the long side is brought down to 4096 and the
    // short one follows to 2048, keeping the proportions.
    ASSERT_TRUE(redBlueHalves(6000, 3000).save(large));
    const QImage loaded = runTask(ProfileAvatarImageIO::loadImage(QUrl::fromLocalFile(large)));
    EXPECT_EQ(loaded.size(), QSize(4096, 2048));

    // The name ends in .png but the content is text, so a check of the extension alone would let
    // it through.
    const QString text = folder.path() + QStringLiteral("/note.png");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    // Closing flushes the buffered bytes; without it the loader could find an empty file.
    file.close();
    // Unreadable content, an absent file and a URL that is not local must all end in the same
    // message.
    for (const QUrl& url : {QUrl::fromLocalFile(text), QUrl::fromLocalFile(folder.path() + QStringLiteral("/none.png")),
                            QUrl(QStringLiteral("https://example.com/a.png"))}) {
        try {
            runTask(ProfileAvatarImageIO::loadImage(url));
            ADD_FAILURE() << url.toString().toStdString();
        } catch (const ProfileAvatarImageIO::Failure& failure) {
            EXPECT_EQ(failure.description(), QStringLiteral("无法读取这张图片，请选择其他图片"));
        }
    }
}

struct Recorded {
    QList<QSizeF> pans;
    QList<double> zooms;
};

// Parent of the interaction layer that records the keys the layer leaves unhandled, because Qt
// passes an ignored key event on to the parent widget.
class CropHost : public QWidget {
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        keys.append(event->key());
        // Accepting ends the propagation here.
        event->accept();
    }
};

TEST(ProfileCropInteractionTest, TurnsInputIntoPansAndZoomsAndSwallowsItWhenDisabled)
{
    struct Factor {
        double got;
        double expected;
    };
    // A pinch gives 1 plus its value with a floor of 0.01, so -1 and -3 cannot produce a zero or
    // negative zoom. The wheel shrinks for positive deltas; the flag selects a much finer step,
    // with 10 units giving 0.905 where a single coarse unit already gives 0.923.
    for (const Factor& f : {Factor{ProfileCropInteraction::pinchFactor(-1), 0.01},
                            Factor{ProfileCropInteraction::pinchFactor(-3), 0.01},
                            Factor{ProfileCropInteraction::pinchFactor(0), 1},
                            Factor{ProfileCropInteraction::pinchFactor(0.25), 1.25},
                            Factor{ProfileCropInteraction::wheelFactor(0, false), 1},
                            Factor{ProfileCropInteraction::wheelFactor(1, false), 0.923},
                            Factor{ProfileCropInteraction::wheelFactor(10, true), 0.905}})
        EXPECT_NEAR(f.got, f.expected, 0.001);

    CropHost host;
    host.resize(200, 200);
    // The host owns the layer as its Qt child, so it is not deleted here.
    auto* layer = new ProfileCropInteraction(&host);
    layer->setGeometry(host.rect());
    Recorded recorded;
    layer->onPan = [&](QSizeF delta) { recorded.pans.append(delta); };
    layer->onZoom = [&](double factor) { recorded.zooms.append(factor); };
    host.show();

    QTest::mousePress(layer, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(layer, QPoint(60, 45));
    QTest::mouseMove(layer, QPoint(61, 55));
    QTest::mouseRelease(layer, Qt::LeftButton, {}, QPoint(61, 55));
    // Each move reports the distance from the previous point, not from the press: (61, 55) - (60,
    // 45) = (1, 10). The release forgets that point, so the next drag starts afresh.
    EXPECT_EQ(recorded.pans, (QList<QSizeF>{{10, -5}, {1, 10}}));
    EXPECT_FALSE(layer->previousPoint());

    recorded = {};
    // Left still pans by 10 with modifiers held. QTest sends the presses of Shift and Control as
    // key events of their own, which is why the host sees them below.
    QTest::keyClick(layer, Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keyClick(layer, Qt::Key_Down);
    QTest::keyClick(layer, '+');
    QTest::keyClick(layer, '=');
    QTest::keyClick(layer, '-');
    QTest::keyClick(layer, Qt::Key_Escape);
    QTest::keyClick(layer, 'a');
    EXPECT_EQ(recorded.pans, (QList<QSizeF>{{-10, 0}, {0, 10}}));
    // Stops the test before the indexing below could run past the end of the list.
    ASSERT_EQ(recorded.zooms.size(), 3);
    EXPECT_DOUBLE_EQ(recorded.zooms[0], 1.1);
    EXPECT_DOUBLE_EQ(recorded.zooms[1], 1.1);
    // Minus divides by 1.1, so one plus and one minus cancel out.
    EXPECT_NEAR(recorded.zooms[2], 0.9090909, 1e-6);
    // The held modifiers, Escape and the letter go on to the window.
    EXPECT_EQ(host.keys, (QList<int>{Qt::Key_Shift, Qt::Key_Control, Qt::Key_Escape, Qt::Key_A}));

    // An angle delta of 120 is one notch of an ordinary wheel and must match wheelFactor(1,
    // false).
    QWheelEvent notch(QPointF(50, 50), layer->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(layer, &notch);
    ASSERT_EQ(recorded.zooms.size(), 4);
    EXPECT_NEAR(recorded.zooms[3], 0.923, 0.001);

    // Disabled: nothing reaches the host or the callbacks, and the layer takes no focus.
    recorded = {};
    layer->setInteractionEnabled(false);
    EXPECT_EQ(layer->focusPolicy(), Qt::NoFocus);
    QTest::mousePress(layer, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(layer, QPoint(90, 90));
    // A drag begun while disabled pans nothing even once enabled again.
    layer->setInteractionEnabled(true);
    QTest::mouseMove(layer, QPoint(100, 100));
    QTest::mouseRelease(layer, Qt::LeftButton, {}, QPoint(100, 100));
    layer->setInteractionEnabled(false);
    QCoreApplication::sendEvent(layer, &notch);
    // Keys are sent straight to the layer, as a widget without focus would not get them from the
    // keyboard.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(layer, &escape);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(layer, &left);
    EXPECT_TRUE(recorded.pans.isEmpty());
    EXPECT_TRUE(recorded.zooms.isEmpty());
    // Still the four keys from before: while disabled, the layer keeps even Escape, which it
    // passes on when enabled.
    EXPECT_EQ(host.keys.size(), 4);
}

// A save action whose answer the test gives later.
struct HeldSave {
    QList<QByteArray> received;
    // Replaced by each save, so answer() reaches the latest one only; null until the first save
    // arrives.
    std::shared_ptr<QPromise<bool>> promise;

    ProfileAvatarEditor::SaveAction action()
    {
        // The closure points at this object, which must therefore outlive any save that may still
        // start. Past the co_await the body uses only locals, because the closure may have been
        // destroyed while it was suspended.
        return [this](QByteArray png) -> QCoro::Task<bool> {
            received.append(png);
            promise = std::make_shared<QPromise<bool>>();
            promise->start();
            QFuture<bool> future = promise->future();
            const bool taken = co_await future;
            co_return taken;
        };
    }
    // Call it once per received save. The save resumes through the event loop, so wait or process
    // events before checking its effect.
    void answer(bool taken)
    {
        promise->addResult(taken);
        promise->finish();
    }
};

class ProfileAvatarEditorTest : public ::testing::Test {
protected:
    QUrl picture(const QString& name, const QImage& image)
    {
        const QString path = folder.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path));
        return QUrl::fromLocalFile(path);
    }
    // An editor shown with its picture loaded.
    std::unique_ptr<ProfileAvatarEditor> open(const QUrl& url, ProfileAvatarEditor::SaveAction onSave = {})
    {
        auto editor = std::make_unique<ProfileAvatarEditor>(url, std::move(onSave));
        editor->show();
        // Loading ends in either an image or an error, and waiting for both keeps a failed load
        // from running into the timeout. Callers check which one they got.
        EXPECT_TRUE(waitUntil([&] { return editor->image() || editor->error(); }));
        return editor;
    }
    TempFolder folder;
};

TEST_F(ProfileAvatarEditorTest, PanAndZoomStayWithinThePicture)
{
    auto editor = open(picture(QStringLiteral("wide.png"), redBlueHalves(2000, 1000)));
    ASSERT_TRUE(editor->image());
    EXPECT_EQ(editor->size(), QSize(480, 640));
    ASSERT_DOUBLE_EQ(editor->cropSide(), 480);
    EXPECT_TRUE(editor->confirmButton()->isEnabled());

    struct Step {
        const char* what;
        std::function<void()> act;
        double zoom;
        QPointF offset;
    };
    ProfileAvatarEditor* e = editor.get();
    // The steps run in order on one editor, each starting from the state the last one left.
    // Zooming to 4 scales 230 to 920, within the limit of (3840 - 480) / 2 = 1680; vertically the
    // limit is (1920 - 480) / 2 = 720. Back at zoom 1, 920 / 4 gives 230, while 180 is clamped to
    // 0. A window of 400 gives 230 * 400 / 480 = 191.67, and the plus key makes that 210.83.
    const Step steps[] = {
        {"drag right to the limit", [e] { e->pan({1000, 30}); }, 1, {240, 0}},
        {"arrow key", [e] { QTest::keyClick(e->interaction(), Qt::Key_Left); }, 1, {230, 0}},
        {"zoom past the top", [e] { e->setZoom(10); }, 4, {920, 0}},
        {"pan down at zoom 4", [e] { e->pan({0, 1000}); }, 4, {920, 720}},
        {"back to 1 divides and clamps", [e] { e->setZoom(1); }, 1, {230, 0}},
        {"below 1 stays 1", [e] { e->setZoom(0.5); }, 1, {230, 0}},
        {"a smaller window scales the offset", [e] { e->updateCropSide(400); }, 1, {191.67, 0}},
        {"plus key zooms", [e] { QTest::keyClick(e->interaction(), '+'); }, 1.1, {210.83, 0}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_NEAR(editor->zoom(), step.zoom, 1e-9) << step.what;
        EXPECT_NEAR(editor->offset().x(), step.offset.x(), 0.01) << step.what;
        EXPECT_NEAR(editor->offset().y(), step.offset.y(), 0.01) << step.what;
    }

    // The sliders speak the same state; the vertical one is off while the picture has no room.
    editor->setZoom(1);
    ASSERT_EQ(editor->sliders().size(), 3);
    EXPECT_EQ(editor->sliders()[0]->accessibleName(), QStringLiteral("头像缩放"));
    // The zoom slider counts in percent.
    EXPECT_EQ(editor->sliders()[0]->value(), 100);
    EXPECT_TRUE(editor->sliders()[1]->isEnabled());
    EXPECT_FALSE(editor->sliders()[2]->isEnabled());
    EXPECT_EQ(editor->sliders()[2]->minimum(), -100);
    // The offset sliders count in hundredths, so -5000 means -50, well inside the limit of 200
    // that applies at a window of 400.
    editor->sliders()[1]->setValue(-5000);
    EXPECT_NEAR(editor->offset().x(), -50, 0.01);
}

TEST_F(ProfileAvatarEditorTest, ASquarePictureDoesNotMoveAtZoomOne)
{
    auto editor = open(picture(QStringLiteral("square.png"), redBlueHalves(800, 800)));
    ASSERT_TRUE(editor->image());
    // At zoom 1 a square picture fills the window exactly and both limits are 0, so the drag and
    // the key must leave no offset.
    editor->pan({50, 50});
    QTest::keyClick(editor->interaction(), Qt::Key_Right);
    EXPECT_EQ(editor->offset(), QPointF(0, 0));
    // With no room to move, the position sliders keep a range of -100 to 100 instead of collapsing
    // to 0 to 0, and are disabled.
    for (int i : {1, 2}) {
        EXPECT_FALSE(editor->sliders()[i]->isEnabled()) << i;
        EXPECT_EQ(editor->sliders()[i]->minimum(), -100) << i;
        EXPECT_EQ(editor->sliders()[i]->maximum(), 100) << i;
    }
}

TEST_F(ProfileAvatarEditorTest, AnUnreadableFileShowsTheLoadersMessageAndOnlyCancelWorks)
{
    QFile file(folder.path() + QStringLiteral("/broken.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no picture here");
    file.close();
    auto editor = open(QUrl::fromLocalFile(file.fileName()));
    EXPECT_FALSE(editor->image());
    EXPECT_EQ(editor->errorLabel()->text(), QStringLiteral("无法读取这张图片，请选择其他图片"));
    EXPECT_FALSE(editor->confirmButton()->isEnabled());
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(ProfileAvatarEditorTest, SavingRendersTheFramingKeepsTheEditorOpenOnRefusalAndIsModal)
{
    // Declared before the editor so that it is destroyed after it; the save action holds a pointer
    // to it.
    HeldSave held;
    auto editor = open(picture(QStringLiteral("wide.png"), redBlueHalves(2000, 1000)), held.action());
    // A reference, so saves that arrive later show up in it.
    const QList<QByteArray>& received = held.received;
    ASSERT_TRUE(editor->image());
    editor->pan({240, 0}); // the left square: all red

    QTest::mouseClick(editor->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
    EXPECT_TRUE(editor->saving());
    // While saving nothing closes the editor and nothing starts a second save.
    EXPECT_FALSE(editor->confirmButton()->isEnabled());
    EXPECT_FALSE(editor->cancelButton()->isEnabled());
    QTest::keyClick(editor.get(), Qt::Key_Escape);
    editor->close();
    // Called directly, past the disabled button. A second save started here would put a red
    // picture into received[1], where blue is expected later.
    editor->save();
    EXPECT_TRUE(editor->isVisible());
    const QImage first = decoded(received[0]);
    ASSERT_EQ(first.size(), QSize(512, 512));
    EXPECT_EQ(first.pixelColor(500, 500).rgb(), QColor(Qt::red).rgb());

    held.answer(false);
    ASSERT_TRUE(waitUntil([&] { return !editor->saving(); }));
    EXPECT_EQ(editor->errorLabel()->text(), QStringLiteral("头像保存失败，请重试"));
    EXPECT_TRUE(editor->isVisible());

    // A new save renders the current framing again and clears the message.
    editor->pan({-480, 0}); // the right square: all blue
    // The offset went from 240 to -240, the other limit, so the crop now covers x from 1000 to
    // 2000.
    QTest::mouseClick(editor->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_FALSE(editor->error());
    EXPECT_EQ(decoded(received[1]).pixelColor(10, 10).rgb(), QColor(Qt::blue).rgb());
    held.answer(true);
    ASSERT_TRUE(waitUntil([&] { return !editor->isVisible(); }));
    EXPECT_EQ(editor->result(), QDialog::Accepted);
}

TEST_F(ProfileAvatarEditorTest, AnEditorGoneDuringTheSaveTakesNoLateAnswer)
{
    HeldSave held;
    auto editor = open(picture(QStringLiteral("wide.png"), redBlueHalves(2000, 1000)), held.action());
    editor->save();
    ASSERT_TRUE(waitUntil([&] { return held.received.size() == 1; }));
    // Destroys the editor while its save is suspended at the co_await.
    editor.reset();
    held.answer(true);
    // There is no state left to wait for, so the loop is run twice to let the resumed save and
    // whatever it posts take their course. Reaching the end without a crash is the result.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    SUCCEED();
}

} // namespace
} // namespace tessarin::test
