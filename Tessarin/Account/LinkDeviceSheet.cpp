/*
 * Shows one step of the device-linking flow at a time and reports the user's choices through the
 * callbacks in Actions; it does no linking itself. The owner drives it: setStage stores the new
 * stage, clears the flags of the old one and rebuilds the scrolled content, then the sheet is
 * resized to fit. Title, cancel and confirm buttons live as long as the sheet, while the other
 * parts belong to a stage and their pointers are null outside it. Clicks and scans set a flag
 * before calling out, so each is reported once per stage, and refreshControls derives the enabled
 * states from those flags.
 */
#include "Tessarin/Account/LinkDeviceSheet.h"

#include "Tessarin/Account/AccountPageStyle.h"
#include "Tessarin/Account/QRCodeView.h"
#include "Tessarin/Account/QRScanner.h"
#include "Tessarin/Account/QRScannerView.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/AppearanceFollower.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/IconLabel.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Design/Typography.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tessarin {
namespace {

using AccountPageStyle::Tone;
using Typography::Style;

// Pixels above the content of the finished stages and of a transfer without a code. The role
// choice uses 40 instead, and the stages that set nothing get 0.
constexpr int finishedTopPadding = 70;

// The six digits in two groups on the secondary background; one element for a screen reader.
class CodeBlock : public QWidget {
public:
    explicit CodeBlock(const QString& code, QWidget* parent) : QWidget(parent)
    {
        QFont digits = Typography::systemFont(44, QFont::Medium);
        digits.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        digits.setStyleHint(QFont::Monospace);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 20, 0, 20);
        row->setSpacing(24);
        row->addStretch(1);
        // Splits after the third character: "123456" gives "123" and "456". A code of three
        // characters or fewer leaves the second label empty, and an empty code leaves both empty.
        for (const QString& group : {code.left(3), code.mid(3)}) {
            auto* label = new QLabel(group, this);
            label->setTextFormat(Qt::PlainText);
            label->setFont(digits);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            label->setAccessibleName(QString());
            row->addWidget(label);
        }
        row->addStretch(1);
        setAccessibleName(LinkDeviceSheet::codeAccessibleName(code));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        // The colour is looked up at each paint, so no appearance callback is needed for this
        // background.
        painter.fillPath(path, DesignTokens::panelBackground().in(this));
    }
};

QLabel* textLabel(const QString& text, Style style, Tone tone, QWidget* parent)
{
    return AccountPageStyle::label(text, style, tone, parent);
}

// Sets several roles because styles differ in the one they draw with; Highlight is the role that
// commonly fills a progress bar.
void tint(QWidget* widget, const QColor& color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::Highlight, color);
    widget->setPalette(p);
}

} // namespace

// Builds the permanent frame first and calls rebuild last, since rebuild uses the scroll body and
// both bottom buttons. The actions and the scanner factory may be empty: each is tested before it
// is called.
LinkDeviceSheet::LinkDeviceSheet(Stage stage, std::optional<Proto::Platform> selectedTarget, Actions actions,
                                 ScannerFactory scannerFactory, QWidget* parent)
    : QDialog(parent), m_stage(std::move(stage)), m_selectedTarget(selectedTarget), m_actions(std::move(actions)),
      m_scannerFactory(std::move(scannerFactory))
{
    setWindowTitle(tr("设备扫码链接"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(16);
    outer->addWidget(textLabel(tr("设备扫码链接"), Style::headline, Tone::primary, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollBody = new QWidget;
    m_scrollBody->setAutoFillBackground(false);
    auto* bodyLayout = new QVBoxLayout(m_scrollBody);
    bodyLayout->setContentsMargins(0, 4, 0, 4);
    // The body has its layout before it is handed over, because QScrollArea does not show a widget
    // whose layout is added afterwards. The scroll area also takes ownership, which is why the
    // body was created without a parent.
    m_scroll->setWidget(m_scrollBody);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);

    outer->addWidget(separatorLine());

    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    m_cancel = new QPushButton(this);
    // Return triggers cancel, never confirm. The other buttons built in this class turn
    // autoDefault off, because in a dialog an auto-default button becomes the default while it has
    // the focus.
    m_cancel->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_actions.onCancel)
            m_actions.onCancel();
    });
    bar->addWidget(m_cancel);
    m_confirm = new QPushButton(tr("数字相同，确认"), this);
    m_confirm->setAutoDefault(false);
    AccountPageStyle::makeProminent(m_confirm, DesignTokens::brandGreen().in(this));
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // Checks the rule again at the click instead of relying on the enabled state. The flag and
        // the refresh come before the callback, since onConfirm may call setStage at once, and
        // that resets the flag for the new stage.
        if (!canConfirm(m_stage, m_confirmed, m_selectedTarget))
            return;
        m_confirmed = true;
        refreshControls();
        if (m_actions.onConfirm)
            m_actions.onConfirm();
    });
    bar->addWidget(m_confirm);
    outer->addLayout(bar);
    // The platform rows' style sheets hold resolved colours.
    followAppearance(this, this, [this](Appearance) { refreshPlatformButtons(); });
    rebuild();
}

// ---- Rules --------------------------------------------------------------------------------

bool LinkDeviceSheet::containsNonDigit(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return c < '0' || c > '9'; });
}

// The one rule for the confirm button, used both to enable it and to accept its click. It needs a
// confirming stage with a code that has not been confirmed yet, and the authorizer must also have
// picked a platform. "123456" passes; "12345" fails on length and "12 456" on the space.
bool LinkDeviceSheet::canConfirm(const Stage& stage, bool confirmed, std::optional<Proto::Platform> selectedTarget)
{
    const bool confirming = stage.is(Stage::Kind::confirmingAsNewDevice) || stage.is(Stage::Kind::confirmingAsAuthorizer);
    if (!confirming || confirmed || !stage.code)
        return false;
    if (stage.is(Stage::Kind::confirmingAsAuthorizer) && !selectedTarget)
        return false;
    // Six user-perceived characters, every byte an ASCII digit.
    return stage.code->size() == 6 && !containsNonDigit(*stage.code);
}

double LinkDeviceSheet::clampedProgress(double progress)
{
    // NaN would pass through std::clamp unchanged and then be rounded to an integer. Infinities
    // are also caught here and count as 0, not as full progress.
    if (!std::isfinite(progress))
        return 0;
    return std::clamp(progress, 0.0, 1.0);
}

// Puts a space between the characters so that a screen reader can speak them one by one: "123456"
// is announced as the prefix followed by "1 2 3 4 5 6".
QString LinkDeviceSheet::codeAccessibleName(const QString& code)
{
    QStringList characters;
    for (const QChar c : code)
        characters.append(QString(c));
    return tr("确认码 ") + characters.join(QLatin1Char(' '));
}

QString LinkDeviceSheet::platformName(Proto::Platform platform)
{
    switch (platform) {
    case Proto::Platform::iOS: return QStringLiteral("iPhone / iPad");
    case Proto::Platform::macOS: return tr("电脑");
    case Proto::Platform::windows: return QStringLiteral("Windows");
    case Proto::Platform::android: return QStringLiteral("Android");
    }
    return {};
}

// ---- Stage and target -----------------------------------------------------------------

void LinkDeviceSheet::setStage(Stage stage)
{
    // A stage equal to the current one changes nothing, so sending it again neither clears a
    // half-typed link nor enables a confirm button that was already used.
    if (stage == m_stage)
        return;
    m_stage = std::move(stage);
    // These flags belong to the stage that has just ended. They are cleared before rebuild, whose
    // refreshControls call reads them for the new controls.
    m_submitted = false;
    m_confirmed = false;
    m_copied = false;
    rebuild();
}

// The only place here that changes the chosen platform after construction. A click on a row just
// reports the choice; the owner answers by calling this, which moves the check mark and may enable
// the confirm button.
void LinkDeviceSheet::setSelectedTarget(std::optional<Proto::Platform> target)
{
    m_selectedTarget = target;
    refreshPlatformButtons();
    refreshControls();
}

QString LinkDeviceSheet::pastedLink() const
{
    return m_pasteField ? m_pasteField->text() : QString();
}

// Finds a row by the number stored in its "platform" property. The list is filled only in the
// authorizer's confirming stage, so elsewhere this returns null.
QPushButton* LinkDeviceSheet::platformButton(Proto::Platform platform) const
{
    for (const QPointer<QPushButton>& button : m_platformButtons) {
        if (button && button->property("platform").toInt() == int(platform))
            return button;
    }
    return nullptr;
}

int LinkDeviceSheet::stageTopPadding() const
{
    return m_topPadding;
}

// Escape and the window's close button arrive here through QDialog. The base class is not called,
// so the sheet stays open until its owner closes it; the cancel button reports the same action.
void LinkDeviceSheet::reject()
{
    if (m_actions.onCancel)
        m_actions.onCancel();
}

void LinkDeviceSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DesignTokens::contentBackground().in(this));
}

// ---- Building the stage ---------------------------------------------------------------

void LinkDeviceSheet::rebuild()
{
    // The old content is deleted later, not now: setStage may be called from a click handler of
    // one of its own buttons, which must still exist when that handler returns. Until then it is
    // hidden and out of the layout, so it takes no part in the measuring.
    if (m_content) {
        m_scrollBody->layout()->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    // The old stage's parts go with it, even before their deferred deletion.
    m_stageTitle = nullptr;
    m_qr = nullptr;
    m_copy = m_pasteButton = m_newDeviceRole = m_authorizerRole = nullptr;
    m_scanner = nullptr;
    m_waiting = m_scannerSlot = m_codeBlock = nullptr;
    m_pasteField = nullptr;
    m_progress = nullptr;
    m_platformButtons.clear();
    // Back to zero before the builder runs, because only some builders set it. The value is
    // applied to the column after the switch, when the builder has made its choice.
    m_topPadding = 0;
    m_content = new QWidget(m_scrollBody);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    switch (m_stage.kind) {
    case Stage::Kind::chooseRole: buildChooseRole(column); break;
    case Stage::Kind::showingQR: buildShowingQR(column); break;
    case Stage::Kind::scanning: buildScanning(column); break;
    case Stage::Kind::confirmingAsNewDevice: buildConfirming(column, false); break;
    case Stage::Kind::confirmingAsAuthorizer: buildConfirming(column, true); break;
    case Stage::Kind::waitingForPeerConfirmation: buildWaiting(column); break;
    case Stage::Kind::transferring: buildTransferring(column); break;
    case Stage::Kind::done:
    case Stage::Kind::sent: buildFinished(column); break;
    case Stage::Kind::failed: buildFailed(column); break;
    }
    column->addStretch(1);
    column->setContentsMargins(0, m_topPadding, 0, 0);
    static_cast<QVBoxLayout*>(m_scrollBody->layout())->addWidget(m_content);
    // At once, not on the layout's later turn: the sheet's height is measured from it below.
    m_content->show();

    // In these stages there is nothing left to cancel, so the button reads as close; it still
    // calls onCancel.
    const bool finished = m_stage.is(Stage::Kind::done) || m_stage.is(Stage::Kind::sent) || m_stage.is(Stage::Kind::failed);
    m_cancel->setText(finished ? tr("关闭") : tr("取消"));
    // The label and visibility of the bottom buttons are settled before fitToContent, which counts
    // the button bar in the height.
    m_confirm->setVisible(m_stage.is(Stage::Kind::confirmingAsNewDevice) || m_stage.is(Stage::Kind::confirmingAsAuthorizer));
    refreshControls();
    fitToContent();
    // Focus goes to the control the stage is about. In the confirming stages it goes to cancel, so
    // a stray key press does not confirm a code nobody has compared.
    if (m_stage.is(Stage::Kind::scanning) && m_pasteField)
        m_pasteField->setFocus();
    else if (m_stage.is(Stage::Kind::chooseRole) && m_newDeviceRole)
        m_newDeviceRole->setFocus();
    else
        m_cancel->setFocus();
}

// Adds up the height of everything outside the scroll area, adds what the content needs at the
// fixed width, and fixes the sheet at that size. It must run after each rebuild, because a fixed
// size does not follow its content.
void LinkDeviceSheet::fitToContent()
{
    // Everything but the scrolled stage keeps its own height; the stage gets what it needs at
    // the sheet's width (the scroll bar stays hidden when it fits). Only a screen too small
    // for that leaves the rest to scrolling.
    auto* outer = static_cast<QVBoxLayout*>(layout());
    int chrome = outer->contentsMargins().top() + outer->contentsMargins().bottom();
    int shown = 0;
    for (int i = 0; i < outer->count(); ++i) {
        QLayoutItem* item = outer->itemAt(i);
        if (item->isEmpty())
            continue;
        // Counts only items that take up room, as the layout puts no spacing around empty ones.
        // With title, stage, separator and button bar there are three gaps of 16, so 48 pixels,
        // plus 40 for the top and bottom margins.
        ++shown;
        if (item->widget() != m_scroll)
            chrome += item->sizeHint().height();
    }
    chrome += outer->spacing() * (shown - 1);
    const int bodyWidth = sheetWidth - outer->contentsMargins().left() - outer->contentsMargins().right();
    QLayout* body = m_scrollBody->layout();
    // Wrapped labels need more lines at a smaller width, so the height is asked for at the real
    // body width; the plain size hint serves only content whose height does not depend on width.
    const int bodyHeight = body->hasHeightForWidth() ? body->totalHeightForWidth(bodyWidth) : body->totalSizeHint().height();
    // sheetHeight is a lower bound that wins even over the screen: short content is padded up to
    // it, tall content grows until it reaches the available screen height, and a screen lower than
    // sheetHeight still gets sheetHeight.
    int height = std::max(sheetHeight, chrome + bodyHeight);
    if (const QScreen* display = screen())
        height = std::min(height, std::max(sheetHeight, display->availableGeometry().height()));
    setFixedSize(sheetWidth, height);
}

// Both buttons report through onPickRole, true for the new device and false for the one already
// signed in. The sheet does not change stage by itself; it waits for setStage.
void LinkDeviceSheet::buildChooseRole(QVBoxLayout* column)
{
    m_topPadding = 40;
    column->setSpacing(20);
    auto* icon = new AppIconView(AppIcon::linkDevices, AppIconVariant::outline, 44, m_content);
    icon->setColor(DesignTokens::brandGreen());
    column->addWidget(icon, 0, Qt::AlignHCenter);
    m_stageTitle = AccountPageStyle::label(tr("请选择本机的角色"), Style::title3, Tone::primary, m_content, true);
    column->addWidget(m_stageTitle);
    m_newDeviceRole = new QPushButton(tr("这是新设备，我要登录"), m_content);
    m_newDeviceRole->setAutoDefault(false);
    AccountPageStyle::makeProminent(m_newDeviceRole, DesignTokens::brandGreen().in(this));
    connect(m_newDeviceRole, &QPushButton::clicked, this, [this] {
        if (m_actions.onPickRole)
            m_actions.onPickRole(true);
    });
    column->addWidget(m_newDeviceRole, 0, Qt::AlignHCenter);
    m_authorizerRole = new QPushButton(tr("这是已登录设备，授权另一台设备"), m_content);
    m_authorizerRole->setAutoDefault(false);
    AccountPageStyle::makeBordered(m_authorizerRole);
    connect(m_authorizerRole, &QPushButton::clicked, this, [this] {
        if (m_actions.onPickRole)
            m_actions.onPickRole(false);
    });
    column->addWidget(m_authorizerRole, 0, Qt::AlignHCenter);
}

void LinkDeviceSheet::buildShowingQR(QVBoxLayout* column)
{
    column->setSpacing(12);
    auto* platform = AccountPageStyle::label(tr("本机平台：%1").arg(m_stage.platformLabel), Style::callout,
                                             Tone::secondary, m_content, true);
    column->addWidget(platform);
    m_stageTitle = AccountPageStyle::label(tr("等待已登录设备扫码"), Style::title3, Tone::primary, m_content, true);
    column->addWidget(m_stageTitle);
    QRCodeView::Options options;
    options.size = 220;
    options.correctionLevel = QStringLiteral("M");
    options.accessibilityName = tr("设备链接二维码");
    m_qr = new QRCodeView(m_stage.payload, options, m_content);
    column->addWidget(m_qr, 0, Qt::AlignHCenter);
    column->addWidget(AccountPageStyle::label(tr("在已登录的设备上打开 Tessarin 扫描上方二维码"), Style::caption,
                                              Tone::secondary, m_content, true));
    m_copy = new QPushButton(tr("复制链接"), m_content);
    m_copy->setAutoDefault(false);
    AccountPageStyle::makeBordered(m_copy);
    setTokenIcon(m_copy, AppIcon::copy, AppIconVariant::outline, 15, DesignTokens::primaryLabel());
    // The handler keeps its own copy of the payload, so the button copies exactly the link that
    // this QR code shows.
    const QString link = m_stage.payload;
    connect(m_copy, &QPushButton::clicked, this, [this, link] { copyLink(link); });
    column->addWidget(m_copy, 0, Qt::AlignHCenter);
}

void LinkDeviceSheet::buildScanning(QVBoxLayout* column)
{
    column->setSpacing(12);
    m_stageTitle = textLabel(tr("扫描新设备上的二维码"), Style::title3, Tone::primary, m_content);
    column->addWidget(m_stageTitle);
    m_scannerSlot = new QWidget(m_content);
    // A fixed height, because showSubmitted later swaps the scanner for a waiting row: the parts
    // below stay where they are and the sheet need not be measured again.
    m_scannerSlot->setFixedHeight(190);
    auto* slot = new QVBoxLayout(m_scannerSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    // The scanner may still hold this callback when the sheet is gone; the guarded pointer then
    // turns the call into nothing. A scan takes the same path as a pasted link, so the two cannot
    // both be reported.
    auto onScan = [sheet = QPointer<LinkDeviceSheet>(this)](QString text) {
        if (sheet)
            sheet->submitPastedLink(text);
    };
    // Without a factory the view is created without being given a scanner.
    m_scanner = m_scannerFactory ? new QRScannerView(m_scannerFactory(), onScan, m_scannerSlot)
                                 : new QRScannerView(onScan, m_scannerSlot);
    slot->addWidget(m_scanner);
    column->addWidget(m_scannerSlot);
    column->addWidget(textLabel(tr("手动粘贴链接"), Style::title3, Tone::primary, m_content));
    m_pasteField = new QLineEdit(m_content);
    m_pasteField->setPlaceholderText(QStringLiteral("tessarin-link:1:…"));
    m_pasteField->setAccessibleName(tr("新设备的链接串"));
    // Typing must be able to enable the paste button, and clearing the field to disable it again.
    connect(m_pasteField, &QLineEdit::textChanged, this, &LinkDeviceSheet::refreshControls);
    column->addWidget(m_pasteField);
    m_pasteButton = new QPushButton(tr("使用粘贴的链接"), m_content);
    m_pasteButton->setAutoDefault(false);
    AccountPageStyle::makeBordered(m_pasteButton);
    // With the field still empty the button pastes what was copied: a person who copied the link
    // on the new device presses it first and expects that link to be used.
    connect(m_pasteButton, &QPushButton::clicked, this, [this] {
        if (pastedLink().trimmed().isEmpty())
            m_pasteField->setText(QGuiApplication::clipboard()->text().trimmed());
        submitPastedLink(pastedLink());
    });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &LinkDeviceSheet::refreshControls);
    column->addWidget(m_pasteButton, 0, Qt::AlignLeft);
}

// The one label here that is built as rich text, for the bold part of its sentence. It holds only
// a fixed translated string; values from the stage go through the plain-text labels.
QLabel* LinkDeviceSheet::makeWarning()
{
    auto* warning = new QLabel(m_content);
    warning->setTextFormat(Qt::RichText);
    warning->setWordWrap(true);
    warning->setFont(Typography::font(Style::body));
    warning->setText(tr("<b>请核对两台设备屏幕上的数字完全相同</b>，一致后请在两台设备上分别点击确认。不一致说明有人在中间冒充，请立即取消。"));
    return warning;
}

// The new device shows just the warning and the code. The authorizer also sees the peer's name and
// must choose a platform, without which canConfirm refuses.
void LinkDeviceSheet::buildConfirming(QVBoxLayout* column, bool authorizer)
{
    column->setSpacing(20);
    // A missing code is shown as an empty block, and canConfirm keeps the confirm button disabled.
    const QString code = m_stage.code.value_or(QString());
    if (!authorizer) {
        m_stageTitle = textLabel(tr("已登录设备正在扫码"), Style::title3, Tone::primary, m_content);
        column->addWidget(m_stageTitle);
        column->addWidget(makeWarning());
        column->addWidget(makeCodeBlock(code));
        return;
    }
    m_stageTitle = textLabel(tr("对方设备：%1").arg(m_stage.peerDevice), Style::title3, Tone::primary, m_content);
    m_stageTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_stageTitle);
    column->addWidget(textLabel(tr("请选择新设备类型"), Style::headline, Tone::primary, m_content));
    auto* options = new QVBoxLayout;
    options->setSpacing(8);
    for (Proto::Platform platform : platformOrder) {
        auto* option = new QPushButton(m_content);
        option->setAutoDefault(false);
        option->setCheckable(true);
        // Stored as an int because platformButton and refreshPlatformButtons compare it with the
        // platform converted the same way.
        option->setProperty("platform", int(platform));
        option->setAccessibleName(platformName(platform));
        option->setMinimumHeight(44);
        auto* row = new QHBoxLayout(option);
        row->setContentsMargins(12, 0, 12, 0);
        auto* name = new QLabel(platformName(platform), option);
        name->setTextFormat(Qt::PlainText);
        // The label and the check icon lie on top of the button; without this attribute they would
        // take the clicks meant for it.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(name);
        row->addStretch(1);
        auto* check = new AppIconView(AppIcon::checkCircle, AppIconVariant::filled, 18, option);
        check->setObjectName(QStringLiteral("check"));
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(check);
        // A checkable button flips its own state on every click, so a second click on the chosen
        // row would uncheck it. The refresh sets all rows back to m_selectedTarget, whatever the
        // owner did with the call.
        connect(option, &QPushButton::clicked, this, [this, platform] {
            if (m_actions.onSelectTarget)
                m_actions.onSelectTarget(platform);
            refreshPlatformButtons(); // the model's answer decides the check
        });
        options->addWidget(option);
        m_platformButtons.append(option);
    }
    column->addLayout(options);
    refreshPlatformButtons();
    column->addWidget(makeWarning());
    column->addWidget(makeCodeBlock(code));
}

// Keeps the code on screen after this side has confirmed, so that it can still be compared on the
// other device.
void LinkDeviceSheet::buildWaiting(QVBoxLayout* column)
{
    column->setSpacing(20);
    m_stageTitle = textLabel(tr("已确认，等待另一台设备确认…"), Style::title3, Tone::primary, m_content);
    column->addWidget(m_stageTitle);
    column->addWidget(makeCodeBlock(m_stage.code.value_or(QString())));
    column->addWidget(new Spinner(20, m_content), 0, Qt::AlignHCenter);
}

// Serves both directions, told apart by the code: with one, this device is sending account
// material and the code stays visible; without one, it is importing history and the content starts
// lower.
void LinkDeviceSheet::buildTransferring(QVBoxLayout* column)
{
    column->setSpacing(16);
    m_topPadding = m_stage.code ? 0 : finishedTopPadding;
    m_stageTitle = textLabel(m_stage.code ? tr("正在发送账号材料…") : tr("正在导入聊天记录…"), Style::title3, Tone::primary,
                             m_content);
    column->addWidget(m_stageTitle);
    if (m_stage.code)
        column->addWidget(makeCodeBlock(*m_stage.code));
    m_progress = new QProgressBar(m_content);
    m_progress->setRange(0, 1000);
    // The bar counts in thousandths, finer than whole percent: 0.4567 becomes 456.7 and is rounded
    // to 457.
    m_progress->setValue(int(std::lround(clampedProgress(m_stage.progress) * 1000)));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    tint(m_progress, DesignTokens::brandGreen().in(this));
    column->addWidget(m_progress);
    column->addWidget(textLabel(m_stage.note, Style::callout, Tone::secondary, m_content));
}

void LinkDeviceSheet::buildFinished(QVBoxLayout* column)
{
    column->setSpacing(16);
    m_topPadding = finishedTopPadding;
    auto* icon = new AppIconView(AppIcon::checkCircle, AppIconVariant::filled, 48, m_content);
    icon->setColor(DesignTokens::brandGreen());
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QString title;
    // True when history was kept and nothing was imported. Done with kept history and 0 messages
    // gets the "kept" title alone; with 12 messages it gets "12 imported" and a second line about
    // the kept rest. Done without kept history shows just the count, even when it is 0.
    const bool keptOnly = m_stage.is(Stage::Kind::done) && m_stage.keptHistory && m_stage.messages <= 0;
    if (keptOnly)
        title = tr("继续使用本机保留的聊天记录");
    else if (m_stage.is(Stage::Kind::done))
        title = tr("已导入 %n 条消息", nullptr, m_stage.messages);
    else if (m_stage.messages <= 0)
        title = tr("已发送账号材料");
    else
        title = tr("已发送 %n 条聊天记录", nullptr, m_stage.messages);
    m_stageTitle = AccountPageStyle::label(title, Style::title3, Tone::primary, m_content, true);
    column->addWidget(m_stageTitle);
    if (m_stage.is(Stage::Kind::sent))
        column->addWidget(AccountPageStyle::label(tr("新设备导入完成后即可使用"), Style::callout, Tone::secondary,
                                                  m_content, true));
    else if (m_stage.keptHistory && !keptOnly)
        column->addWidget(AccountPageStyle::label(tr("其余聊天记录本机已保留，继续使用本机保留的聊天记录"), Style::callout,
                                                  Tone::secondary, m_content, true));
}

void LinkDeviceSheet::buildFailed(QVBoxLayout* column)
{
    column->setSpacing(16);
    auto* title = new IconLabel(tr("设备链接失败"), AppIcon::alertTriangle, AppIconVariant::outline, 15, m_content);
    title->titleLabel()->setFont(Typography::font(Style::title3));
    setTokenColor(title->titleLabel(), QPalette::WindowText, DesignTokens::dangerRed());
    title->iconView()->setColor(DesignTokens::dangerRed());
    // The title is the label inside the icon row, not a widget added to the column by itself.
    m_stageTitle = title->titleLabel();
    column->addWidget(title, 0, Qt::AlignLeft);
    auto* message = textLabel(m_stage.message, Style::body, Tone::primary, m_content);
    // Lets the user select the error text and copy it.
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(message);
}

// Also remembers the block in m_codeBlock, which rebuild clears for the next stage.
QWidget* LinkDeviceSheet::makeCodeBlock(const QString& code)
{
    m_codeBlock = new CodeBlock(code, m_content);
    return m_codeBlock;
}

// ---- Actions --------------------------------------------------------------------------

void LinkDeviceSheet::submitPastedLink(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (m_submitted || trimmed.isEmpty())
        return;
    // The flag comes first because showSubmitted disables the controls by it. The callback comes
    // last because it may set a new stage at once, and the waiting row would then be put into the
    // wrong one.
    m_submitted = true;
    showSubmitted();
    if (m_actions.onScanned)
        m_actions.onScanned(trimmed);
}

void LinkDeviceSheet::showSubmitted()
{
    if (m_scannerSlot && m_scanner) {
        // Removing the scanner view stops the camera.
        delete m_scanner;
        auto* waiting = new QWidget(m_scannerSlot);
        auto* row = new QHBoxLayout(waiting);
        row->addStretch(1);
        row->addWidget(new Spinner(16, waiting));
        row->addWidget(textLabel(tr("正在等待确认码…"), Style::callout, Tone::secondary, waiting));
        row->addStretch(1);
        // The row goes into the slot's own layout, taking the place the scanner had.
        m_scannerSlot->layout()->addWidget(waiting);
        m_waiting = waiting;
    }
    refreshControls();
}

void LinkDeviceSheet::copyLink(const QString& link)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(link);
    // Reads the clipboard back, so the button says "copied" only when the text really arrived.
    // Otherwise it keeps or regains its first label, and the user can try again.
    m_copied = clipboard->text() == link;
    if (m_copy)
        m_copy->setText(m_copied ? tr("已复制") : tr("复制链接"));
}

// Can run at any stage, also from the clipboard signal, so the paste controls are tested for null.
// It only derives states from the flags and texts, and may be called as often as needed.
void LinkDeviceSheet::refreshControls()
{
    m_confirm->setEnabled(canConfirm(m_stage, m_confirmed, m_selectedTarget));
    if (m_pasteField)
        m_pasteField->setEnabled(!m_submitted);
    if (m_pasteButton)
        m_pasteButton->setEnabled(!m_submitted && !(pastedLink().trimmed().isEmpty()
                                                    && QGuiApplication::clipboard()->text().trimmed().isEmpty()));
}

// Redraws all platform rows from m_selectedTarget; with no target none is checked. It also runs
// when the appearance changes, because the style sheets contain fixed colour values, and does
// nothing while the list is empty.
void LinkDeviceSheet::refreshPlatformButtons()
{
    const QColor green = DesignTokens::brandGreen().in(this);
    const QColor secondary = DesignTokens::secondaryLabel().in(this);
    for (const QPointer<QPushButton>& button : m_platformButtons) {
        // The list holds guarded pointers, so a row that has been destroyed reads as null and is
        // skipped.
        if (!button)
            continue;
        const bool selected = m_selectedTarget && button->property("platform").toInt() == int(*m_selectedTarget);
        button->setChecked(selected);
        if (auto* check = button->findChild<AppIconView*>(QStringLiteral("check"))) {
            check->setVisible(selected);
            check->setColor(green);
        }
        // The chosen row has border and name in green; the others have a secondary border and a
        // name in the primary label colour. The name is a child label, which is why the sheet
        // needs its own rule for it.
        const QColor border = selected ? green : secondary;
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: 1px solid %1;"
                                             " border-radius: 6px; }"
                                             "QPushButton QLabel { color: %2; }")
                                  .arg(border.name(QColor::HexArgb),
                                       (selected ? green : DesignTokens::primaryLabel().in(this)).name(QColor::HexArgb)));
    }
}

} // namespace tessarin
