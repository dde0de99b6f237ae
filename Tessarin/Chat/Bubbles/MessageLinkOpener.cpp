#include "Tessarin/Chat/Bubbles/MessageLinkOpener.h"

#include "Tessarin/Chat/Bubbles/MessageTextLinks.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace tessarin {

bool openMessageLink(const QUrl& url)
{
    if (MessageTextLinks::isOpenableWebLink(url))
        return QDesktopServices::openUrl(url);
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0 || url.path().isEmpty()
        || url.path().startsWith(QLatin1Char('-')))
        return false;
    const QString mailer = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (mailer.isEmpty())
        return false;
    // A detected address starts with a letter or digit, so it never reads as an option.
    return QProcess::startDetached(mailer, {url.path()});
}

} // namespace tessarin
