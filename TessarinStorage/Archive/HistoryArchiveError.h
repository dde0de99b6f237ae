/*
 * Carries a refusal from the archive code to its catcher as a kind with its details. The
 * constructor is private, so new errors come from the factories, which keep kind and details
 * matched. A catcher checks kind() first, because version() is 0 and compression() empty where
 * they do not apply.
 */
#pragma once

#include <QString>
#include <QtGlobal>

#include <exception>
#include <string>

namespace tessarin::HistoryArchive {

// Why an archive was refused. The cases carry no user-facing text; what() names the case.
class ArchiveError : public std::exception {
public:
    enum class Kind { unsupportedVersion, unsupportedCompression, invalidScope, invalidHeader, invalidRecordType };

    static ArchiveError unsupportedVersion(qint64 version);
    static ArchiveError unsupportedCompression(const QString& compression);
    static ArchiveError invalidScope();
    static ArchiveError invalidHeader();
    static ArchiveError invalidRecordType();

    Kind kind() const { return m_kind; }
    qint64 version() const { return m_version; }
    QString compression() const { return m_compression; }
    QString description() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const ArchiveError& a, const ArchiveError& b)
    {
        // m_what is left out because it is derived from these three fields.
        return a.m_kind == b.m_kind && a.m_version == b.m_version && a.m_compression == b.m_compression;
    }

private:
    ArchiveError(Kind kind, qint64 version, QString compression);

    Kind m_kind;
    qint64 m_version = 0;
    QString m_compression;
    std::string m_what;
};

} // namespace tessarin::HistoryArchive
