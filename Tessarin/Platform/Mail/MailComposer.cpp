#include "Tessarin/Platform/Mail/MailComposer.h"

#include <QProcess>
#include <QStandardPaths>

namespace tessarin::MailComposer {

bool compose(const QString& body, const QStringList& attachments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        return false;
    QStringList arguments{QStringLiteral("--utf8"), QStringLiteral("--body"), body};
    for (const QString& file : attachments)
        arguments << QStringLiteral("--attach") << file;
    return QProcess::startDetached(program, arguments);
}

} // namespace tessarin::MailComposer
