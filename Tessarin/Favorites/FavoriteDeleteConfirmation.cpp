/*
 * Builds the confirmation box as a child of the given parent and shows it without blocking, so the
 * answer arrives later through the two callbacks.
 */
#include "Tessarin/Favorites/FavoriteDeleteConfirmation.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tessarin {

QMessageBox* askToDeleteFavorite(QWidget* parent, std::function<void()> onDelete, std::function<void()> onClosed)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    const QString title = QCoreApplication::translate("tessarin::FavoritesView", "删除这条收藏？");
    box->setWindowTitle(title);
    // macOS does not show a message box's window title, so the question is its text as well.
    box->setText(title);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(QCoreApplication::translate("tessarin::FavoritesView", "删除后无法恢复，聊天中的原消息会保留。"));
    QPushButton* remove =
        box->addButton(QCoreApplication::translate("tessarin::FavoritesView", "删除收藏"), QMessageBox::DestructiveRole);
    // As the one button with the reject role, it also answers Escape.
    box->addButton(QCoreApplication::translate("tessarin::FavoritesView", "取消"), QMessageBox::RejectRole);
    // The box is the connection's context, so the callback goes away with it; an empty one is
    // skipped.
    QObject::connect(remove, &QPushButton::clicked, box, [onDelete = std::move(onDelete)] {
        if (onDelete)
            onDelete();
    });
    QObject::connect(box, &QMessageBox::finished, box, [onClosed = std::move(onClosed)] {
        if (onClosed)
            onClosed();
    });
    box->open();
    return box;
}

} // namespace tessarin
