#pragma once

// A child process of the crash-consistency test that reports on standard output in JSON lines.
// Each start is a new run; the lines of every run are kept. Its standard error goes to a log file.

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tessarin::test {

class CrashConsistencyProcess {
public:
    // `onActivity` runs after every new line and when the process ends.
    CrashConsistencyProcess(QString program, QString logPath, std::function<void()> onActivity);
    ~CrashConsistencyProcess();

    void start(const QStringList& arguments);
    // SIGKILL, then waits until the process is gone.
    void kill();
    // SIGKILL without waiting; safe inside the process's own notifications.
    void signalKill();
    bool isRunning() const;
    // Whether the last run ended, however it ended.
    bool hasEnded() const;
    // The exit code of the last run once it ended by itself.
    std::optional<int> exitCode() const;
    void write(const QByteArray& bytes);
    void closeInput();

    int runs() const { return m_runs; }
    // Lines of the current (or last) run; a line that is no JSON object is {"line": text}.
    const std::vector<QJsonObject>& runLines() const { return m_runLines; }
    // The lines of every run with this "event" value.
    std::vector<QJsonObject> events(const QString& name) const;
    // Whether the current run printed a line with this "event" value.
    bool runHasEvent(const QString& name) const;

private:
    void readLines();

    QString m_program;
    QString m_logPath;
    std::function<void()> m_onActivity;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_partial;
    std::vector<QJsonObject> m_runLines;
    std::vector<QJsonObject> m_allLines;
    int m_runs = 0;
};

// Runs the event loop until `done` holds, checked at once and whenever `waiter` is called (a
// process's activity calls it); false after the time-out.
bool waitForActivity(const std::function<bool()>& done, std::function<void()>& waiter,
                     std::chrono::milliseconds timeout);

} // namespace tessarin::test
