/*
 * Opens window-modal message boxes that answer through callbacks instead of blocking the caller.
 * Both kinds share one builder, then add their buttons, connect the callback and open.
 */
#include "Tessarin/Design/SettingsConfirmation.h"

#include "Tessarin/Design/PlainText.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tessarin {

namespace {
QMessageBox* makeBox(QWidget* parent, const QString& title, const QString& message)
{
    auto* box = new QMessageBox(parent);
    // The box deletes itself once closed, so a caller must not use the returned pointer after
    // that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(title);
    setPlainText(box, title);
    setPlainInformativeText(box, message);
    // Long explanations wrap at a readable width rather than in a narrow column.
    box->setStyleSheet(QStringLiteral("QLabel { min-width: 320px; }"));
    return box;
}
} // namespace

QMessageBox* askToConfirm(QWidget* parent, const QString& title, const QString& message, const QString& action,
                          std::function<void()> onConfirm)
{
    QMessageBox* box = makeBox(parent, title, message);
    QPushButton* confirm = box->addButton(action, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QCoreApplication::translate("SettingsConfirmation", "取消"),
                                         QMessageBox::RejectRole);
    // Return triggers the default button, so the destructive action needs a deliberate choice.
    box->setDefaultButton(cancel);
    QObject::connect(confirm, &QPushButton::clicked, box, [onConfirm = std::move(onConfirm)] {
        // Calling an empty std::function would throw; an empty callback is allowed and does
        // nothing.
        if (onConfirm)
            onConfirm();
    });
    // Returns at once, with the box still on screen, so code after the call runs before any
    // answer.
    box->open();
    return box;
}

QMessageBox* showSettingsNotice(QWidget* parent, const QString& title, const QString& message,
                                std::function<void()> onClosed)
{
    QMessageBox* box = makeBox(parent, title, message);
    box->addButton(QCoreApplication::translate("SettingsConfirmation", "好"), QMessageBox::RejectRole);
    // Listens to finished rather than the button's click, so dismissing the box with Escape also
    // runs the callback.
    QObject::connect(box, &QMessageBox::finished, box, [onClosed = std::move(onClosed)] {
        if (onClosed)
            onClosed();
    });
    box->open();
    return box;
}

} // namespace tessarin
