/*
 * Turns standard input into a queue of UTF-8 lines that a coroutine can await. The socket notifier
 * calls readAvailable(), which collects bytes, cuts them into lines and wakes next(); next() takes
 * from the front of the queue, so lines come out in input order.
 */
#include "tools/tessarin-probe/LineReader.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tessarin::probe {

LineReader::LineReader(QObject* parent)
    : QObject(parent), m_notifier(STDIN_FILENO, QSocketNotifier::Read)
{
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
}

void LineReader::readAvailable()
{
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count > 0) {
            m_partial.append(buffer, count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // Errors other than would-block count as the end too; the notifier goes off, as it would
        // otherwise keep firing.
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            m_ended = true;
            m_notifier.setEnabled(false);
        }
        break;
    }
    qsizetype end;
    // Only whole lines are decoded, so a character split between two reads stays intact.
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines.push_back(QString::fromUtf8(m_partial.left(end)));
        m_partial.remove(0, end + 1);
    }
    if (m_ended && !m_partial.isEmpty())
        m_lines.push_back(QString::fromUtf8(std::exchange(m_partial, {})));
    m_changed.wakeAll();
}

QCoro::Task<std::optional<QString>> LineReader::next()
{
    while (m_lines.empty() && !m_ended)
        co_await m_changed.wait();
    if (m_lines.empty())
        co_return std::nullopt;
    QString line = std::move(m_lines.front());
    m_lines.pop_front();
    co_return line;
}

} // namespace tessarin::probe
