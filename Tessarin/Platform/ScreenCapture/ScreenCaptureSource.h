#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <exception>
#include <optional>
#include <stop_token>

namespace tessarin {

// What the screenshot tool reads from the desktop: the screen list, the window list and the
// pictures of whole displays. Everything is in the toolkit's own space: logical pixels with the
// origin at the top left and y downward. Called on the main thread only.
class ScreenCaptureSource {
public:
    struct Screen {
        // Stable for as long as the screen stays connected; none when the desktop does not
        // name the screen.
        std::optional<quint32> displayID;
        QRectF geometry;
        double devicePixelRatio = 1;
        bool primary = false;
    };

    // Window levels, as far as picking cares: only normal windows are offered.
    static constexpr int normalLayer = 0;
    static constexpr int floatingLayer = 3;
    static constexpr int dockLayer = 20;

    // One entry of the window list. A field is empty when the desktop did not say.
    struct Window {
        std::optional<quint32> windowID;
        std::optional<qint32> ownerPID;
        std::optional<int> layer;
        std::optional<QRectF> bounds;
        std::optional<double> alpha;
        std::optional<bool> onScreen;
        std::optional<QString> name;
        std::optional<QString> ownerName;
    };

    // A display as the capture sees it: its capturable size in logical pixels and how many
    // device pixels each of them has.
    struct Display {
        quint32 displayID = 0;
        QSizeF contentSize;
        double pointPixelScale = 1;
    };

    struct Content {
        QList<Display> displays;
        QList<quint32> windowIDs;
    };

    // Thrown by content() when the desktop gives no pictures.
    class Refused : public std::exception {
    public:
        enum class Reason {
            permission, // the user has not allowed this application to record the screen
            unsupported // this kind of desktop session cannot be captured at all
        };
        explicit Refused(Reason reason) : m_reason(reason) {}
        Reason reason() const { return m_reason; }
        const char* what() const noexcept override { return "screen capture refused"; }

    private:
        Reason m_reason;
    };

    virtual ~ScreenCaptureSource() = default;

    virtual QList<Screen> screens() const = 0;
    // Front to back; none when the list cannot be read. Desktop backgrounds are left out.
    virtual std::optional<QList<Window>> windows() const = 0;

    // The displays and windows that can be captured now. Throws Refused, or OperationCancelled
    // once `stop` is requested.
    virtual QCoro::Task<Content> content(std::stop_token stop) = 0;
    virtual bool hasCaptureAccess() const = 0;
    // Lets the desktop ask the user, where it has such a prompt.
    virtual void requestCaptureAccess() = 0;
    // Whether pictures can leave windows out; when not, the caller must keep them out of the
    // captured area.
    virtual bool canExcludeWindows() const = 0;

    // One picture of the whole display at `pixelSize`, leaving out `excludedWindowIDs` where
    // canExcludeWindows(). A null image when the desktop gave none. Ends soon after `stop` is
    // requested, throwing OperationCancelled.
    virtual QCoro::Task<QImage> captureDisplay(Display display, QSize pixelSize, QList<quint32> excludedWindowIDs,
                                               std::stop_token stop) = 0;
};

} // namespace tessarin
