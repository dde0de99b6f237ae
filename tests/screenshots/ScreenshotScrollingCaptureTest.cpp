/*
 * Runs the scrolling capture against a scripted desktop in place of the real one. The fixture
 * hands the capture a function that returns the script's next picture or throws its next error,
 * and a gate can hold one chosen capture so that a test can look at the state in between. From
 * there the tests follow the phases sampling, paused, finishing and cancelling through the panel's
 * labels and buttons, up to the completion callback that delivers a picture or nothing. The last
 * test covers the placing of the control panel alone, with plain rectangles.
 */
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Screenshots/Capture/CaptureSnapshotService.h"
#include "Tessarin/Screenshots/Scrolling/ScreenshotScrollingCapture.h"
#include "Tessarin/Screenshots/Scrolling/ScrollingCaptureHUD.h"
#include "Tessarin/Screenshots/Scrolling/ScrollingCaptureOutline.h"
#include "Tessarin/Screenshots/Scrolling/ScrollingCaptureSessions.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "tests/screenshots/ScrollPage.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <variant>

using namespace tessarin;
using tessarin::test::samePixels;
using tessarin::test::scrollFrame;
using tessarin::test::scrollPage;

namespace {

using Phase = ScreenshotScrollingCapture::Phase;

// Opens once; a capture held at it goes on then, or ends when it is stopped.
class CaptureGate : public QObject {
    Q_OBJECT
public:
    // Stays true once set, so a capture that arrives after `open()` passes without waiting; the
    // signal alone would already be gone by then.
    bool isOpen = false;
    void open()
    {
        isOpen = true;
        emit opened();
    }

signals:
    void opened();
};

// The frames the desktop shows, one per capture, in order: a picture or an error. The capture
// numbered `holdAt` (from 0) waits at the gate; once the script has run out, captures wait until
// they are stopped.
struct FrameScript {
    QList<std::variant<QImage, std::exception_ptr>> frames;
    // Captures are numbered from 0, so -1 holds none.
    int holdAt = -1;
    CaptureGate gate;
    int calls = 0;
    // True only while a capture is suspended at the gate. Tests wait for it before they look at
    // the state, since nothing moves until the gate opens or the capture is stopped.
    bool holding = false;
    // One entry for each call, in the order of the calls.
    QList<QSet<quint32>> excluded;
};

// The parameters are taken by value, so the coroutine keeps its own share of the script across
// suspensions, even when a test has meanwhile put a new script into the fixture.
QCoro::Task<QImage> scriptedFrame(std::shared_ptr<FrameScript> script, QSet<quint32> excluded, std::stop_token stop)
{
    // Goes through the event loop once, so a capture never finishes inside the call that started
    // it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The number is taken here and the set is recorded right after, with no suspension between
    // them: whoever sees the count raised finds the entry too.
    const int index = script->calls++;
    script->excluded.append(excluded);
    if ((index == script->holdAt && !script->gate.isOpen) || index >= script->frames.size()) {
        script->holding = true;
        QTimer stopped;
        // A stop only starts a timer, so the coroutine resumes from the event loop and not inside
        // the code that requested the stop. The callback is declared after the timer and so
        // destroyed before it; it can't reach a timer that is gone.
        const std::stop_callback onStop(stop, [&] { stopped.start(0); });
        QObject::connect(&stopped, &QTimer::timeout, &script->gate, &CaptureGate::opened);
        // Resumes on the signal, whether `open()` or a stop sent it; the checks below tell the two
        // apart.
        co_await qCoro(&script->gate, &CaptureGate::opened);
        script->holding = false;
    }
    if (stop.stop_requested())
        throw OperationCancelled();
    // Past the end of the script there is no picture to give, so a capture released there ends as
    // cancelled even without a stop.
    if (index >= script->frames.size())
        throw OperationCancelled();
    const auto& frame = script->frames[index];
    if (std::holds_alternative<std::exception_ptr>(frame))
        std::rethrow_exception(std::get<std::exception_ptr>(frame));
    const QImage picture = std::get<QImage>(frame);
    co_return picture;
}

class ScrollingCaptureFixture : public ::testing::Test {
protected:
    static constexpr int width = 200;
    static constexpr int height = 160;
    const QImage page = scrollPage(width, 2000, 81);
    std::shared_ptr<FrameScript> script = std::make_shared<FrameScript>();
    ScrollingCaptureSessions sessions;
    // The outer optional tells whether the callback has run, the inner one whether there is a
    // picture: a cancelled capture leaves a value that holds nothing.
    std::optional<std::optional<QImage>> completed;
    // Watches without owning: it turns null when the capture is deleted, which the first test uses
    // as proof that it is gone.
    QPointer<ScreenshotScrollingCapture> capture;

    QImage frame(int top) const { return scrollFrame(page, top, width, height); }
    void addFrames(std::initializer_list<int> tops)
    {
        for (int top : tops)
            script->frames.append(frame(top));
    }
    void addError(std::exception_ptr error) { script->frames.append(error); }

    void begin(bool leavesWindowsOut = false)
    {
        ScreenshotScrollingCapture::Environment environment;
        // Copies the shared pointer and does not read the member, so a capture stays with the
        // script it began with. The region is ignored; the script alone decides what is seen.
        environment.captureFrame = [script = script](QRectF, QSet<quint32> excluded, std::stop_token stop) {
            return scriptedFrame(script, std::move(excluded), stop);
        };
        environment.capturesLeaveWindowsOut = leavesWindowsOut;
        environment.frameInterval = std::chrono::milliseconds(1);
        capture = new ScreenshotScrollingCapture(QRectF(100, 200, width, height), environment,
                                                 [this](std::optional<QImage> image) { completed = std::move(image); });
        sessions.insert(capture);
        // Made before the start, because the first frame must already leave the panel's window
        // out.
        capture->makeHUD();
        capture->start();
    }
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }
    QString status() const { return capture->statusLabel()->text(); }
    QColor statusColour() const { return capture->statusLabel()->palette().color(QPalette::WindowText); }
};

TEST_F(ScrollingCaptureFixture, FinishKeepsTheFrameOnItsWayAndTakesOneMore)
{
    // Capture 0 is the first frame, 1 shows no change and 2 adds 40 rows, which gives 2 parts and
    // 40 + 160 = 200 rows. Capture 3, at 80, is held when finish is called; it still counts, and
    // one more is taken, at 120.
    addFrames({0, 0, 40, 80, 120});
    script->holdAt = 3;
    begin();
    ASSERT_TRUE(waitFor([&] { return script->holding; }));
    EXPECT_EQ(capture->phase(), Phase::sampling);
    EXPECT_EQ(status(), QStringLiteral("已接上新的内容，可继续向下滚动。"));
    EXPECT_EQ(capture->sizeLabel()->text(), QStringLiteral("已拼接 2 段 · 200 × 200"));
    EXPECT_TRUE(capture->finishButton()->isEnabled());
    EXPECT_EQ(capture->finishButton()->text(), QStringLiteral("完成"));
    EXPECT_TRUE(capture->resumeButton()->isHidden());

    capture->finish();
    EXPECT_EQ(capture->phase(), Phase::finishing);
    EXPECT_EQ(status(), QStringLiteral("正在整理长截图，请稍候…"));
    EXPECT_FALSE(capture->finishButton()->isEnabled());
    script->gate.open();
    ASSERT_TRUE(waitFor([&] { return completed.has_value(); }));
    ASSERT_TRUE(completed->has_value());
    EXPECT_TRUE(samePixels(**completed, page.copy(0, 0, width, 120 + height)));
    // The held capture and a single one after it, five in all; finishing does not go on sampling.
    EXPECT_EQ(script->calls, 5);
    // Ended: no longer kept, so it goes.
    EXPECT_TRUE(sessions.activeSessions().isEmpty());
    // Carries out a pending deferred deletion now, so the pointer is null by the next line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(capture);
}

TEST_F(ScrollingCaptureFixture, TheThirdRejectionInARowPausesAndFinishingThenComposesAtOnce)
{
    // The frames at 1500, 1600 and 1700 have nothing in common with the first, but lie close
    // enough to match each other. They are all refused only because a refused frame never becomes
    // the reference. Holding capture 3 stops the run after two refusals, just before the third.
    addFrames({0, 1500, 1600, 1700, 40, 1500, 1600, 1700});
    script->holdAt = 3;
    begin();
    ASSERT_TRUE(waitFor([&] { return script->holding; }));
    // Two refusals only show their reason; sampling goes on.
    EXPECT_EQ(capture->phase(), Phase::sampling);
    EXPECT_EQ(capture->failedMatches(), 2);
    EXPECT_EQ(status(), ScreenshotScrollStitcher::noOverlapText());
    EXPECT_NE(statusColour(), DesignTokens::systemOrange().in(capture->statusLabel()));
    script->gate.open();
    ASSERT_TRUE(waitFor([&] { return capture->phase() == Phase::paused; }));
    EXPECT_EQ(status(), QStringLiteral("已暂停：") + ScreenshotScrollStitcher::noOverlapText());
    EXPECT_EQ(statusColour(), DesignTokens::systemOrange().in(capture->statusLabel()));
    EXPECT_FALSE(capture->resumeButton()->isHidden());
    EXPECT_TRUE(capture->resumeButton()->isEnabled());
    EXPECT_EQ(capture->finishButton()->text(), QStringLiteral("保留已捕获部分"));
    EXPECT_TRUE(capture->finishButton()->isEnabled());

    // Resuming matches against the last accepted frame again.
    capture->resumeButton()->click();
    // Waited for before the phase, which was paused already before the click and so proves little
    // by itself. Later refusals leave the label as it is, so the wait can't miss it.
    ASSERT_TRUE(waitFor([&] { return capture->sizeLabel()->text() == QStringLiteral("已拼接 2 段 · 200 × 200"); }));
    ASSERT_TRUE(waitFor([&] { return capture->phase() == Phase::paused; }));
    // Four captures up to the first pause and four after it: one match, then again a full three
    // refusals until the next pause.
    EXPECT_EQ(script->calls, 8);
    // Paused: no last frame, the stitched part is composed at once.
    capture->finishButton()->click();
    ASSERT_TRUE(waitFor([&] { return completed.has_value(); }));
    ASSERT_TRUE(completed->has_value());
    EXPECT_TRUE(samePixels(**completed, page.copy(0, 0, width, 40 + height)));
    // Still 8: finishing from a pause asks for no further frame.
    EXPECT_EQ(script->calls, 8);
}

TEST_F(ScrollingCaptureFixture, ErrorsPauseWithTheirTextAndCanBeResumed)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString text;
    };
    const CaptureSnapshotService::CaptureError outside(CaptureSnapshotService::CaptureError::Kind::windowExclusionUnsupported);
    // A capture error is shown with its own description, a stitching error with a general
    // sentence.
    const std::vector<Case> cases{
        {"a capture error", std::make_exception_ptr(outside), outside.description()},
        {"an unreadable frame",
         std::make_exception_ptr(ScreenshotScrollStitcher::StitchError(ScreenshotScrollStitcher::StitchError::Kind::unreadableImage)),
         QStringLiteral("暂时无法采集画面，可以重试、保留已捕获部分或取消。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new script starts counting at 0 again, and clearing `completed` keeps the result of
        // the previous case from ending the wait early.
        script = std::make_shared<FrameScript>();
        completed.reset();
        addFrames({0});
        addError(c.error);
        addFrames({40});
        begin();
        ASSERT_TRUE(waitFor([&] { return capture->phase() == Phase::paused; }));
        EXPECT_EQ(status(), QStringLiteral("已暂停：") + c.text);
        EXPECT_EQ(capture->sizeLabel()->text(), QStringLiteral("已拼接 1 段 · 200 × 160"));
        EXPECT_FALSE(capture->isLimitReached());
        capture->start();
        // The frame taken before the error is still the reference: the one at 40 joins it for 200
        // rows.
        ASSERT_TRUE(waitFor([&] { return capture->sizeLabel()->text() == QStringLiteral("已拼接 2 段 · 200 × 200"); }));
        // The script has run out by now, so a further capture only waits, and the stop has to
        // release it.
        capture->cancel();
        ASSERT_TRUE(waitFor([&] { return completed.has_value(); }));
        EXPECT_FALSE(completed->has_value());
    }
}

TEST_F(ScrollingCaptureFixture, CancelWhileACaptureRunsEndsWithNothing)
{
    addFrames({0, 40});
    script->holdAt = 1;
    begin();
    ASSERT_TRUE(waitFor([&] { return script->holding; }));
    capture->cancelButton()->click();
    EXPECT_EQ(capture->phase(), Phase::cancelling);
    // The panels go at once, while the capture is still held and the callback has not run.
    EXPECT_TRUE(capture->hud()->isHidden());
    EXPECT_FALSE(capture->outline());
    // Cancelling again, or finishing now, changes nothing.
    capture->cancel();
    capture->finish();
    EXPECT_EQ(capture->phase(), Phase::cancelling);
    ASSERT_TRUE(waitFor([&] { return completed.has_value(); }));
    EXPECT_FALSE(completed->has_value());
    EXPECT_TRUE(sessions.activeSessions().isEmpty());
    // No new capture is started once cancelling has begun.
    EXPECT_EQ(script->calls, 2);
}

TEST_F(ScrollingCaptureFixture, AFirstFrameBeyondTheLimitsLeavesOnlyCancel)
{
    // One row over the limit of 20000, so the stitcher keeps nothing: there is no part to finish
    // with and no use in going on.
    script->frames.append(QImage(24, 20001, QImage::Format_RGB32));
    begin();
    ASSERT_TRUE(waitFor([&] { return capture->phase() == Phase::paused; }));
    EXPECT_EQ(status(), QStringLiteral("已暂停：已达到长截图大小或段数上限。"));
    EXPECT_TRUE(capture->isLimitReached());
    EXPECT_FALSE(capture->resumeButton()->isHidden());
    EXPECT_FALSE(capture->resumeButton()->isEnabled());
    EXPECT_FALSE(capture->finishButton()->isEnabled());
    EXPECT_TRUE(capture->cancelButton()->isEnabled());
    // The method is held to the same rule as the disabled button: at the limit it leaves the phase
    // paused.
    capture->start();
    EXPECT_EQ(capture->phase(), Phase::paused);
}

TEST_F(ScrollingCaptureFixture, ItsOwnPanelsAreLeftOutOfEveryFrame)
{
    for (const bool leavesOut : {false, true}) {
        SCOPED_TRACE(leavesOut);
        script = std::make_shared<FrameScript>();
        addFrames({0});
        begin(leavesOut);
        ASSERT_TRUE(waitFor([&] { return script->calls >= 1; }));
        ASSERT_FALSE(script->excluded.isEmpty());
        const QSet<quint32> excluded = script->excluded.first();
        EXPECT_TRUE(excluded.contains(quint32(capture->hud()->winId())));
        ASSERT_TRUE(capture->outline());
        // The panel's window is named in both cases, the outline's only when captures can leave
        // windows out.
        EXPECT_EQ(excluded.contains(quint32(capture->outline()->winId())), leavesOut);
        // The outline lies around the region, not over it.
        const QRect ring = capture->outline()->geometry();
        const QRect inner = ring.adjusted(ScrollingCaptureOutline::outset, ScrollingCaptureOutline::outset,
                                          -ScrollingCaptureOutline::outset, -ScrollingCaptureOutline::outset);
        EXPECT_EQ(inner.size(), QSize(width, height));
        EXPECT_TRUE(capture->outline()->mask().intersected(inner).isEmpty());
        capture->cancel();
        // The old capture must have ended before the next round replaces the script and the
        // pointer.
        ASSERT_TRUE(waitFor([&] { return sessions.activeSessions().isEmpty(); }));
    }
}

// In these coordinates y grows upward, so above the region means a larger y: a region from 200 to
// 500 puts the panel at 500 + 10 = 510. The expected origins are written out with a panel of 370 ×
// 184, a gap of 10 beside the region and 12 in the corner; a change of `panelSize` has to be
// carried into them.
TEST(ScreenshotScrollingCapture, TheControlPanelGoesWhereItFitsBesideTheRegion)
{
    const QSizeF panel = ScrollingCaptureHUD::panelSize;
    const QRectF screen(0, 0, 1440, 900);
    const QRectF visible(0, 0, 1440, 875);
    const QRectF second(1440, 0, 1920, 1080);
    // Each pair holds a screen's full frame and its usable part; the first screen loses 25 rows at
    // the top, and the panel stays below 875 there.
    const QList<std::pair<QRectF, QRectF>> screens{{screen, visible}, {second, second}};
    struct Case {
        const char* name;
        QRectF region;
        QPointF origin;
    };
    // In the last case 40 columns of the region lie on the first screen and 760 on the second.
    // Above the region the panel would start at x 1400, left of the second screen's edge at 1440,
    // so it goes to the right instead: 1400 + 800 + 10 = 2210.
    const std::vector<Case> cases{
        {"above, when there is room", {100, 200, 500, 300}, {100, 510}},
        {"below, for a region at the top", {100, 500, 500, 375}, {100, 500 - 184 - 10}},
        {"to the right of a full-height region", {100, 0, 500, 875}, {610, 875 - 184}},
        {"to the left when the right is full", {900, 0, 540, 875}, {900 - 370 - 10, 875 - 184}},
        {"in the corner when nothing fits", {0, 0, 1440, 875}, {1440 - 370 - 12, 875 - 184 - 12}},
        {"on the screen that holds most of the region", {1400, 100, 800, 300}, {2210, 400 - 184}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenshotScrollingCapture::hudFrame(c.region, screens), QRectF(c.origin, panel));
    }
    // Without any screen an area of 1000 × 800 at the origin is assumed. The region covers all of
    // it, so the panel lands in the corner, at 618 and 604.
    EXPECT_EQ(ScreenshotScrollingCapture::hudFrame({0, 0, 2000, 2000}, {}),
              QRectF(QPointF(1000 - 370 - 12, 800 - 184 - 12), panel));
}

} // namespace

#include "ScreenshotScrollingCaptureTest.moc"
