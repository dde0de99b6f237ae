#include "Tessarin/Chat/Bubbles/MessageLinkOpener.h"

#include "Tessarin/Chat/Bubbles/MessageTextLinks.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace tessarin {

std::optional<QString> mailProgramAddress(const QUrl& url)
{
    // A detected address starts with a letter or digit, so it never reads as an option. xdg-email
    // encodes it into its own mailto URL, so it goes as the address itself, not encoded.
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0 || url.path().isEmpty()
        || url.path().startsWith(QLatin1Char('-')))
        return std::nullopt;
    return url.path();
}

bool openMessageLink(const QUrl& url)
{
    if (MessageTextLinks::isOpenableWebLink(url))
        return QDesktopServices::openUrl(url);
    const std::optional<QString> address = mailProgramAddress(url);
    if (!address)
        return false;
    const QString mailer = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (mailer.isEmpty())
        return false;
    return QProcess::startDetached(mailer, {*address});
}

} // namespace tessarin
