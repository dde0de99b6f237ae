/*
 * Runs one child process at a time and turns its standard output into JSON objects that a test can
 * query. Output arrives through Qt signals, so lines appear only while events are processed.
 * readLines() stores each complete line for the current run and for all runs, then calls the
 * activity callback. waitForActivity() provides the event loop, and its waiter, when called from
 * that callback, checks the condition again.
 */
#include "tests/e2e/CrashConsistencyProcess.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>

namespace tessarin::test {

namespace {
constexpr int killWaitMs = 30000;
}

CrashConsistencyProcess::CrashConsistencyProcess(QString program, QString logPath, std::function<void()> onActivity)
    : m_program(std::move(program)), m_logPath(std::move(logPath)), m_onActivity(std::move(onActivity))
{
}

CrashConsistencyProcess::~CrashConsistencyProcess()
{
    kill();
}

void CrashConsistencyProcess::start(const QStringList& arguments)
{
    kill();
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(m_program);
    m_process->setArguments(arguments);
    m_process->setStandardErrorFile(m_logPath, QIODevice::Append);
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, [this] { readLines(); });
    QObject::connect(m_process.get(), &QProcess::finished, [this] {
        // Output still buffered at exit is taken in first, so the callback sees the run's last
        // lines together with its end.
        readLines();
        m_onActivity();
    });
    // A half line left by a killed run would otherwise be glued to the first line of the new one.
    // m_allLines is kept on purpose.
    m_partial.clear();
    m_runLines.clear();
    ++m_runs;
    m_process->start();
}

void CrashConsistencyProcess::kill()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        // waitForFinished() can emit signals itself; disconnecting first keeps the callback from
        // running inside kill() or the destructor. Output not yet read is dropped.
        m_process->disconnect();
        m_process->kill();
        m_process->waitForFinished(killWaitMs);
    }
}

void CrashConsistencyProcess::signalKill()
{
    if (m_process)
        m_process->kill();
}

bool CrashConsistencyProcess::hasEnded() const
{
    return m_process && m_process->state() == QProcess::NotRunning;
}

bool CrashConsistencyProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

std::optional<int> CrashConsistencyProcess::exitCode() const
{
    // A process ended by a signal has CrashExit and yields no code.
    if (!m_process || m_process->state() != QProcess::NotRunning || m_process->exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_process->exitCode();
}

void CrashConsistencyProcess::write(const QByteArray& bytes)
{
    if (isRunning())
        m_process->write(bytes);
}

void CrashConsistencyProcess::closeInput()
{
    if (m_process)
        m_process->closeWriteChannel();
}

std::vector<QJsonObject> CrashConsistencyProcess::events(const QString& name) const
{
    std::vector<QJsonObject> found;
    for (const QJsonObject& line : m_allLines)
        if (line.value(QStringLiteral("event")).toString() == name)
            found.push_back(line);
    return found;
}

bool CrashConsistencyProcess::runHasEvent(const QString& name) const
{
    for (const QJsonObject& line : m_runLines)
        if (line.value(QStringLiteral("event")).toString() == name)
            return true;
    return false;
}

void CrashConsistencyProcess::readLines()
{
    m_partial += m_process->readAllStandardOutput();
    qsizetype end;
    bool any = false;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QByteArray line = m_partial.left(end);
        // Only text up to a newline is consumed: after "{}\n{" one object is stored and "{" waits
        // for the next read.
        m_partial.remove(0, end + 1);
        const QJsonDocument document = QJsonDocument::fromJson(line);
        const QJsonObject object = document.isObject()
            ? document.object()
            : QJsonObject{{QStringLiteral("line"), QString::fromUtf8(line)}};
        m_runLines.push_back(object);
        m_allLines.push_back(object);
        any = true;
    }
    // One call covers the whole batch, however many lines it held.
    if (any)
        m_onActivity();
}

bool waitForActivity(const std::function<bool()>& done, std::function<void()>& waiter,
                     std::chrono::milliseconds timeout)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    waiter = [&] {
        if (done())
            loop.exit(0);
    };
    timer.start(timeout);
    const int result = loop.exec();
    // The lambda refers to locals of this call, so it must not outlive it. Afterwards the waiter
    // is empty, and calling an empty std::function throws.
    waiter = {};
    return result == 0;
}

} // namespace tessarin::test
