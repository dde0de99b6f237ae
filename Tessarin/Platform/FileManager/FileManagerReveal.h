#pragma once

#include <QDBusConnection>
#include <QUrl>

#include <functional>

namespace tessarin {

struct FileManagerRevealEnvironment {
    // Where the file manager is asked to show the file selected.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Opens the folder that holds the file; false when nothing opened it. Empty: the desktop's
    // default handler for the folder.
    std::function<bool(const QUrl& folder)> openFolder;
};

// Shows a local file selected in the desktop's file manager (the freedesktop FileManager1
// service); where no file manager answers, opens the folder that holds it instead. `finished`
// learns whether either way showed the file; it runs once, possibly before this returns.
void revealInFileManager(const QUrl& file, std::function<void(bool shown)> finished = {},
                         FileManagerRevealEnvironment environment = {});

} // namespace tessarin
