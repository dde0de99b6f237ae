#pragma once

#include <QStandardPaths>
#include <QString>

class QFileDialog;

namespace tessarin {

// Where file choosers start: the folder of the last confirmed choice while it still exists,
// else the fallback folder, else the home folder; never the process's working folder.
namespace FileDialogFolder {

QString initial(QStandardPaths::StandardLocation fallback = QStandardPaths::HomeLocation);
// A file of that name in initial(fallback), for a save dialog's proposal.
QString proposedPath(const QString& fileName,
                     QStandardPaths::StandardLocation fallback = QStandardPaths::HomeLocation);
// Keeps the folder of a confirmed choice: a chosen folder itself, or the folder of a file.
void remember(const QString& chosenPath);
// Starts `dialog` in initial(fallback) and remembers where each of its choices was made.
void follow(QFileDialog* dialog, QStandardPaths::StandardLocation fallback = QStandardPaths::HomeLocation);

} // namespace FileDialogFolder
} // namespace tessarin
