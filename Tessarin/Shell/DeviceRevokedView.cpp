/*
 * Shows the page for a removed device and runs the relink. A click on the button goes to
 * requestRelink(), which asks for confirmation; agreeing calls startRelink(), which awaits the
 * model. m_working is set for the length of that call, blocks a second start and, through
 * refresh(), disables the button and changes its text. Messages from the model reach the page as
 * its banner, which refresh() copies when it changes.
 */
#include "Tessarin/Shell/DeviceRevokedView.h"

#include "Tessarin/Account/AccountPageStyle.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/SettingsConfirmation.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

namespace {
QLabel* caption(const QString& text, const ColorToken& color)
{
    QLabel* label = plainLabel(text, Typography::font(Typography::Style::caption), color);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
} // namespace

DeviceRevokedView::DeviceRevokedView(AppModel* model, QWidget* parent)
    : QWidget(parent), m_model(model), m_banner(caption({}, DesignTokens::systemRed())),
      m_button(new QPushButton(tr("扫码重新登入")))
{
    auto* outer = new QVBoxLayout(this);
    auto* column = new QWidget;
    column->setFixedWidth(420);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(20);
    auto* icon = new AppIconView(AppIcon::alertTriangle, AppIconVariant::outline, 42);
    icon->setColor(DesignTokens::systemOrange());
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(tr("本机已被移除"));
    title->setFont(Typography::font(Typography::Style::title2, QFont::Medium));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(caption(tr("本机已在你的其他设备上被移除，无法继续收发消息。扫码重新登入同一账号后，本机保留的聊天记录会接回。"),
                              DesignTokens::secondaryLabel()));
    layout->addWidget(m_banner);
    AccountPageStyle::makeProminent(m_button, DesignTokens::accent().in(this));
    m_button->setDefault(true);
    connect(m_button, &QPushButton::clicked, this, &DeviceRevokedView::requestRelink);
    layout->addWidget(m_button, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    if (m_model)
        connect(m_model, &AppModel::bannerChanged, this, &DeviceRevokedView::refresh);
    refresh();
}

void DeviceRevokedView::requestRelink()
{
    // m_confirmation clears itself when the question is destroyed, so testing it allows one
    // question at a time and a new one once the old is gone.
    if (m_working || !m_model || m_confirmation)
        return;
    QPointer<DeviceRevokedView> self(this);
    m_confirmation = askToConfirm(this, tr("删除本机的账号密钥？"),
                 tr("扫码重新登入前，本机保存的账号密钥会被删除，无法恢复。如果本机是这个账号唯一的设备，删除后这个账号将再也无法登入。"
                    "本机的聊天记录会保留，用同一账号重新登入后会接回。"),
                 tr("删除密钥并重新登入"), [self] {
                     if (self)
                         self->startRelink();
                 });
}

QMessageBox* DeviceRevokedView::relinkConfirmation() const
{
    return m_confirmation;
}

void DeviceRevokedView::startRelink()
{
    // Tested again because this method is public and can be called without the question. The flag
    // is set before the coroutine starts, so a second call returns here.
    if (m_working || !m_model)
        return;
    m_working = true;
    refresh();
    // The lambda captures nothing: it is a temporary that is gone at the end of this statement,
    // while parameters are copied into the coroutine frame and last until it ends. The view may be
    // deleted during the wait, so it is tested before being touched.
    [](QPointer<DeviceRevokedView> view, AppModel* model) -> QCoro::Task<void> {
        co_await model->relinkAfterRevocation();
        if (view) {
            view->m_working = false;
            view->refresh();
        }
    }(QPointer<DeviceRevokedView>(this), m_model);
}

void DeviceRevokedView::refresh()
{
    const auto banner = m_model ? m_model->banner() : std::nullopt;
    m_banner->setText(banner ? labelPreview(banner->text) : QString());
    m_banner->setVisible(banner.has_value());
    m_button->setEnabled(!m_working);
    m_button->setText(m_working ? tr("正在处理…") : tr("扫码重新登入"));
}

} // namespace tessarin
