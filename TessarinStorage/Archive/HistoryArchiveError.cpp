/*
 * Builds the refusals of an archive, each a kind plus the one value that may belong to it. Callers
 * go through the named factories, which fill the fields a kind does not use with 0 or an empty
 * string. The constructor then turns the fields into the text that what() hands out.
 */
#include "TessarinStorage/Archive/HistoryArchiveError.h"

namespace tessarin::HistoryArchive {

ArchiveError::ArchiveError(Kind kind, qint64 version, QString compression)
    : m_kind(kind), m_version(version), m_compression(std::move(compression))
{
    // Runs in the body because description() reads the three members set above; what() can then
    // return stored text without building anything.
    m_what = description().toStdString();
}

ArchiveError ArchiveError::unsupportedVersion(qint64 version)
{
    return ArchiveError(Kind::unsupportedVersion, version, {});
}

ArchiveError ArchiveError::unsupportedCompression(const QString& compression)
{
    return ArchiveError(Kind::unsupportedCompression, 0, compression);
}

ArchiveError ArchiveError::invalidScope() { return ArchiveError(Kind::invalidScope, 0, {}); }
ArchiveError ArchiveError::invalidHeader() { return ArchiveError(Kind::invalidHeader, 0, {}); }
ArchiveError ArchiveError::invalidRecordType() { return ArchiveError(Kind::invalidRecordType, 0, {}); }

QString ArchiveError::description() const
{
    switch (m_kind) {
    case Kind::unsupportedVersion:
        return QStringLiteral("unsupportedVersion(%1)").arg(m_version);
    case Kind::unsupportedCompression:
        return QStringLiteral("unsupportedCompression(%1)").arg(m_compression);
    case Kind::invalidScope:
        return QStringLiteral("invalidScope");
    case Kind::invalidHeader:
        return QStringLiteral("invalidHeader");
    case Kind::invalidRecordType:
        return QStringLiteral("invalidRecordType");
    }
    return {};
}

} // namespace tessarin::HistoryArchive
