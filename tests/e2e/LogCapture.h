/*
 * Replaces Qt's message handler for the lifetime of an object, stores each line in a static list,
 * and puts the previous handler back at the end.
 */
#pragma once

// Collects the log lines written while it lives.

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace tessarin::test {

class LogCapture {
public:
    LogCapture()
    {
        QMutexLocker lock(&s_mutex);
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const QString& line) const
    {
        QMutexLocker lock(&s_mutex);
        // Matches a whole line, not a part of one.
        return s_lines.contains(line);
    }
    QStringList lines() const
    {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        QMutexLocker lock(&s_mutex);
        s_lines.append(text);
    }
    static inline QMutex s_mutex;
    // Static because Qt's handler is a plain function without an object; each new capture empties
    // it.
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace tessarin::test
