#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace tessarin {

// A window-modal question before a settings action that cannot be undone: `action` (the
// destructive button) runs `onConfirm`, "取消" runs nothing. Deletes itself when closed.
QMessageBox* askToConfirm(QWidget* parent, const QString& title, const QString& message, const QString& action,
                          std::function<void()> onConfirm);

// A window-modal notice with one "好" button. Deletes itself when closed and then runs `onClosed`.
QMessageBox* showSettingsNotice(QWidget* parent, const QString& title, const QString& message,
                                std::function<void()> onClosed = {});

} // namespace tessarin
