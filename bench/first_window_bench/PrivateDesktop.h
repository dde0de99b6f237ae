#pragma once

// A private X11 desktop for the benchmark: Xvfb with a window manager, and a session bus with an
// unlocked keyring for the application's keys. Everything it starts ends with it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace tessarin::bench {

class PrivateDesktop {
public:
    // Starts it all with `folder` as the scratch place; throws std::runtime_error when a part
    // does not come up.
    explicit PrivateDesktop(const QString& folder);
    ~PrivateDesktop();
    PrivateDesktop(const PrivateDesktop&) = delete;
    PrivateDesktop& operator=(const PrivateDesktop&) = delete;

    QString display() const { return m_display; }
    QString busAddress() const { return m_busAddress; }
    // The environment of a program shown on this desktop, with `home` as its home folder.
    QProcessEnvironment environment(const QString& home) const;

private:
    void start(QProcessEnvironment base);
    void stopAll();
    QProcess& spawn(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);
    // Where a program's standard error goes, in the desktop's folder.
    QString logPath(const QString& program) const;
    // The start of what it wrote there, for an error (the folder goes with the bench).
    std::string loggedBy(const QString& program) const;

    QString m_folder;
    QString m_display;
    QString m_busAddress;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace tessarin::bench
