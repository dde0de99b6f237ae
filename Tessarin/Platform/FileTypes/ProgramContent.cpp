#include <gio/gio.h>

#include "Tessarin/Platform/FileTypes/ProgramContent.h"

#include <QFile>
#include <QMimeDatabase>

#include <array>

namespace tessarin::ProgramContent {

namespace {

// Enough for every magic rule of the shared MIME database (the deepest look at 32 KiB).
constexpr qint64 headLength = 64 * 1024;

// Types whose handler runs what the file holds. Scripts of every language are subclasses of
// application/x-executable in the shared MIME database.
constexpr std::array programTypes = {
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-desktop",
    "application/x-shellscript",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/vnd.microsoft.portable-executable",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-java-archive",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
    "application/vnd.flatpak",
    "application/vnd.flatpak.ref",
    "application/vnd.appimage",
    "application/x-iso9660-appimage",
    "application/vnd.snap",
};

bool qtTypeRunsCode(const QByteArray& head)
{
    const QMimeType type = QMimeDatabase().mimeTypeForData(head);
    for (const char* program : programTypes) {
        if (type.inherits(QString::fromLatin1(program)))
            return true;
    }
    return false;
}

bool gioTypeRunsCode(const QByteArray& head)
{
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(head.constData()),
                                       gsize(head.size()), &uncertain);
    bool runs = false;
    for (const char* program : programTypes)
        runs = runs || g_content_type_is_a(type, program);
    g_free(type);
    return runs;
}

} // namespace

bool bytesRunCode(const QByteArray& head)
{
    // An interpreter line makes any text a script for the desktop, whatever type it reads as.
    if (head.startsWith("#!"))
        return true;
    return qtTypeRunsCode(head) || gioTypeRunsCode(head);
}

bool runsCode(const QString& file)
{
    QFile in(file);
    // A file that cannot be read is not launched either.
    if (!in.open(QIODevice::ReadOnly))
        return true;
    return bytesRunCode(in.read(headLength));
}

} // namespace tessarin::ProgramContent
