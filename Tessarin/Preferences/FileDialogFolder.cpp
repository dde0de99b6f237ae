/*
 * Keeps one last-used folder in the settings for the dialogs that share it: initial reads it,
 * remember writes it, and follow ties both to a dialog.
 */
#include "Tessarin/Preferences/FileDialogFolder.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

namespace tessarin::FileDialogFolder {

namespace {
const QString settingsKey = QStringLiteral("fileDialogFolder");

// A relative path is refused, since its meaning would depend on the working directory.
bool isFolder(const QString& path)
{
    return !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isDir();
}
} // namespace

QString initial(QStandardPaths::StandardLocation fallback)
{
    const QString last = QSettings().value(settingsKey).toString();
    if (isFolder(last))
        return last;
    const QString standard = QStandardPaths::writableLocation(fallback);
    if (isFolder(standard))
        return standard;
    return QDir::homePath();
}

QString proposedPath(const QString& fileName, QStandardPaths::StandardLocation fallback)
{
    return QDir(initial(fallback)).filePath(fileName);
}

void remember(const QString& chosenPath)
{
    if (chosenPath.isEmpty() || !QDir::isAbsolutePath(chosenPath))
        return;
    const QFileInfo chosen(chosenPath);
    // A chosen file counts by its parent folder, so a file about to be saved need not exist yet.
    const QString folder = chosen.isDir() ? chosen.absoluteFilePath() : chosen.absolutePath();
    if (isFolder(folder))
        QSettings().setValue(settingsKey, QDir::cleanPath(folder));
}

void follow(QFileDialog* dialog, QStandardPaths::StandardLocation fallback)
{
    dialog->setDirectory(initial(fallback));
    // The signal comes when the dialog is accepted, so cancelling leaves the remembered folder
    // alone. With the dialog as context, the connection ends with it.
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [](const QStringList& chosen) {
        if (!chosen.isEmpty())
            remember(chosen.first());
    });
}

} // namespace tessarin::FileDialogFolder
