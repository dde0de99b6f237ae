/*
 * Collects the version, system, architecture and time in current, turns them into plain lines in
 * text and saves them in write; the three don't call each other, so a caller can use the text
 * without saving it.
 */
#include "Tessarin/Settings/DiagnosticsExport.h"

#include <QSaveFile>
#include <QStringList>
#include <QSysInfo>

namespace tessarin {

DiagnosticsExport::Environment DiagnosticsExport::current(const QString& appVersion)
{
    // The kernel tells more than the distribution's name alone; neither names the machine.
    const QString system = QSysInfo::prettyProductName() + QStringLiteral(", ") + QSysInfo::kernelType() +
                           QLatin1Char(' ') + QSysInfo::kernelVersion();
    // buildCpuArchitecture is what the program was compiled for: an x86_64 build translated on an
    // arm64 machine reports x86_64.
    return {appVersion, system, QSysInfo::buildCpuArchitecture(), QDateTime::currentDateTimeUtc()};
}

QString DiagnosticsExport::text(const Environment& environment)
{
    return QStringList{
        QStringLiteral("Tessarin diagnostics"),
        QStringLiteral("App version: ") + environment.appVersion,
        QStringLiteral("OS: ") + environment.system,
        QStringLiteral("Architecture: ") + environment.architecture,
        QStringLiteral("Generated: ") + environment.generated.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")),
        QStringLiteral("Chat contents, account identifiers, keys and tokens are not included."),
    }
        .join(QLatin1Char('\n'));
}

std::optional<QString> DiagnosticsExport::write(const QString& path, const QString& text)
{
    // QSaveFile writes to a temporary file that commit moves into place, so returning early on an
    // error leaves an existing file at path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        // Taken before cancelWriting, so the text returned describes the failed write.
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace tessarin
