#pragma once

#include "Tessarin/Platform/ScreenCapture/ScreenCaptureSource.h"
#include "TessarinCore/Connection/OperationCancelled.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace tessarin::test {

// A desktop made of plain values: screens, a window list and a picture per display.
class FakeScreenCaptureSource : public ScreenCaptureSource {
public:
    QList<Screen> screenList;
    // What the screen list reads once a display capture has begun (a display unplugged).
    std::optional<QList<Screen>> screensDuringCapture;
    std::optional<QList<Window>> windowList = QList<Window>{};
    std::optional<Refused::Reason> refusal;
    // Replaces the content built from the screen list.
    std::optional<Content> contentOverride;
    bool access = true;
    int accessRequests = 0;
    bool excludes = true;
    // Pictures by display; a display without one gets a grey picture of the asked size.
    QHash<quint32, QImage> pictures;
    // Captures of these displays wait until they are stopped; `onHeld` runs as each starts waiting.
    QSet<quint32> heldDisplays;
    std::function<void()> onHeld;

    int contentReads = 0;
    int capturesStarted = 0;
    int capturesRunning = 0;
    QList<QList<quint32>> excludedPerCapture;
    QList<QSize> sizesAsked;

    QList<Screen> screens() const override
    {
        return capturesStarted > 0 && screensDuringCapture ? *screensDuringCapture : screenList;
    }
    std::optional<QList<Window>> windows() const override { return windowList; }

    QCoro::Task<Content> content(std::stop_token stop) override
    {
        ++contentReads;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (stop.stop_requested())
            throw OperationCancelled();
        if (refusal)
            throw Refused(*refusal);
        if (contentOverride)
            co_return *contentOverride;
        Content made;
        for (const Screen& screen : screenList) {
            if (screen.displayID)
                made.displays.append({*screen.displayID, screen.geometry.size(), screen.devicePixelRatio});
        }
        if (windowList) {
            for (const Window& window : *windowList) {
                if (window.windowID)
                    made.windowIDs.append(*window.windowID);
            }
        }
        co_return made;
    }
    bool hasCaptureAccess() const override { return access; }
    void requestCaptureAccess() override { ++accessRequests; }
    bool canExcludeWindows() const override { return excludes; }

    QCoro::Task<QImage> captureDisplay(Display display, QSize pixelSize, QList<quint32> excludedWindowIDs,
                                       std::stop_token stop) override
    {
        ++capturesStarted;
        ++capturesRunning;
        excludedPerCapture.append(excludedWindowIDs);
        sizesAsked.append(pixelSize);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (heldDisplays.contains(display.displayID)) {
            UntilStopped untilStopped(stop, onHeld);
            co_await untilStopped;
        }
        --capturesRunning;
        if (stop.stop_requested())
            throw OperationCancelled();
        if (pictures.contains(display.displayID))
            co_return pictures.value(display.displayID);
        QImage grey(pixelSize, QImage::Format_RGB32);
        grey.fill(Qt::gray);
        co_return grey;
    }

private:
    // Resumes from the event loop once stop is requested, never inside request_stop().
    struct UntilStopped {
        UntilStopped(std::stop_token stop, std::function<void()> held) : stop(std::move(stop)), held(std::move(held)) {}
        std::stop_token stop;
        std::function<void()> held;
        std::shared_ptr<std::stop_callback<std::function<void()>>> onStop;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            onStop = std::make_shared<std::stop_callback<std::function<void()>>>(stop, std::function<void()>([waiting] {
                               QTimer::singleShot(0, QCoreApplication::instance(), [waiting] { waiting.resume(); });
                           }));
            if (held)
                held();
        }
        void await_resume() const noexcept {}
    };
};

} // namespace tessarin::test
