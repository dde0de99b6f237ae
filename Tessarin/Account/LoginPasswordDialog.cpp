/*
 * Builds a modal password prompt around the reason it is given. The buttons end it through accept
 * or reject, which a caller sees as the finished signal; after an accept the caller fetches the
 * text once with takePassword, while the dialog still exists.
 */
#include "Tessarin/Account/LoginPasswordDialog.h"

#include "Tessarin/Account/AccountPageStyle.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <sodium.h>

namespace tessarin {

using AccountPageStyle::Tone;
using Typography::Style;

LoginPasswordDialog::LoginPasswordDialog(const QString& reason, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("系统登录密码"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    auto* icon = new AppIconView(AppIcon::lockShield, AppIconVariant::outline, 32, this);
    icon->setColor(DesignTokens::accent());
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(AccountPageStyle::label(reason, Style::body, Tone::primary, this, true));
    column->addWidget(AccountPageStyle::label(tr("输入系统登录密码"), Style::caption, Tone::secondary, this));
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(tr("系统登录密码"));
    m_password->setMinimumWidth(260);
    column->addWidget(m_password);
    auto* buttons = new QDialogButtonBox(this);
    // The same prompt confirms the password when the lock is armed: the button names neither.
    m_confirm = buttons->addButton(tr("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    // Makes Return in the password field confirm the dialog.
    m_confirm->setDefault(true);
    column->addWidget(buttons);
    // Goes straight to accept without looking at the field, so an empty entry is accepted and
    // yields an empty array.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_password->setFocus();
}

LoginPasswordDialog::~LoginPasswordDialog()
{
    // Covers the rejected dialog, where nobody called takePassword. The field is a child and is
    // destroyed after this body, so the pointer is still valid.
    m_password->clear();
}

QByteArray LoginPasswordDialog::takePassword()
{
    QString text = m_password->text();
    // Must come before the zeroing below, which empties the source of this conversion.
    QByteArray bytes = text.toUtf8();
    sodium_memzero(text.data(), std::size_t(text.size()) * sizeof(QChar));
    m_password->clear();
    return bytes;
}

} // namespace tessarin
