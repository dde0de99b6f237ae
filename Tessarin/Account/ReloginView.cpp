/*
 * Builds a centred column with two actions, device linking and deletion, and passes both on to the
 * model. Linking is requested on the first show, unless it already runs, and again by its button;
 * deletion goes through the confirmation box. The page keeps no outcome itself: it copies the
 * model's banner into a label whenever that changes.
 */
#include "Tessarin/Account/ReloginView.h"

#include "Tessarin/Account/AccountPageStyle.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/DeviceLinkModel.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {
namespace {

using AccountPageStyle::Tone;
using Typography::Style;

// Not tied to the page: the model reports the outcome through its phase and banner.
QCoro::Task<void> runClear(AppModel* model)
{
    // A QCoro task starts at once and runs on after the caller drops the Task object, so the click
    // handler need not wait for it.
    co_await model->clearLocalData();
}

} // namespace

ReloginView::ReloginView(AppModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    auto* content = new QWidget(this);
    content->setFixedWidth(pageWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(20);

    auto* icon = new AppIconView(AppIcon::lockShield, AppIconVariant::outline, 42, content);
    icon->setColor(DesignTokens::accent());
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(AccountPageStyle::label(tr("扫码登入"), Style::title2, Tone::primary, content, true, QFont::Medium));
    column->addWidget(AccountPageStyle::label(tr("用已登录的设备扫描二维码，继续使用本机保留的聊天记录"), Style::caption,
                                              Tone::secondary, content, true));
    m_banner = AccountPageStyle::label({}, Style::caption, Tone::danger, content, true);
    column->addWidget(m_banner);
    m_showQR = new QPushButton(tr("显示二维码"), content);
    AccountPageStyle::makeProminent(m_showQR, DesignTokens::accent().in(this));
    column->addWidget(m_showQR, 0, Qt::AlignHCenter);
    m_clear = new QPushButton(tr("清除本机记录"), content);
    AccountPageStyle::makeBordered(m_clear, true);
    column->addWidget(m_clear, 0, Qt::AlignHCenter);

    auto* page = new QVBoxLayout(this);
    page->addStretch(1);
    page->addWidget(content, 0, Qt::AlignHCenter);
    page->addStretch(1);

    connect(m_showQR, &QPushButton::clicked, this, &ReloginView::requestDeviceLink);
    connect(m_clear, &QPushButton::clicked, this, &ReloginView::askToClear);
    connect(m_model, &AppModel::bannerChanged, this, &ReloginView::refreshBanner);
    // Picks up a banner that was set before the connection was made.
    refreshBanner();
}

void ReloginView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events also come when a hidden or minimised window returns; only the first may begin
    // linking.
    if (m_appeared)
        return;
    m_appeared = true;
    // A flow that already runs keeps its code on screen.
    if (!m_model->deviceLink().linkStage())
        requestDeviceLink();
}

void ReloginView::requestDeviceLink()
{
    m_model->deviceLink().beginDeviceLink(true);
}

void ReloginView::askToClear()
{
    // The pointer becomes null when the closed box deletes itself, so one box is open at a time
    // and the button works again afterwards.
    if (m_confirmation)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, tr("清除本机记录"), tr("将永久删除本机保留的聊天记录，确定继续？"),
                                QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_confirmClear = box->addButton(tr("清除本机记录"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(tr("取消"), QMessageBox::RejectRole);
    // Enter and Escape both start out on cancel, so neither key deletes anything by itself.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Captures the model, not the page, so a deletion under way does not depend on this view.
    connect(m_confirmClear, &QPushButton::clicked, this, [model = m_model] { runClear(model); });
    m_confirmation = box;
    // open() returns at once; the answer comes through the signals of the buttons.
    box->open();
}

void ReloginView::refreshBanner()
{
    const auto banner = m_model->banner();
    m_banner->setText(banner ? labelPreview(banner->text) : QString());
    m_banner->setVisible(banner.has_value());
}

} // namespace tessarin
