#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tessarin::HistoryArchive {

// The file system's report when an archive cannot be opened, read or written.
class FileError : public std::exception {
public:
    FileError(QString path, QString reason)
        : m_description(QStringLiteral("%1: %2").arg(path, reason)), m_what(m_description.toStdString())
    {
    }
    QString description() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_description;
    std::string m_what;
};

} // namespace tessarin::HistoryArchive
