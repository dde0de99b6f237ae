/*
 * Lays out the header once in the constructor and from then on changes it only through setState,
 * which writes a whole State into the widgets. Clicks go the other way: each button is wired to a
 * signal, and nothing here changes the state in answer to one. Whoever handles the signal has to
 * send a new State before the bar looks different.
 */
#include "Tessarin/Chat/Conversation/ChatHeaderBar.h"

#include "Tessarin/Chat/Conversation/ChatHeaderButton.h"
#include "Tessarin/Design/CompactBackButton.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainText.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarin {

ChatHeaderBar::ChatHeaderBar(QWidget* parent)
    : QWidget(parent), m_cancel(new QPushButton(tr("取消"))), m_count(new QLabel),
      m_back(new CompactBackButton(tr("返回聊天列表"))), m_titleButton(new QPushButton), m_title(new QLabel),
      m_status(new QLabel), m_history(new ChatHeaderButton(tr("聊天记录"), AppIcon::chatEmpty)),
      m_call(new ChatHeaderButton(tr("语音通话"), AppIcon::phone)),
      m_info(new ChatHeaderButton(tr("聊天信息"), AppIcon::ellipsis))
{
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    m_cancel->setFlat(true);
    m_count->setFont(Typography::systemFont(13));
    setTokenColor(m_count, QPalette::WindowText, DesignTokens::secondaryLabel(), this);
    row->addWidget(m_cancel);
    row->addWidget(m_count);
    row->addWidget(m_back);

    m_titleButton->setFlat(true);
    m_titleButton->setToolTip(tr("聊天信息"));
    m_titleButton->setAccessibleName(tr("查看聊天信息"));
    m_titleButton->setCursor(Qt::PointingHandCursor);
    m_titleButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    auto* stack = new QVBoxLayout(m_titleButton);
    stack->setContentsMargins(0, 6, 8, 6);
    stack->setSpacing(1);
    m_title->setObjectName(QStringLiteral("conversation-title"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(Typography::systemFont(16, QFont::Medium));
    // The labels cover the button, so the mouse has to pass through them for the button to get
    // hover and clicks over its text.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setFont(Typography::font(Typography::Style::caption2));
    // Inside the title button a label draws in the button's text colour, not in the status colour.
    m_status->setForegroundRole(QPalette::WindowText);
    m_status->setAttribute(Qt::WA_TransparentForMouseEvents);
    stack->addWidget(m_title);
    stack->addWidget(m_status);
    row->addWidget(m_titleButton, 0);
    // Takes the spare width, so the title button keeps to its text on the left and the icon
    // buttons sit at the right edge.
    row->addStretch(1);
    row->addWidget(m_history);
    row->addWidget(m_call);
    row->addWidget(m_info);

    connect(m_cancel, &QPushButton::clicked, this, &ChatHeaderBar::cancelSelectionRequested);
    connect(m_back, &QAbstractButton::clicked, this, &ChatHeaderBar::backRequested);
    connect(m_titleButton, &QPushButton::clicked, this, &ChatHeaderBar::chatInfoToggled);
    // The same signal as the title button's. The click alone does not mark the button as selected;
    // showingChatInfo in the next State does.
    connect(m_info, &QAbstractButton::clicked, this, &ChatHeaderBar::chatInfoToggled);
    connect(m_history, &QAbstractButton::clicked, this, &ChatHeaderBar::historyRequested);
    connect(m_call, &QAbstractButton::clicked, this, &ChatHeaderBar::callRequested);
    // Brings the widgets in line with the default State before the first real one. It reads the
    // title button's layout and the title font, so it has to come after both are set up.
    setState({});
}

void ChatHeaderBar::setState(const State& state)
{
    m_state = state;
    m_cancel->setVisible(state.selectionActive);
    m_count->setVisible(state.selectionActive);
    m_count->setText(tr("已选择 %n 条消息", nullptr, state.selectedCount));
    m_back->setVisible(state.hasBack);
    // Measured in the title's own font after linePreview has prepared the text: a result 500
    // pixels wide is cut to at most 360 with an ellipsis, one of 200 stays whole.
    const QString elided = m_title->fontMetrics().elidedText(linePreview(state.title), Qt::ElideRight, 360);
    m_title->setText(elided);
    setPlainToolTip(m_title, elided != state.title ? state.title : QString());
    m_status->setVisible(state.status.shown);
    m_status->setText(state.status.text);
    const ColorToken* color = &DesignTokens::secondaryLabel();
    if (state.status.color == HeaderStatus::Color::red)
        color = &DesignTokens::alertRed();
    else if (state.status.color == HeaderStatus::Color::green)
        color = &DesignTokens::brandGreen();
    // Tokens are compared by address. The pointer starts as null, so the first call sets a colour;
    // later calls do so only when the token changes.
    if (color != m_statusColor) {
        m_statusColor = color;
        setTokenColor(m_status, QPalette::WindowText, *color, this);
    }
    // A push button does not size itself by a layout placed inside it, so the minimum is copied
    // from the layout. This has to follow the title and status changes above, or it would fit the
    // previous texts.
    m_titleButton->setMinimumSize(m_titleButton->layout()->sizeHint());
    m_history->setVisible(state.historyAvailable);
    m_call->setVisible(state.callAvailable);
    // During a call the button stays in view but is disabled, so it gives no clicks.
    m_call->setEnabled(!state.callInProgress);
    m_info->setSelected(state.showingChatInfo);
}

void ChatHeaderBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DesignTokens::headerBackground().in(this));
}

} // namespace tessarin
