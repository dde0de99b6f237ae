#pragma once

#include "Tessarin/Platform/FileManager/FileManagerReveal.h"

#include <QString>

class QMessageBox;
class QWidget;

namespace tessarin {

class AppModel;

// Shown instead of opening a received file whose content is a program: what would happen, and
// the file manager as the way on. Window-modal to `parent` and never a nested event loop; the
// box deletes itself when closed.
QMessageBox* presentProgramFileWarning(const QString& file, QWidget* parent, AppModel* model,
                                       FileManagerRevealEnvironment reveal = {});

} // namespace tessarin
