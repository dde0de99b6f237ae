/*
 * Builds a window-modal prompt that lets the user deregister only after retyping the account name.
 * Each edit compares the typed text with the stored name and switches the destructive button on or
 * off, and the click handler compares once more before it announces the confirmation. The dialog
 * does no account work itself: it closes, then emits a signal for its owner to act on. An empty
 * stored name can never be confirmed.
 */
#include "Tessarin/Settings/AccountDeregisterDialog.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/Typography.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

AccountDeregisterDialog::AccountDeregisterDialog(const QString& username, QWidget* parent)
    : QDialog(parent), m_username(username), m_name(new QLineEdit), m_deregister(new QPushButton(tr("永久注销账号"))),
      m_cancel(new QPushButton(tr("取消")))
{
    setWindowTitle(tr("永久注销账号"));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    column->addWidget(plainLabel(tr("永久注销账号"), Typography::font(Typography::Style::headline, QFont::DemiBold),
                                 DesignTokens::primaryLabel()));
    QLabel* message = plainLabel(tr("这是本账号下最后一台设备，退出将永久注销账号，聊天身份无法恢复。"),
                                 Typography::font(Typography::Style::body), DesignTokens::primaryLabel());
    message->setWordWrap(true);
    column->addWidget(message);
    // One pass: a name holding "%1" stays as it is.
    const QString prompt = tr("请输入账号名“%1”以确认注销").arg(username);
    QLabel* promptLabel = plainLabel(prompt, Typography::font(Typography::Style::callout),
                                     DesignTokens::secondaryLabel());
    promptLabel->setWordWrap(true);
    column->addWidget(promptLabel);
    m_name->setAccessibleName(prompt);
    column->addWidget(m_name);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_deregister);
    column->addSpacing(6);
    column->addLayout(buttons);
    // Return in the name field triggers the default button, so it cancels instead of
    // deregistering.
    m_cancel->setDefault(true);
    m_deregister->setAutoDefault(false);
    m_deregister->setEnabled(false);

    // With the name "Ann", "ann" and "Ann " both leave the button disabled.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& typed) {
        m_deregister->setEnabled(!m_username.isEmpty() && typed == m_username);
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_deregister, &QPushButton::clicked, this, [this] {
        if (m_name->text() != m_username || m_username.isEmpty())
            return;
        // accept() closes the dialog, but WA_DeleteOnClose deletes it through the event loop, so
        // the object still exists for the emit below.
        accept();
        emit deregisterConfirmed();
    });
}

} // namespace tessarin
