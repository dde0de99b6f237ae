/*
 * Shows the locked page and runs its unlock attempt. A press sets the busy state and starts a
 * coroutine that awaits the model; when that returns, a callback restores the button if the page
 * still exists. The result itself is not read here: messages arrive separately through the model's
 * banner signal.
 */
#include "Tessarin/Account/LockedAccountView.h"

#include "Tessarin/Account/AccountPageStyle.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Platform/Auth/PamPasswordCheck.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {
namespace {

using AccountPageStyle::Tone;
using Typography::Style;

// Not tied to the page: it still resets the button when the page is gone after a success.
QCoro::Task<void> runUnlock(AppModel* model, std::function<void()> finished)
{
    co_await model->unlockWithDeviceAuthentication();
    // Runs once the model's attempt has returned, whatever its result, so the callback must cope
    // with a page that is already gone.
    finished();
}

} // namespace

LockedAccountView::LockedAccountView(AppModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(18);
    column->addStretch(1);
    auto* icon = new AppIconView(AppIcon::lockShield, AppIconVariant::outline, 44, this);
    icon->setColor(DesignTokens::secondaryLabel());
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(AccountPageStyle::label(tr("Tessarin 已锁定"), Style::title2, Tone::primary, this, true), 0,
                      Qt::AlignHCenter);
    column->addWidget(AccountPageStyle::label(tr("使用系统登录密码解锁。"), Style::body, Tone::secondary, this, true), 0,
                      Qt::AlignHCenter);
    // Somebody whose password stopped working (removed, locked, changed) needs the way out.
    const QString user = PamPasswordCheck::currentUser();
    m_help = AccountPageStyle::label(
        user.isEmpty() ? tr("密码不起作用时，请本机管理员为你的系统账号设置或解锁登录密码，然后再点“解锁”。聊天记录一直保存在本机。")
                       : tr("密码不起作用时，请本机管理员为系统账号“%1”设置或解锁登录密码，然后再点“解锁”。聊天记录一直保存在本机。")
                             .arg(user),
        Style::caption, Tone::secondary, this, true);
    m_help->setFixedWidth(380);
    // The wrapped text's height depends on its width, so it is computed for the same 380 that is
    // fixed above; change both numbers together.
    m_help->setFixedHeight(m_help->heightForWidth(380));
    column->addWidget(m_help, 0, Qt::AlignHCenter);
    m_unlock = new QPushButton(tr("解锁"), this);
    AccountPageStyle::makeProminent(m_unlock, DesignTokens::brandGreen().in(this));
    m_unlock->setAutoDefault(false);
    column->addWidget(m_unlock, 0, Qt::AlignHCenter);
    m_banner = AccountPageStyle::label({}, Style::caption, Tone::secondary, this, true);
    column->addWidget(m_banner, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(m_unlock, &QPushButton::clicked, this, &LockedAccountView::unlock);
    connect(m_model, &AppModel::bannerChanged, this, &LockedAccountView::refreshBanner);
    // The signal reports changes alone, so a banner that was set before this page existed is
    // fetched here.
    refreshBanner();
}

void LockedAccountView::unlock()
{
    // A second call during a running attempt is dropped, so one page never has two checks open at
    // once.
    if (m_unlocking)
        return;
    // Set before the coroutine starts: it runs at once up to its first suspension and could
    // already call the callback, whose reset must come last.
    setUnlocking(true);
    runUnlock(m_model, [page = QPointer<LockedAccountView>(this)] {
        if (page)
            page->setUnlocking(false);
    });
}

void LockedAccountView::setUnlocking(bool unlocking)
{
    // The flag, the title and the enabled state change together here, so the guard in unlock and
    // what the button shows cannot drift apart.
    m_unlocking = unlocking;
    m_unlock->setText(unlocking ? tr("正在验证…") : tr("解锁"));
    m_unlock->setEnabled(!unlocking);
}

void LockedAccountView::refreshBanner()
{
    const auto banner = m_model->banner();
    m_banner->setText(banner ? labelPreview(banner->text) : QString());
    // Without a banner the label is hidden as well as emptied, so it takes no room in the column.
    m_banner->setVisible(banner.has_value());
}

void LockedAccountView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DesignTokens::contentBackground().in(this));
}

} // namespace tessarin
