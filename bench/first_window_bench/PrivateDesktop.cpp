/*
 * Builds a throw-away desktop session for a program under measurement: an X server, a window
 * manager, a session bus and a keyring, all child processes. Each step waits until its service
 * answers, because the next one needs its display number or bus address. The constructor returns
 * only when the whole chain is up, and environment() then gives a program the variables to join
 * it. Error output goes to one log per program in the given folder. Shutdown runs through the
 * processes in reverse order of their start.
 */
#include "bench/first_window_bench/PrivateDesktop.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <X11/Xlib.h>

#include <stdexcept>
#include <string>

namespace tessarin::bench {

namespace {

// Waits for a complete line, as a service may deliver it in pieces. The 30 seconds cover the whole
// wait, not each read, and a process that exits early ends it with the same exception.
QString readLine(QProcess& process, const char* what)
{
    QDeadlineTimer deadline(30'000);
    while (!process.canReadLine()) {
        if (deadline.hasExpired() || !process.waitForReadyRead(int(deadline.remainingTime())))
            throw std::runtime_error(std::string(what) + " did not start");
    }
    return QString::fromLocal8Bit(process.readLine()).trimmed();
}

// The window manager has taken the screen once the root names its check window.
bool windowManagerRuns(const QString& display)
{
    Display* connection = XOpenDisplay(display.toLocal8Bit().constData());
    if (!connection)
        return false;
    // With True the atom is looked up but not created, so None means that no client has named it
    // yet. That case must not reach XGetWindowProperty, which would raise an error on it.
    const Atom check = XInternAtom(connection, "_NET_SUPPORTING_WM_CHECK", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    const bool found = check != None
        && XGetWindowProperty(connection, DefaultRootWindow(connection), check, 0, 1, False, AnyPropertyType, &type,
                              &format, &count, &after, &value) == Success
        && count == 1;
    if (value)
        XFree(value);
    XCloseDisplay(connection);
    return found;
}

} // namespace

PrivateDesktop::PrivateDesktop(const QString& folder) : m_folder(folder)
{
    // A new QProcessEnvironment is empty, so the services inherit nothing from the caller's
    // session, such as its display or bus, except the PATH copied here.
    QProcessEnvironment base;
    base.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    base.insert(QStringLiteral("HOME"), QDir(folder).filePath(QStringLiteral("desk-home")));
    QDir().mkpath(base.value(QStringLiteral("HOME")));
    const QString runtime = QDir(folder).filePath(QStringLiteral("desk-run"));
    QDir().mkpath(runtime);
    // The XDG base directory rules ask for a runtime directory that only its owner can use.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    try {
        start(base);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the processes started so far
        // are stopped here before the exception goes on.
        stopAll();
        throw;
    }
}

// Takes its own copy of the environment and adds the display and then the bus address as they
// become known, so each process sees the services started before it.
void PrivateDesktop::start(QProcessEnvironment base)
{

    // With -displayfd the server chooses a free display number and writes it to the given
    // descriptor, here standard output, once it is ready. A line of "7" becomes the display ":7".
    QProcess& server = spawn(QStringLiteral("Xvfb"),
                             {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1440x900x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")},
                             base);
    m_display = QStringLiteral(":") + readLine(server, "Xvfb");
    base.insert(QStringLiteral("DISPLAY"), m_display);
    QProcess& windowManager = spawn(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, base);
    QDeadlineTimer deadline(60'000);
    // The 20 ms wait for an exit also sets the pace of this loop, so it needs no separate sleep.
    while (!windowManagerRuns(m_display)) {
        // An exited window manager never takes the screen: say so now, with what it wrote.
        if (windowManager.waitForFinished(20))
            throw std::runtime_error("the window manager exited with " + std::to_string(windowManager.exitCode())
                                     + ": " + loggedBy(QStringLiteral("openbox")));
        if (deadline.hasExpired())
            throw std::runtime_error("the window manager did not start");
    }

    // --nofork keeps the daemon as this object's own child, so stopping the process really stops
    // the bus. Its address comes as one line on standard output.
    QProcess& bus = spawn(QStringLiteral("dbus-daemon"),
                          {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")},
                          base);
    m_busAddress = readLine(bus, "the session bus");
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    // --foreground likewise keeps it a child, and --unlock makes it read the keyring password from
    // standard input.
    QProcess& keyring = spawn(QStringLiteral("gnome-keyring-daemon"),
                              {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                               QStringLiteral("--components=secrets")},
                              base);
    // The password of the throw-away login keyring it creates.
    keyring.write("tessarin-bench");
    keyring.waitForBytesWritten(10'000);
    // The daemon reads the password up to the end of its input, so the channel must be closed for
    // it to go on.
    keyring.closeWriteChannel();
    QProcess wait;
    wait.setProcessEnvironment(base);
    // gdbus gives up by itself after 60 seconds. The 90 seconds allowed below are longer, so that
    // its own exit code normally decides.
    wait.start(QStringLiteral("gdbus"), {QStringLiteral("wait"), QStringLiteral("--session"), QStringLiteral("--timeout"),
                                         QStringLiteral("60"), QStringLiteral("org.freedesktop.secrets")});
    if (!wait.waitForFinished(90'000) || wait.exitCode() != 0)
        throw std::runtime_error("the keyring did not start");
}

PrivateDesktop::~PrivateDesktop()
{
    stopAll();
}

void PrivateDesktop::stopAll()
{
    // Later processes depend on earlier ones, so the X server goes last. Each gets 5 seconds to
    // end by itself and is then killed.
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it) {
        (*it)->terminate();
        if (!(*it)->waitForFinished(5'000)) {
            (*it)->kill();
            (*it)->waitForFinished(5'000);
        }
    }
    // With the list empty, a second call does nothing.
    m_processes.clear();
}

// Like the services, the program gets a clean set of variables. Despite being const, this creates
// the runtime folder under `home`, along with `home` itself if it is absent.
QProcessEnvironment PrivateDesktop::environment(const QString& home) const
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    environment.insert(QStringLiteral("HOME"), home);
    const QString runtime = QDir(home).filePath(QStringLiteral("run"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    // Fixes the language, so that results do not depend on the locale of the machine.
    environment.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("zh_CN"));
    // Only the xcb platform opens windows on the private X server; offscreen would show nothing
    // there.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

QString PrivateDesktop::logPath(const QString& program) const
{
    // Only the file name counts: "/usr/bin/openbox" logs to "openbox.log", and so does plain
    // "openbox".
    return QDir(m_folder).filePath(QFileInfo(program).fileName() + QStringLiteral(".log"));
}

std::string PrivateDesktop::loggedBy(const QString& program) const
{
    QFile log(logPath(program));
    if (!log.open(QIODevice::ReadOnly))
        return "(no log)";
    // Reads the first 4096 bytes at most, which keeps the exception text short.
    return log.read(4096).trimmed().toStdString();
}

QProcess& PrivateDesktop::spawn(const QString& program, const QStringList& arguments,
                                const QProcessEnvironment& environment)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    // Standard output stays readable for readLine(), while error output goes to the log file and
    // cannot mix with the line awaited.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardErrorFile(logPath(program));
    process->start(program, arguments);
    if (!process->waitForStarted(10'000))
        throw std::runtime_error(program.toStdString() + " could not be started");
    // Stored only once it has started, so the list keeps the start order that stopAll() reverses.
    // The QProcess itself lives on the heap, so the returned reference stays valid as the list
    // grows, until stopAll() clears it.
    m_processes.push_back(std::move(process));
    return *m_processes.back();
}

} // namespace tessarin::bench
