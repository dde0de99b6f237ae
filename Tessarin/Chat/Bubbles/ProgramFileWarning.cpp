/*
 * Builds a warning box around a file's name and shows it without waiting for an answer. The path
 * and reveal settings travel into the click handler of the accept button, which runs after the
 * function has returned; the other button only closes the box.
 */
#include "Tessarin/Chat/Bubbles/ProgramFileWarning.h"

#include "Tessarin/Attachments/AttachmentReveal.h"
#include "Tessarin/Model/AppModel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace tessarin {

QMessageBox* presentProgramFileWarning(const QString& file, QWidget* parent, AppModel* model,
                                       FileManagerRevealEnvironment reveal)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    // With no parent there is no window to block, so the whole application is blocked instead.
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // The name came from a peer: plain text only.
    box->setTextFormat(Qt::PlainText);
    // Only the last path component is shown: "/a/b/setup.exe" gives "setup.exe".
    const QString name = QFileInfo(file).fileName();
    box->setText(QCoreApplication::translate("ProgramFileWarning", "不能直接打开“%1”").arg(name));
    box->setInformativeText(QCoreApplication::translate(
        "ProgramFileWarning", "它的内容是程序、脚本或安装包，打开它会在这台电脑上运行其中的代码。"
                              "收到的程序不会被直接打开；如果你信任发送者，可以在文件管理器中查看它。"));
    QPushButton* show =
        box->addButton(QCoreApplication::translate("ProgramFileWarning", "在文件管理器中显示"), QMessageBox::AcceptRole);
    // The only button with the reject role, so Escape and closing the window count as pressing it.
    box->addButton(QCoreApplication::translate("ProgramFileWarning", "取消"), QMessageBox::RejectRole);
    box->setDefaultButton(show);
    // The model may be destroyed while the box is still open; the handler then passes on null, not
    // a dangling pointer.
    QPointer<AppModel> safeModel(model);
    QObject::connect(show, &QPushButton::clicked, box, [file, safeModel, reveal = std::move(reveal)] {
        revealAttachmentFile(QUrl::fromLocalFile(file), safeModel.data(), reveal);
    });
    box->open();
    return box;
}

} // namespace tessarin
