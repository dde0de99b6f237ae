/*
 * Paints the strip of icon buttons and turns clicks on it into signals or sheets. A click on a
 * section passes through select, which starts the page timing, and then setSelection, which stores
 * the choice, updates the buttons and emits selectionChanged. Changes in the model arrive the
 * other way: its signals lead to refresh methods that read the current values again. Those methods
 * look the section buttons up in m_buttons, so the constructor fills that table before it runs
 * them.
 */
#include "Tessarin/Shell/NavigationRail.h"

#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Services/UIPerformanceMonitor.h"
#include "TessarinCore/Text/VisibleName.h"

#include <QDialog>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace tessarin {

RailButton::RailButton(AppIcon icon, QWidget* parent) : QAbstractButton(parent), m_icon(icon)
{
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button but a click does not focus it, so clicking the rail leaves the
    // keyboard focus where it was, for example in a text field.
    setFocusPolicy(Qt::TabFocus);
}

// refreshSelection calls this on every section button. The early return limits the repaint to
// buttons whose look changes: two of them when the selection moves from chats to contacts.
void RailButton::setSelectedLook(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void RailButton::setBadge(Badge badge)
{
    if (badge == m_badge)
        return;
    m_badge = badge;
    update();
}

// Draws from back to front: plate, glyph, badge. The selected plate takes precedence over the
// hover plate, so pointing at the selected button changes nothing.
void RailButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF plate(0, 0, 36, 36);
    if (m_selected) {
        QColor fill = DesignTokens::primaryLabel().in(this);
        // setAlphaF replaces the alpha of the token's colour rather than scaling it. The result
        // here is about 0.041, a little stronger than the hover plate's 0.025.
        fill.setAlphaF(0.035f * 1.0f / 0.85f);
        QPainterPath path;
        path.addRoundedRect(plate, 6, 6);
        p.fillPath(path, fill);
    } else if (underMouse()) {
        QColor fill = DesignTokens::primaryLabel().in(this);
        fill.setAlphaF(0.025f);
        QPainterPath path;
        path.addRoundedRect(plate, 6, 6);
        p.fillPath(path, fill);
    }
    const QColor color = m_selected ? DesignTokens::brandGreen().in(this) : DesignTokens::secondaryLabel().in(this);
    // The 24-point glyph is centred by an offset of (36 - 24) / 2 = 6 on both axes.
    AppIconView::paint(p, QRectF(6, 6, 24, 24), m_icon, m_selected ? AppIconVariant::filled : AppIconVariant::outline,
                       color);
    // Drawn after the glyph so that the dot lies on top of it. The unread dot starts at x = 36 - 8
    // - 2 = 26 and ends at 34, two points inside the right edge.
    p.setPen(Qt::NoPen);
    p.setBrush(DesignTokens::alertRed().in(this));
    if (m_badge == Badge::unreadDot)
        p.drawEllipse(QRectF(36 - 8 - 2, 2, 8, 8));
    else if (m_badge == Badge::reminderDot)
        p.drawEllipse(QRectF(36 - 9 + 1, 1, 9, 9));
}

// The avatar and the two lower buttons are created without a parent; adding them to a layout below
// gives them one, which then deletes them. The model may be null: the rail then shows "?" and no
// badges.
NavigationRail::NavigationRail(AppModel* model, UIPerformanceMonitor* monitor, ProfileAvatarStore* avatarStore,
                               RailSheets sheets, QWidget* parent)
    : QWidget(parent), m_model(model), m_performanceMonitor(monitor), m_sheets(std::move(sheets)),
      m_avatar(new Avatar(avatarStore, QStringLiteral("?"), 36)),
      m_devices(new RailButton(AppIcon::device)), m_more(new QToolButton)
{
    setFixedWidth(width);
    setAttribute(Qt::WA_StyledBackground, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 52, 0, 16);
    layout->setSpacing(12);

    auto* avatarButton = new QToolButton;
    avatarButton->setAutoRaise(true);
    avatarButton->setFixedSize(36, 36);
    avatarButton->setToolTip(tr("个人信息"));
    avatarButton->setAccessibleName(tr("个人信息"));
    avatarButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    auto* avatarLayout = new QVBoxLayout(avatarButton);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    avatarLayout->addWidget(m_avatar);
    // Lets presses and hovering pass through to the button underneath, which is what the click
    // handler is connected to.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(avatarButton, &QToolButton::clicked, this, [this, avatarButton] {
        if (!m_model || !m_sheets.profileCard)
            return;
        // The card closes and the rail shows the own moments, so the sheet outlives the card.
        m_sheets.profileCard(avatarButton, [rail = QPointer<NavigationRail>(this)] {
            // The card keeps this callback and could run it after the rail is gone, for instance
            // when a phase change has replaced the ready layout.
            if (rail)
                rail->openOwnMoments();
        });
    });
    layout->addWidget(avatarButton, 0, Qt::AlignHCenter);
    layout->addSpacing(8 - 12 + 12);

    for (const RootSection section : RootSections::allCases()) {
        auto* button = new RailButton(RootSections::icon(section));
        button->setToolTip(RootSections::title(section));
        button->setAccessibleName(RootSections::title(section));
        connect(button, &RailButton::clicked, this, [this, section] { select(section); });
        // refreshBadges uses the chats and discover entries without a null check, so
        // RootSections::allCases has to keep listing both.
        m_buttons.insert(section, button);
        layout->addWidget(button, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);

    m_devices->setToolTip(tr("设备"));
    m_devices->setAccessibleName(tr("设备"));
    connect(m_devices, &RailButton::clicked, this, &NavigationRail::devicesRequested);
    layout->addWidget(m_devices, 0, Qt::AlignHCenter);

    m_more->setFixedSize(36, 36);
    m_more->setAutoRaise(true);
    m_more->setToolTip(tr("更多"));
    m_more->setAccessibleName(tr("更多"));
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    m_more->setIconSize(QSize(24, 24));
    setTokenIcon(m_more, AppIcon::more, AppIconVariant::outline, 24, DesignTokens::secondaryLabel());
    auto* menu = new QMenu(m_more);
    connect(menu->addAction(tr("设置")), &QAction::triggered, this, &NavigationRail::settingsRequested);
    menu->addSeparator();
    QAction* state = menu->addAction(QString());
    state->setEnabled(false);
    // The text is read each time the menu opens, so the rail need not follow connection changes.
    // It stays as it is while the menu remains open.
    connect(menu, &QMenu::aboutToShow, this, [this, state] {
        state->setText(connectionStateText(m_model ? m_model->connection() : ChatConnectionState::idle()));
    });
    m_more->setMenu(menu);
    layout->addWidget(m_more, 0, Qt::AlignHCenter);

    if (m_model) {
        connect(m_model, &AppModel::identityChanged, this, &NavigationRail::refreshIdentity);
        connect(m_model, &AppModel::conversationsChanged, this, &NavigationRail::refreshBadges);
        connect(m_model, &AppModel::momentActivityBadgeCountChanged, this, &NavigationRail::refreshBadges);
        MomentsModel& moments = m_model->moments();
        // The braced list deduces a single element type, so a signal added here must have the same
        // signature as the others; a different one needs its own connect.
        for (auto signal : {&MomentsModel::momentFeedLatestUnseenChanged, &MomentsModel::momentActivityItemsChanged,
                            &MomentsModel::momentReminderAcknowledgedAtChanged})
            connect(&moments, signal, this, &NavigationRail::refreshBadges);
    }
    // The signals only report later changes. These calls take over what the model already holds.
    refreshIdentity();
    refreshBadges();
    refreshSelection();
}

QDialog* NavigationRail::ownMomentsSheet() const
{
    return m_ownMoments;
}

// At most one sheet is kept: while m_ownMoments is set, a further call only raises it. The maker,
// if there is one, must return a dialog, as the result is used directly.
void NavigationRail::openOwnMoments()
{
    if (m_ownMoments) {
        m_ownMoments->raise();
        return;
    }
    if (!m_sheets.ownMoments)
        return;
    QDialog* sheet = m_sheets.ownMoments(window(), m_momentLinks);
    // Deleting the sheet on close also clears the m_ownMoments pointer, so the next call makes a
    // new sheet.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_ownMoments = sheet;
    sheet->open();
}

// The value is stored before the signal goes out, so a slot reading selection() sees the new
// section. RootView::setSection relies on this: it calls back only when the two differ, which ends
// the round trip. Setting the current section again emits nothing.
void NavigationRail::setSelection(RootSection section)
{
    const bool changed = section != m_selection;
    m_selection = section;
    refreshSelection();
    if (changed)
        emit selectionChanged(section);
}

void NavigationRail::select(RootSection section)
{
    if (section == m_selection) {
        emit reselected();
        return;
    }
    // Timing must begin before setSelection, whose signal runs RootView::updateSections and its
    // markLaidOut within the same call. A section without a timing page is still switched.
    const auto page = UIPerformancePages::fromRawValue(RootSections::rawValue(section));
    if (page && m_performanceMonitor)
        m_performanceMonitor->beginPageSwitch(*page);
    setSelection(section);
}

int NavigationRail::totalUnreadCount(const std::vector<ConversationRecord>& conversations)
{
    // Summed in 64 bits and then capped, so a large total cannot wrap to a negative number and
    // lose the badge. Two counts of 2000000000 add up to 4000000000 and return 2147483647.
    qint64 total = 0;
    for (const ConversationRecord& c : conversations)
        total += c.unreadCount;
    return int(std::min<qint64>(total, std::numeric_limits<int>::max()));
}

QString NavigationRail::connectionStateText(const ChatConnectionState& state)
{
    switch (state.kind) {
    case ChatConnectionState::Kind::waitingToReconnect:
    case ChatConnectionState::Kind::connecting: return tr("连接中…");
    case ChatConnectionState::Kind::idle: return tr("未连接");
    case ChatConnectionState::Kind::connected: return tr("已连接");
    case ChatConnectionState::Kind::stopped: return tr("已停止");
    }
    // Reached only by a kind without a case above. With no default label, compilers can warn when
    // a new kind is not handled.
    return {};
}

bool NavigationRail::showsMomentReminder() const
{
    return m_model && m_model->moments().momentReminderUserID().has_value();
}

void NavigationRail::refreshIdentity()
{
    // The conditional yields a temporary, which the const reference keeps alive until the end of
    // the method.
    const auto& identity = m_model ? m_model->identity() : std::optional<LocalIdentity>();
    m_avatar->setName(identity ? visibleName(identity->username) : QStringLiteral("?"));
    m_avatar->setUser(identity ? std::optional<UserID>(identity->userID) : std::nullopt);
    m_avatar->setAccessibleName(identity ? visibleName(identity->username) : tr("未登录"));
}

// Both badges are worked out anew whichever signal arrived. The chats dot shows no amount: 1 and
// 500 unread messages look the same.
void NavigationRail::refreshBadges()
{
    const int unread = m_model ? totalUnreadCount(m_model->conversations()) : 0;
    m_buttons.value(RootSection::chats)->setBadge(unread >= 1 ? RailButton::Badge::unreadDot : RailButton::Badge::none);
    m_buttons.value(RootSection::discover)
        ->setBadge(showsMomentReminder() ? RailButton::Badge::reminderDot : RailButton::Badge::none);
    // The dot exists only as paint, so assistive tools learn of the reminder from this text. An
    // empty string takes it back.
    m_buttons.value(RootSection::discover)->setAccessibleDescription(showsMomentReminder() ? tr("朋友圈有新提醒") : QString());
}

void NavigationRail::refreshSelection()
{
    for (auto it = m_buttons.begin(); it != m_buttons.end(); ++it)
        it.value()->setSelectedLook(it.key() == m_selection);
}

void NavigationRail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), DesignTokens::railBackground().in(this));
}

} // namespace tessarin
