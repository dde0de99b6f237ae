/*
 * Measures how long a program takes to show its first real window, by listening to the X server
 * instead of asking the program. The constructor fills the root window with a marker colour and
 * subscribes to the creation of its child windows. start() then launches the program and attaches
 * a damage watch to each new window. Every damage event leads to a check of the window's process
 * ID and, if it fits, a grab of its pixels. The first grab that passes as painted ends the wait.
 */
#include "bench/first_window_bench/FirstFrameWatch.h"

#include <QFile>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <time.h>

#include <map>
#include <stdexcept>
#include <unordered_set>

namespace tessarin::bench {

namespace {

// Serves both as the X pixel value of the root and as the RGB value looked for in grabs. The two
// agree where a pixel holds red, green and blue in its low 24 bits.
constexpr unsigned long kBackground = 0xff00ff;

// A monotonic clock is not moved by changes to the system time, so the difference of two readings
// is a true duration.
qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Windows come and go while they are looked at; a request on one that went is no fault.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

// A line such as "VmRSS:   51200 kB" loses its six-character label and the padding, then gives
// 51200. The result is -1 when the process has gone or the line is absent.
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 windowPid(Display* display, Window window)
{
    static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    qint64 pid = -1;
    // Xlib hands out format 32 items as unsigned long, whatever that type's width, which is why
    // the value is read through that type. An absent or oddly shaped property leaves -1.
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &value)
            == Success
        && value && count == 1 && format == 32)
        pid = qint64(*reinterpret_cast<unsigned long*>(value));
    if (value)
        XFree(value);
    return pid;
}

// The window's content when it is painted over, else a null image.
QImage paintedFrame(Display* display, Window window)
{
    XWindowAttributes attributes{};
    // The server refuses to grab a window that is not viewable, and windows of one pixel in either
    // direction show nothing worth checking.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable
        || attributes.width < 2 || attributes.height < 2)
        return {};
    XImage* grab = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                             ZPixmap);
    if (!grab)
        return {};
    QImage frame;
    // The QImage only wraps the grab's memory, which XDestroyImage frees below, so the pixels are
    // copied first. Any other pixel depth leaves the frame null, which counts as not painted.
    if (grab->bits_per_pixel == 32) {
        frame = QImage(reinterpret_cast<const uchar*>(grab->data), grab->width, grab->height, grab->bytes_per_line,
                       QImage::Format_RGB32)
                    .copy();
    }
    XDestroyImage(grab);
    if (frame.isNull())
        return {};
    std::unordered_set<QRgb> colours;
    for (int y = 0; y < frame.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            if ((row[x] & 0xffffff) == kBackground)
                return {};
            // Collecting stops at 16 colours, which bounds the set, but the scan goes on: one
            // background pixel in the last row still rejects the frame.
            if (colours.size() < 16)
                colours.insert(row[x]);
        }
    }
    return colours.size() >= 16 ? frame : QImage();
}

} // namespace

FirstFrameWatch::FirstFrameWatch(const QString& display)
{
    m_display = XOpenDisplay(display.toLocal8Bit().constData());
    if (!m_display)
        throw std::runtime_error("cannot open the display");
    int damageError = 0;
    if (!XDamageQueryExtension(m_display, &m_damageEvent, &damageError))
        throw std::runtime_error("the display has no DAMAGE extension");
    // Xlib's default handler ends the process on an error such as BadWindow. The handler is set
    // for the whole process, not just for this display.
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(m_display);
    XSetWindowBackground(m_display, root, kBackground);
    // Setting the background alone does not redraw the root; clearing it does.
    XClearWindow(m_display, root);
    // On the root, this mask reports the creation and destruction of its direct children.
    XSelectInput(m_display, root, SubstructureNotifyMask);
    XSync(m_display, False);
}

FirstFrameWatch::~FirstFrameWatch()
{
    XCloseDisplay(m_display);
}

std::optional<FirstFrame> FirstFrameWatch::start(QProcess& program, int timeoutMs)
{
    // What happened before this start is not its frame.
    XSync(m_display, False);
    while (XPending(m_display)) {
        XEvent event;
        XNextEvent(m_display, &event);
    }
    std::map<Window, Damage> watched;
    std::map<Window, qint64> owners;
    // Read before the launch, so the figure includes creating the process and loading it.
    const qint64 started = monotonicNanoseconds();
    program.start();
    if (!program.waitForStarted(10'000))
        return std::nullopt;
    const qint64 pid = program.processId();
    const qint64 deadline = started + qint64(timeoutMs) * 1'000'000;
    std::optional<FirstFrame> found;
    while (!found && monotonicNanoseconds() < deadline) {
        // Xlib may already have read events into its own queue, where poll() cannot see them, so
        // the queue is asked first. The 50 ms limit lets the deadline be checked even when nothing
        // arrives.
        if (!XPending(m_display)) {
            pollfd wait{ConnectionNumber(m_display), POLLIN, 0};
            poll(&wait, 1, 50);
            if (!XPending(m_display))
                continue;
        }
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == CreateNotify) {
            const Window window = event.xcreatewindow.window;
            // This level reports only the change from undamaged to damaged, so a window stays
            // silent after one event until its damage is subtracted.
            watched[window] = XDamageCreate(m_display, window, XDamageReportNonEmpty);
        } else if (event.type == DestroyNotify) {
            // The server frees the damage object along with its window. The owner is dropped too,
            // because a window ID can be used again.
            watched.erase(event.xdestroywindow.window);
            owners.erase(event.xdestroywindow.window);
        } else if (event.type == m_damageEvent + XDamageNotify) {
            const qint64 drawnAt = monotonicNanoseconds();
            const auto* damage = reinterpret_cast<const XDamageNotifyEvent*>(&event);
            // Subtracted before the grab, so that anything drawn during the grab raises a new
            // event.
            XDamageSubtract(m_display, damage->damage, None, None);
            const Window window = damage->drawable;
            auto owner = owners.find(window);
            if (owner == owners.end())
                owner = owners.emplace(window, windowPid(m_display, window)).first;
            if (owner->second == -1) // the property may come after the first drawing
                owner->second = windowPid(m_display, window);
            if (owner->second != pid)
                continue;
            const qint64 resident = residentKiB(pid);
            QImage frame = paintedFrame(m_display, window);
            // A null frame means not finished yet, and the loop waits for the next drawing.
            // Otherwise the time is that of the event, not of the finished grab: 412,000,000 ns
            // after the start gives 412.0 ms.
            if (!frame.isNull())
                found = FirstFrame{double(drawnAt - started) / 1e6, resident, std::move(frame)};
        }
    }
    // Removes the remaining watches, so that windows of this run send no damage events into the
    // next one.
    for (const auto& [window, damage] : watched)
        XDamageDestroy(m_display, damage);
    XSync(m_display, False);
    return found;
}

} // namespace tessarin::bench
