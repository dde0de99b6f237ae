/*
 * Lays out the sign-up page and drives one registration at a time. Edits in either field
 * re-evaluate the register button; a click or Return leads to submit, which checks the input, sets
 * the working state and starts a coroutine on the model. When that returns, a guarded callback
 * ends the working state if the page still exists. Errors are not handled here but shown from the
 * model's banner, and the scan link merely starts a device link on the model.
 */
#include "Tessarin/Account/OnboardingView.h"

#include "Tessarin/Account/AccountPageStyle.h"
#include "Tessarin/Account/OnboardingInput.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/DeviceLinkModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {
namespace {

using AccountPageStyle::Tone;
using Typography::Style;

// Not tied to the page: a registration runs to its end even when the page goes away.
QCoro::Task<void> runRegistration(AppModel* model, QString inviteCode, QString username, std::function<void()> finished)
{
    // The strings are taken by value, so they live in the coroutine's frame and do not depend on
    // the fields of a page that may be gone.
    co_await model->registerAccount(std::move(inviteCode), std::move(username));
    finished();
}

QVBoxLayout* fieldStack(const QString& title, QLineEdit* field, QWidget* parent)
{
    auto* stack = new QVBoxLayout;
    stack->setSpacing(4);
    stack->addWidget(AccountPageStyle::label(title, Style::caption, Tone::secondary, parent));
    stack->addWidget(field);
    return stack;
}

} // namespace

OnboardingView::OnboardingView(AppModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setAutoFillBackground(true);
    auto* content = new QWidget(this);
    // The width is fixed and the stretches of the page layout take up the rest, so the content
    // stays centred in a window of another size.
    content->setFixedWidth(pageWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(20);

    // Header.
    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    auto* icon = new AppIconView(AppIcon::lockShield, AppIconVariant::outline, 42, content);
    icon->setColor(DesignTokens::accent());
    header->addWidget(icon, 0, Qt::AlignHCenter);
    header->addWidget(AccountPageStyle::label(QStringLiteral("Tessarin"), Style::title, Tone::primary, content, true,
                                              QFont::Medium));
    header->addWidget(AccountPageStyle::label(tr("端到端加密，服务器读不到你的消息"), Style::caption, Tone::secondary,
                                              content, true));
    column->addLayout(header);

    // Fields.
    m_username = new QLineEdit(content);
    m_username->setPlaceholderText(tr("2-32 个字符，限字母数字与下划线"));
    m_username->setAccessibleName(tr("用户名"));
    m_invite = new QLineEdit(content);
    m_invite->setPlaceholderText(QStringLiteral("XXXXX-XXXXX-XXXXX-XXXXX"));
    m_invite->setAccessibleName(tr("邀请码"));
    const QFont mono = AccountPageStyle::monospaced(Style::body);
    m_invite->setFont(mono);
    m_username->setFont(Typography::font(Style::body));
    for (QLineEdit* field : {m_username, m_invite})
        field->setMinimumHeight(26);
    auto* fields = new QVBoxLayout;
    fields->setSpacing(12);
    fields->addLayout(fieldStack(tr("用户名"), m_username, content));
    fields->addLayout(fieldStack(tr("邀请码"), m_invite, content));
    column->addLayout(fields);

    m_banner = AccountPageStyle::label({}, Style::caption, Tone::danger, content);
    column->addWidget(m_banner);

    // The register button shows a small busy bar in place of its title while working.
    m_register = new QPushButton(tr("注册并登录"), content);
    AccountPageStyle::makeProminent(m_register, DesignTokens::accent().in(this), true);
    // Set apart from the title, which is emptied while working; the button keeps a name for screen
    // readers.
    m_register->setAccessibleName(tr("注册并登录"));
    // A layout on the button itself keeps the busy bar centred over it at whatever size the button
    // gets.
    auto* busy = new QHBoxLayout(m_register);
    busy->setContentsMargins(0, 0, 0, 0);
    m_progress = new QProgressBar(m_register);
    // A range from 0 to 0 makes QProgressBar show a moving busy state instead of a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(64, 6);
    m_progress->setAccessibleName(tr("正在注册"));
    m_progress->hide();
    busy->addWidget(m_progress, 0, Qt::AlignCenter);
    column->addWidget(m_register);

    m_scanLogin = new QPushButton(tr("已有账号？用已登录的设备扫码登录"), content);
    AccountPageStyle::makeLink(m_scanLogin, Style::callout);
    column->addWidget(m_scanLogin, 0, Qt::AlignHCenter);

    column->addWidget(AccountPageStyle::label(
        tr("注册会在本机生成一套密钥并只保存在钥匙串里。服务器只拿到公钥——它没有任何解密能力。"), Style::caption2,
        Tone::tertiary, content, true));

    auto* page = new QVBoxLayout(this);
    page->addStretch(1);
    page->addWidget(content, 0, Qt::AlignHCenter);
    page->addStretch(1);

    setTabOrder(m_username, m_invite);
    connect(m_username, &QLineEdit::textChanged, this, &OnboardingView::updateButton);
    connect(m_invite, &QLineEdit::textChanged, this, &OnboardingView::updateButton);
    // Return here moves on to the invite code; in the invite field it submits.
    connect(m_username, &QLineEdit::returnPressed, this, [this] { m_invite->setFocus(Qt::OtherFocusReason); });
    connect(m_invite, &QLineEdit::returnPressed, this, &OnboardingView::submit);
    connect(m_register, &QPushButton::clicked, this, &OnboardingView::submit);
    connect(m_scanLogin, &QPushButton::clicked, this, &OnboardingView::requestScanLogin);
    connect(m_model, &AppModel::bannerChanged, this, &OnboardingView::refreshBanner);
    refreshBanner();
    // With both fields still empty this disables the button until the input is complete.
    updateButton();
}

bool OnboardingView::canSubmit() const
{
    // Reads the fields afresh, so the button state and submit follow the same rule and neither
    // relies on a stored result.
    return OnboardingInput::canSubmit(m_username->text(), m_invite->text());
}

void OnboardingView::submit()
{
    // Tested and set in one turn, so a click and a Return together start one registration.
    if (!canSubmit() || m_isWorking)
        return;
    // Must precede the coroutine, which runs at once up to its first suspension; if it finished
    // there, setting the state afterwards would leave the page busy for good.
    setWorking(true);
    // The invite code goes first and the user name second; both are strings, so a swap would still
    // compile. The name is sent in the trimmed form that canSubmit counted: " ab " goes out as
    // "ab".
    runRegistration(m_model, OnboardingInput::trimmed(m_invite->text()), OnboardingInput::trimmed(m_username->text()),
                    [page = QPointer<OnboardingView>(this)] {
                        if (page)
                            page->setWorking(false);
                    });
}

void OnboardingView::requestScanLogin()
{
    // True takes the new-device role, as this side is the one that wants to sign in.
    m_model->deviceLink().beginDeviceLink(true);
}

void OnboardingView::setWorking(bool working)
{
    // Has to be stored before updateButton, which reads it to decide whether the button is
    // enabled.
    m_isWorking = working;
    m_register->setText(working ? QString() : tr("注册并登录"));
    m_progress->setVisible(working);
    updateButton();
}

void OnboardingView::updateButton()
{
    // Called on each edit and on each change of the working state, so typing during a registration
    // cannot enable the button again.
    m_register->setEnabled(canSubmit() && !m_isWorking);
}

void OnboardingView::refreshBanner()
{
    const auto banner = m_model->banner();
    // The label is emptied and hidden when there is no banner, so an old error does not linger and
    // the column closes the gap.
    m_banner->setText(banner ? labelPreview(banner->text) : QString());
    m_banner->setVisible(banner.has_value());
}

void OnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Happens on each show, so a page that comes back starts at the user name again.
    m_username->setFocus(Qt::OtherFocusReason);
}

void OnboardingView::keyPressEvent(QKeyEvent* event)
{
    // The register button is the page's default action; the fields handle their own Return.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // QLineEdit passes Return on to its parent after its own signal. Without the two focus tests,
    // Return in the user name would submit here as well as move the focus; by then the focus is on
    // the invite field, so both must be excluded.
    if (isReturn && focusWidget() != m_username && focusWidget() != m_invite) {
        submit();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tessarin
