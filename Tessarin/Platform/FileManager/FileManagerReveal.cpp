/*
 * Asks the file manager over D-Bus to show a file and opens the containing folder if that fails. A
 * URL that is not local or a missing bus connection is settled before the function returns;
 * otherwise the answer arrives later in the watcher's handler, which reports the result.
 */
#include "Tessarin/Platform/FileManager/FileManagerReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

namespace tessarin {

void revealInFileManager(const QUrl& file, std::function<void(bool shown)> finished,
                         FileManagerRevealEnvironment environment)
{
    if (!finished)
        finished = [](bool) {};
    if (!file.isLocalFile()) {
        finished(false);
        return;
    }
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
    std::function<bool(const QUrl&)> openFolder = environment.openFolder;
    if (!openFolder)
        openFolder = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    QDBusConnection& bus = environment.bus;
    if (!bus.isConnected()) {
        finished(openFolder(folder));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    // The service takes URIs, so a space in the file name is sent as %20.
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, folder, openFolder = std::move(openFolder), finished = std::move(finished)] {
                         // The folder is opened only when the call failed, as || stops at the
                         // first true value. The watcher has no parent, so it deletes itself after
                         // reporting.
                         finished(!watcher->isError() || openFolder(folder));
                         watcher->deleteLater();
                     });
}

} // namespace tessarin
