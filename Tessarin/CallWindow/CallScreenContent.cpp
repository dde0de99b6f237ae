/*
 * Draws one call snapshot as a column: title, avatar, name, status with two notices, and a row of
 * buttons. The constructor builds every widget once; after that setCall stores a snapshot and
 * derives texts, hidden widgets and button looks from it. setNow and the monitor's modeChanged
 * signal refresh just the duration and the microphone button in between. Buttons are found by
 * object name, so the names given to addControl and those in updateControls must match.
 */
#include "Tessarin/CallWindow/CallScreenContent.h"

#include "Tessarin/CallWindow/CallButton.h"
#include "Tessarin/CallWindow/CallScreen.h"
#include "Tessarin/Calls/MicrophoneModeMonitor.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/WrappedLines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {

namespace {

QColor whiteAt(double opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

QLabel* textLabel(const QFont& font, const QColor& color)
{
    auto* label = new QLabel;
    // Without this QLabel guesses the format, and a name holding markup would be rendered as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Under an Expanding policy the given height is a preferred size: the spacer takes up spare height
// and can also give way in a short column.
QSpacerItem* flexibleSpace(int minimum)
{
    return new QSpacerItem(0, minimum, QSizePolicy::Minimum, QSizePolicy::Expanding);
}

} // namespace

CallScreenContent::CallScreenContent(const CallCoordinator::ActiveCall& call, const QString& peerName,
                                     MicrophoneModeMonitor& microphoneMode, ProfileAvatarStore* avatarStore,
                                     CallScreenActions actions, QWidget* parent)
    : QWidget(parent), m_call(call), m_microphoneMode(microphoneMode), m_peerName(peerName)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    column->addSpacing(28);
    QLabel* title = textLabel(Typography::font(Typography::Style::headline, QFont::DemiBold), whiteAt(0.7));
    title->setText(CallScreen::tr("语音通话"));
    column->addWidget(title);
    column->addItem(flexibleSpace(36));

    m_avatar = new Avatar(avatarStore, peerName, 112, false, call.peer, 56, false);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    m_name = textLabel(Typography::font(Typography::Style::title, QFont::Bold), Qt::white);
    m_name->setAccessibleName(peerName);
    // Laid out into its lines by showName: never wider than the screen, whatever the name.
    m_name->setMinimumWidth(1);
    // Room for the two lines that showName allows, so the label cannot take height from the
    // spacers.
    m_name->setMaximumHeight(2 * m_name->fontMetrics().lineSpacing() + 2);
    column->addWidget(m_name);
    // The widget has not been laid out yet, so this wrapping is provisional; resizeEvent repeats
    // it at the real width.
    showName();
    column->addSpacing(12);

    auto* status = new QVBoxLayout;
    status->setSpacing(10);
    m_status = textLabel(Typography::font(Typography::Style::body), whiteAt(0.76));
    m_notice = textLabel(Typography::font(Typography::Style::subheadline), DesignTokens::callDanger().light);
    m_audioNotice = textLabel(Typography::font(Typography::Style::subheadline), DesignTokens::callDanger().light);
    m_audioNotice->setObjectName(QStringLiteral("audioNotice"));
    m_audioNotice->setWordWrap(true);
    status->addWidget(m_status);
    status->addWidget(m_notice);
    status->addWidget(m_audioNotice);
    column->addLayout(status);
    column->addItem(flexibleSpace(48));

    auto* controls = new QWidget;
    m_row = new QHBoxLayout(controls);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->addStretch(1);
    // The order of these calls is the order from left to right, and also the order shownControls
    // reports.
    addControl(QStringLiteral("decline"), actions.onDecline);
    addControl(QStringLiteral("answer"), actions.onAccept);
    addControl(QStringLiteral("mute"), actions.onMute);
    addControl(QStringLiteral("microphoneMode"), [this] { m_microphoneMode.showPanel(); });
    addControl(QStringLiteral("cancel"), actions.onHangUp);
    // Shares its action with "cancel"; the two differ in caption and in the phases that show them.
    addControl(QStringLiteral("hangUp"), actions.onHangUp);
    m_row->addStretch(1);
    // The row keeps its height when an ended call empties it, so the rest does not jump.
    controls->setMinimumHeight(m_controls.first()->sizeHint().height());
    column->addWidget(controls);
    column->addSpacing(48);

    connect(&m_microphoneMode, &MicrophoneModeMonitor::modeChanged, this, &CallScreenContent::updateMicrophoneMode);
    // Comes last because it reaches every label and looks up every control without a null check.
    // The null time makes an active call show "00:00" until setNow is called.
    setCall(call, QDateTime());
}

CallButton* CallScreenContent::addControl(const QString& name, const std::function<void()>& action)
{
    // Created without a parent; adding it to the row below gives it to the controls widget, which
    // then owns it.
    auto* button = new CallButton;
    button->setObjectName(name);
    // The action is copied into the connection, and an empty one makes the press do nothing.
    connect(button, &CallButton::clicked, this, [action] {
        if (action)
            action();
    });
    m_row->addWidget(button, 0, Qt::AlignVCenter);
    m_controls.append(button);
    return button;
}

// Gives null for an unknown name. updateControls uses the result directly, so renaming a control
// here or there alone would crash it.
CallButton* CallScreenContent::control(const QString& name) const
{
    for (CallButton* button : m_controls) {
        if (button->objectName() == name)
            return button;
    }
    return nullptr;
}

QStringList CallScreenContent::shownControls() const
{
    QStringList names;
    for (CallButton* button : m_controls) {
        // isHidden reports the explicit hidden state, so the answer is right even before the
        // window is shown, when isVisible would be false for every button.
        if (!button->isHidden())
            names.append(button->objectName());
    }
    return names;
}

void CallScreenContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showName();
}

void CallScreenContent::showName()
{
    // At most two lines, breaking a word too long for one (a long user name), so the name is
    // never cut at both ends of a centred line.
    const QMargins margins = layout()->contentsMargins();
    // A 360-wide widget with margins of 24 on both sides leaves 312 for the name. The floor of 1
    // keeps the width positive before the first layout.
    const int width = std::max(1, this->width() - margins.left() - margins.right());
    const QStringList lines = wrappedLines(
        m_peerName, m_name->font(), width, {.maxLines = 2, .lastLine = LineWrapping::LastLine::ellipsisAdded});
    m_name->setText(lines.join(QLatin1Char('\n')));
}

QString CallScreenContent::shownStatus() const
{
    return m_status->text();
}

QString CallScreenContent::shownNotice() const
{
    // setCall hides the label when it has no text, so hidden and empty mean the same here.
    return m_notice->isHidden() ? QString() : m_notice->text();
}

QString CallScreenContent::shownAudioNotice() const
{
    return m_audioNotice->isHidden() ? QString() : m_audioNotice->text();
}

QString CallScreenContent::statusText(const CallCoordinator::ActiveCall& call)
{
    // Every phase but the ended one returns from this switch; an ended call goes on to the reason
    // below.
    switch (call.phase.kind) {
    case CallPhase::Kind::outgoing:
        // Ringing on the peer's side outranks the expired hint, so a late ring replaces the text
        // saying the peer may be offline.
        if (call.remoteRinging)
            return CallScreen::tr("等待对方接受邀请");
        if (call.ringingHintExpired)
            return CallScreen::tr("对方可能不在线，正在继续呼叫…");
        return CallScreen::tr("正在呼叫…");
    case CallPhase::Kind::incoming: return CallScreen::tr("邀请你语音通话");
    case CallPhase::Kind::connecting: return CallScreen::tr("正在连接…");
    case CallPhase::Kind::active: return QString();
    case CallPhase::Kind::ended: break;
    }
    switch (call.phase.reason) {
    case CallEndReason::declined:
        // On an outgoing call it was the peer who declined. On an incoming one the user did, and
        // the plain ending text is enough.
        return call.direction == CallDirection::outgoing ? CallScreen::tr("对方已拒绝") : CallScreen::tr("通话已结束");
    case CallEndReason::busy: return CallScreen::tr("对方忙线中");
    case CallEndReason::noAnswer: return CallScreen::tr("对方无应答");
    case CallEndReason::failed: return CallScreen::tr("通话失败");
    case CallEndReason::answeredElsewhere: return CallScreen::tr("已在其他设备接听");
    // These reasons share the general ending text after the switch.
    case CallEndReason::hangup:
    case CallEndReason::cancelled:
    case CallEndReason::remoteHangup: break;
    }
    return CallScreen::tr("通话已结束");
}

QString CallScreenContent::networkNotice(const CallCoordinator::ActiveCall& call)
{
    // Reconnecting comes first, whatever the statistics say.
    if (call.reconnecting)
        return CallScreen::tr("网络不稳定，正在重连…");
    const std::optional<CallMediaStats>& stats = call.stats;
    // Either reading is enough and a missing one is skipped. The limits are exclusive: exactly 400
    // ms or 8 percent gives no notice.
    if (stats && ((stats->rttMs && *stats->rttMs > 400) || (stats->packetLossPercent && *stats->packetLossPercent > 8)))
        return CallScreen::tr("网络不佳");
    return QString();
}

QString CallScreenContent::audioNotice(const CallCoordinator::ActiveCall& call)
{
    if (call.phase.isEnded())
        return QString();
    // Both devices are tested together first; otherwise the microphone's text would win and the
    // missing speaker go unmentioned.
    if (!call.audio.microphone && !call.audio.speaker)
        return CallScreen::tr("没有可用的麦克风和扬声器：对方听不到你，你也听不到对方");
    if (!call.audio.microphone)
        return CallScreen::tr("没有可用的麦克风：对方听不到你的声音");
    if (!call.audio.speaker)
        return CallScreen::tr("没有可用的扬声器：你听不到对方的声音");
    return QString();
}

void CallScreenContent::setCall(const CallCoordinator::ActiveCall& call, const QDateTime& now)
{
    // Needs the old snapshot, so it has to run before m_call is replaced.
    if (call.peer != m_call.peer)
        m_avatar->setUser(call.peer);
    // Stored before the calls below, because setNow and updateControls read the call from here.
    m_call = call;
    const bool active = call.phase.kind == CallPhase::Kind::active;
    if (active)
        setNow(now);
    else
        m_status->setText(statusText(call));
    // Leaving the active phase clears the notice, even if the snapshot still carries poor
    // statistics.
    const QString notice = active ? networkNotice(call) : QString();
    m_notice->setText(notice);
    // A hidden label takes no place in the layout, so an empty notice leaves no gap.
    m_notice->setHidden(notice.isEmpty());
    const QString audio = audioNotice(call);
    m_audioNotice->setText(audio);
    m_audioNotice->setHidden(audio.isEmpty());
    updateControls();
}

void CallScreenContent::setNow(const QDateTime& now)
{
    // A late tick must not write a duration over the status of a connecting or ended call.
    if (m_call.phase.kind != CallPhase::Kind::active)
        return;
    // Falls back to zero when the connection time is missing or the time passed in is null, as it
    // is during construction.
    m_status->setText(m_call.connectedAt && now.isValid() ? CallScreen::formatDuration(*m_call.connectedAt, now)
                                                          : QStringLiteral("00:00"));
}

void CallScreenContent::updateControls()
{
    QStringList shown;
    int spacing = 0;
    // Picks the buttons and their spacing by phase: an incoming call gets decline and answer, an
    // ended one an empty list, which hides them all.
    switch (m_call.phase.kind) {
    case CallPhase::Kind::incoming:
        shown = {QStringLiteral("decline"), QStringLiteral("answer")};
        spacing = 72;
        break;
    case CallPhase::Kind::outgoing:
        shown = {QStringLiteral("mute"), QStringLiteral("cancel")};
        spacing = 40;
        break;
    case CallPhase::Kind::connecting:
    case CallPhase::Kind::active:
        shown = {QStringLiteral("mute"), QStringLiteral("microphoneMode"), QStringLiteral("hangUp")};
        spacing = 20;
        break;
    case CallPhase::Kind::ended: break;
    }
    m_row->setSpacing(spacing);
    for (CallButton* button : m_controls)
        button->setHidden(!shown.contains(button->objectName()));

    // Looks are set on hidden buttons too, so a button is up to date when its phase shows it;
    // setLook returns early if nothing changed.
    const QColor red = DesignTokens::callDanger().light;
    control(QStringLiteral("decline"))->setLook(CallScreen::tr("拒绝"), AppIcon::phoneDown, Qt::white, red);
    control(QStringLiteral("answer"))
        ->setLook(CallScreen::tr("接听"), AppIcon::phone, Qt::white, DesignTokens::brandGreen().light);
    // Muted inverts the button to a black icon on white; the caption stays the same, so the
    // colours and icon carry the state.
    if (m_call.muted)
        control(QStringLiteral("mute"))->setLook(CallScreen::tr("静音"), AppIcon::micSlash, Qt::black, Qt::white);
    else
        control(QStringLiteral("mute"))->setLook(CallScreen::tr("静音"), AppIcon::mic, Qt::white, whiteAt(0.18));
    control(QStringLiteral("cancel"))->setLook(CallScreen::tr("取消"), AppIcon::phoneDown, Qt::white, red);
    control(QStringLiteral("hangUp"))->setLook(CallScreen::tr("挂断"), AppIcon::phoneDown, Qt::white, red);
    updateMicrophoneMode();
}

// Runs after each snapshot and also on modeChanged, so a mode switched elsewhere shows without a
// call update. Voice isolation uses the same inverted colours as a muted microphone.
void CallScreenContent::updateMicrophoneMode()
{
    const bool isolation = m_microphoneMode.mode() == MicrophoneMode::voiceIsolation;
    control(QStringLiteral("microphoneMode"))
        ->setLook(m_microphoneMode.label(), AppIcon::waveform, isolation ? QColor(Qt::black) : QColor(Qt::white),
                  isolation ? QColor(Qt::white) : whiteAt(0.18));
}

} // namespace tessarin
