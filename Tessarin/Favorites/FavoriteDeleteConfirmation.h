#pragma once

#include <functional>

class QMessageBox;
class QWidget;

namespace tessarin {

// The question before a favorite is deleted: "删除收藏" runs `onDelete`; the box closes
// either way and then runs `onClosed`. Opened window-modal; deletes itself when closed.
QMessageBox* askToDeleteFavorite(QWidget* parent, std::function<void()> onDelete, std::function<void()> onClosed = {});

} // namespace tessarin
