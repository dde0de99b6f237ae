/*
 * Shows one conversation's details in a scrolling column: a top section that is replaced as the
 * model changes, above a set of controls built once and then only updated. Model signals lead to
 * refresh(), which looks the record up again by ID instead of keeping a copy. Mute and pin share
 * one path: a switch or a changed record calls setDisplayed(), which starts a service call if the
 * value differs from the stored one, and the completion reads the record again. Asynchronous work
 * holds the sidebar through a QPointer and carries the conversation ID it began with, so it can
 * end after the sidebar has gone or moved on.
 */
#include "Tessarin/Chat/Sidebar/ChatInfoSidebar.h"

#include "Tessarin/Contacts/FileTransferAssistantAvatar.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/DimmedWhileDisabled.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/PlainText.h"
#include "Tessarin/Design/SidebarSwitch.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinCore/Text/VisibleName.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {

namespace {

// A 42-wide picture in a 44-wide cell leaves one pixel on either side.
constexpr int cellWidth = 44;
constexpr int imageSize = 42;

// The dashed square of the add cell with its plus.
class AddImage : public QWidget {
public:
    AddImage()
    {
        setFixedSize(imageSize, imageSize);
        auto* plus = new AppIconView(AppIcon::plus, AppIconVariant::outline, 24, this);
        plus->setColor(DesignTokens::secondaryLabel());
        plus->setAttribute(Qt::WA_TransparentForMouseEvents);
        // There is no layout here, so the plus is centred by hand: a size hint of 24 puts it at
        // (42 - 24) / 2 = 9.
        plus->move((imageSize - plus->sizeHint().width()) / 2, (imageSize - plus->sizeHint().height()) / 2);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tertiary = DesignTokens::secondaryLabel().in(this);
        tertiary.setAlphaF(0.45f);
        QPen pen(tertiary, 1.3);
        // Qt counts dash lengths in pen widths, so dividing by 1.3 gives dashes of 4 and gaps of
        // 3.
        pen.setDashPattern({4 / 1.3, 3 / 1.3});
        painter.setPen(pen);
        // The inset is half the pen width, which keeps the outer half of the stroke from being cut
        // off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.65, 0.65, -0.65, -0.65), 5, 5);
    }
};

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.25);"));
    return line;
}

// A 44-point cell: the picture and the name under it; the whole cell takes clicks.
QPushButton* makeCell(QWidget* image, const QString& name)
{
    auto* cell = new QPushButton;
    cell->setFlat(true);
    cell->setFixedWidth(cellWidth);
    setPlainToolTip(cell, name);
    cell->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The picture and the label let the mouse through; otherwise they could take the press before
    // the button under them.
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(image, 0, Qt::AlignHCenter);
    // The name is cut to the cell's width with an ellipsis, while the tooltip above is given the
    // full name.
    auto* label = plainLabel(QFontMetrics(Typography::systemFont(11)).elidedText(linePreview(name), Qt::ElideRight, cellWidth),
                             Typography::systemFont(11), DesignTokens::secondaryLabel());
    label->setObjectName(QStringLiteral("cellName"));
    label->setAlignment(Qt::AlignHCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(label);
    // A QPushButton takes its size hint from its own text and icon, not from a layout placed
    // inside it, so the height is added up here: 42 + 6 + a label of 14 gives 62.
    cell->setFixedHeight(imageSize + 6 + label->sizeHint().height());
    return cell;
}

// Awaits the change, then calls done if the sidebar still exists. The parameters are taken by
// value so that they live in the coroutine's frame: the change's closure must last until its task
// ends. With an empty change nothing suspends, and done runs before this call returns, so callers
// must set their in-progress state first.
QCoro::Task<void> runFlagChange(QPointer<ChatInfoSidebar> sidebar, std::function<QCoro::Task<void>()> change,
                                std::function<void(ChatInfoSidebar*)> done)
{
    if (change)
        co_await change();
    if (sidebar)
        done(sidebar);
}

// Runs work whose end nobody waits for. The function is held by value for the same reason as in
// runFlagChange(), and an empty one does nothing.
QCoro::Task<void> runAndDrop(std::function<QCoro::Task<void>()> work)
{
    if (work)
        co_await work();
}

} // namespace

// The services start out bound to the model, so the sidebar works without a call to setServices().
ChatInfoSidebar::ChatInfoSidebar(AppModel* model, ProfileAvatarStore* avatarStore, ConversationID conversationID,
                                 std::function<void()> onFindMessages, std::function<void()> onAddMembers,
                                 std::function<void()> onClearHistory, QWidget* parent)
    : QScrollArea(parent), m_model(model), m_avatarStore(avatarStore), m_conversationID(conversationID),
      m_onFindMessages(std::move(onFindMessages)), m_onAddMembers(std::move(onAddMembers)),
      m_onClearHistory(std::move(onClearHistory)), m_services(ChatInfoSidebarServices::forModel(model, avatarStore))
{
    setFixedWidth(sidebarWidth);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setFont(Typography::systemFont(13));
    content->setAutoFillBackground(true);
    setTokenColor(content, QPalette::Window, DesignTokens::subtleSurface(), this);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 16);
    m_column->setSpacing(0);
    // This creates the buttons and switches that refreshControls() dereferences, so it must come
    // before the first refresh().
    m_column->addWidget(buildActions());
    // The stretch takes the spare height and keeps the sections at the top. rebuildTop() later
    // inserts its widget at index 0, above the actions.
    m_column->addStretch(1);
    setWidget(content);

    m_activeConversationID = m_conversationID;
    // Sets the baseline for recordChanged(); without it the first conversationsChanged would look
    // like a change of both flags.
    takeFlagsFromRecord();
    refresh();

    // Mute and pin are stored in the conversation records, so this signal also compares the flags;
    // the others just refresh.
    connect(model, &AppModel::conversationsChanged, this, &ChatInfoSidebar::recordChanged);
    connect(model, &AppModel::contactsChanged, this, &ChatInfoSidebar::refresh);
    connect(model, &AppModel::identityChanged, this, &ChatInfoSidebar::refresh);
    connect(model, &AppModel::groupMembersChanged, this, &ChatInfoSidebar::refresh);
    connect(model, &AppModel::groupStateChanged, this, &ChatInfoSidebar::refresh);
}

void ChatInfoSidebar::setServices(ChatInfoSidebarServices services)
{
    m_services = std::move(services);
    // The group section depends on groupInfo, so new services can turn a placeholder into a panel
    // or the reverse.
    refresh();
}

// Returns a copy of the record, or nullopt when the model has none with this ID. Callers treat
// nullopt as a normal state in which the controls are disabled.
std::optional<ConversationRecord> ChatInfoSidebar::conversation() const
{
    for (const ConversationRecord& record : m_model->conversations()) {
        if (record.convID == m_conversationID)
            return record;
    }
    return std::nullopt;
}

void ChatInfoSidebar::setConversationID(ConversationID conversationID)
{
    if (conversationID == m_conversationID)
        return;
    m_conversationID = conversationID;
    m_activeConversationID = conversationID;
    // An open card describes the previous conversation's peer.
    if (m_contactPopover)
        m_contactPopover->close();
    // The completion of a change begun for the previous conversation returns before it clears
    // these flags. Left set, they would keep the new conversation's switches disabled.
    m_savingMuted = false;
    m_savingPinned = false;
    takeFlagsFromRecord();
    refresh();
}

// Adopts the stored flags without starting a change. With no record the seen values are nullopt
// and both switches show off.
void ChatInfoSidebar::takeFlagsFromRecord()
{
    const auto record = conversation();
    m_seenMuted = record ? std::optional(record->muted) : std::nullopt;
    m_seenPinned = record ? std::optional(record->pinned) : std::nullopt;
    m_displayedMuted = record && record->muted;
    m_displayedPinned = record && record->pinned;
}

// A stored flag that changed moves its switch, whether or not a change is in flight.
void ChatInfoSidebar::recordChanged()
{
    const auto record = conversation();
    const std::optional<bool> muted = record ? std::optional(record->muted) : std::nullopt;
    const std::optional<bool> pinned = record ? std::optional(record->pinned) : std::nullopt;
    // Compares with the value last seen, not with the one displayed. Suppose the user has just
    // switched mute on and the record still says false: a signal about something else finds false
    // equal to the seen false and leaves the switch on. Once true is stored, the values differ and
    // the switch is set to true.
    if (muted != m_seenMuted) {
        m_seenMuted = muted;
        // The value passed is the stored one, or false without a record, so setDisplayed() moves
        // the switch but starts no service call.
        setDisplayed(Flag::muted, muted.value_or(false));
    }
    if (pinned != m_seenPinned) {
        m_seenPinned = pinned;
        setDisplayed(Flag::pinned, pinned.value_or(false));
    }
    refresh();
}

// Handles both a user's click and a change found by recordChanged(). The value is shown first,
// then compared with the record to decide whether there is anything to save.
void ChatInfoSidebar::setDisplayed(Flag flag, bool value)
{
    bool& displayed = flag == Flag::muted ? m_displayedMuted : m_displayedPinned;
    bool& saving = flag == Flag::muted ? m_savingMuted : m_savingPinned;
    displayed = value;
    const auto record = conversation();
    const bool stored = record && (flag == Flag::muted ? record->muted : record->pinned);
    // Nothing is started while a save of this flag is running, when there is no record to change,
    // or when the record already holds the value. The last case also ends the path from
    // recordChanged().
    if (saving || !record || value == stored) {
        refreshControls();
        return;
    }
    // Must be set before runFlagChange(): if the service is empty, the completion runs inside that
    // call and clears the flag, and setting it afterwards would leave the switch disabled.
    saving = true;
    refreshControls();
    const ConversationID id = m_conversationID;
    auto service = flag == Flag::muted ? m_services.setConversationMuted : m_services.setConversationPinned;
    std::function<QCoro::Task<void>()> change;
    if (service)
        change = [service, id, value] { return service(id, value); };
    // The completion shows what is stored now, not what was asked for. If mute was switched on but
    // the record still says false, the switch goes back to off.
    runFlagChange(this, change, [id, flag](ChatInfoSidebar* sidebar) {
        // A completion for a conversation no longer shown changes nothing.
        if (sidebar->m_activeConversationID != id)
            return;
        const auto current = sidebar->conversation();
        if (flag == Flag::muted) {
            sidebar->m_displayedMuted = current && current->muted;
            sidebar->m_savingMuted = false;
        } else {
            sidebar->m_displayedPinned = current && current->pinned;
            sidebar->m_savingPinned = false;
        }
        sidebar->refreshControls();
    });
}

void ChatInfoSidebar::refresh()
{
    rebuildTop();
    refreshControls();
}

void ChatInfoSidebar::refreshControls()
{
    const auto record = conversation();
    m_findRow->setEnabled(record.has_value());
    m_clearButton->setEnabled(record.has_value());
    // Without the blockers setChecked() could emit toggled, which would come back through
    // setDisplayed() as if the user had clicked.
    const QSignalBlocker blockMuted(m_mutedSwitch), blockPinned(m_pinnedSwitch);
    m_mutedSwitch->setChecked(m_displayedMuted);
    m_pinnedSwitch->setChecked(m_displayedPinned);
    // A switch stays disabled while its own flag is being saved, so a second click cannot start an
    // overlapping change. The other switch remains usable.
    m_mutedSwitch->setEnabled(record && !m_savingMuted);
    m_pinnedSwitch->setEnabled(record && !m_savingPinned);
}

void ChatInfoSidebar::rebuildTop()
{
    const auto record = conversation();
    // The group panel keeps its own state (renaming, removal mode) while it shows one group.
    auto* panel = qobject_cast<GroupInfoPanel*>(m_top.data());
    // The panel is kept only if it was built for this conversation, the record is still a group,
    // and the identity and fresh inputs are available. The ID check matters because the panel's
    // callbacks are bound to the group it was built for. In other cases the top is built anew.
    if (panel && m_topConversation == m_conversationID && record && record->kind == ConversationKind::group &&
        m_model->identity() && m_services.groupInfo) {
        if (const auto inputs = m_services.groupInfo(m_conversationID)) {
            panel->setInputs(*inputs);
            return;
        }
    }
    m_topConversation = m_conversationID;
    // Without a record the kind is unknown, and the header row is used.
    QWidget* top = record && record->kind == ConversationKind::group ? buildGroupSection() : buildHeaderRow(record);
    top->setObjectName(QStringLiteral("sidebarTop"));
    if (m_top) {
        // The layout hands the old widget's item back to the caller.
        delete m_column->replaceWidget(m_top, top);
        m_top->hide();
        m_top->setParent(nullptr); // out of the tree now; deleted once its click has returned
        m_top->deleteLater();
    } else {
        // First call: there is nothing to replace yet, so the widget goes in front of the actions.
        m_column->insertWidget(0, top);
    }
    m_top = top;
}

// Builds the peer cell and the add cell. The peer cell has three forms: the self conversation, a
// peer without a contact, and a known contact. Only the last can be clicked, since a card needs a
// contact to show.
QWidget* ChatInfoSidebar::buildHeaderRow(const std::optional<ConversationRecord>& record)
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 18, 16, 20);
    row->setSpacing(14);
    row->setAlignment(Qt::AlignTop);
    QPushButton* first = nullptr;
    const bool self = m_model->isSelfConversation(m_conversationID);
    const auto contact = m_model->peerContact(m_conversationID);
    if (self) {
        first = makeCell(new FileTransferAssistantAvatar(imageSize), tr("文件传输助手"));
        first->setEnabled(false);
    } else if (!contact) {
        const QString title = m_model->conversationTitle(m_conversationID);
        // No contact, no stored picture: the default of the title.
        first = makeCell(new Avatar(nullptr, title, imageSize), title);
        first->setEnabled(false);
    } else {
        const QString name = contact->displayName();
        first = makeCell(new Avatar(m_avatarStore, name, imageSize, false, contact->userID), name);
        first->setAccessibleName(tr("查看 %1 的资料").arg(name));
        connect(first, &QPushButton::clicked, this, [this, first] { showContactCard(first); });
    }
    first->setObjectName(QStringLiteral("peerCell"));
    row->addWidget(first);
    auto* add = makeCell(new AddImage, tr("添加"));
    add->setObjectName(QStringLiteral("addCell"));
    add->setAccessibleName(tr("添加成员，发起群聊"));
    // Adding members needs a stored conversation with somebody else in it.
    add->setEnabled(record.has_value() && !self);
    dimWhileDisabled(add);
    connect(add, &QPushButton::clicked, this, [this] {
        if (m_onAddMembers)
            m_onAddMembers();
    });
    row->addWidget(add);
    row->addStretch(1);
    return header;
}

// Returns the group panel when its inputs can be had, otherwise a placeholder with a reload
// button. Neither has a parent yet; it gets one when rebuildTop() puts it in the column.
QWidget* ChatInfoSidebar::buildGroupSection()
{
    const std::optional<GroupInfoPanel::Inputs> inputs =
        m_model->identity() && m_services.groupInfo ? m_services.groupInfo(m_conversationID) : std::nullopt;
    if (inputs) {
        const ConversationID id = m_conversationID;
        // The callbacks hold copies of the services and the ID, not the sidebar. An operation
        // therefore goes to the group the panel was built for and does not need the sidebar to
        // outlive it.
        const ChatInfoSidebarServices services = m_services;
        GroupInfoPanel::Callbacks callbacks;
        callbacks.onRename = [services, id](const QString& name) {
            // The inner closure copies the name as well, because the reference ends with the
            // callback while the task may go on. A service that is not set becomes an empty
            // function, which runAndDrop() skips; the callbacks below follow the same pattern.
            runAndDrop(services.renameGroup ? std::function([=] { return services.renameGroup(id, name); })
                                            : std::function<QCoro::Task<void>()>());
        };
        callbacks.onAddMembers = m_onAddMembers;
        callbacks.onRemove = [services, id](const UserID& user) {
            runAndDrop(services.removeGroupMember ? std::function([=] { return services.removeGroupMember(id, user); })
                                                  : std::function<QCoro::Task<void>()>());
        };
        callbacks.onToggleAdmin = [services, id](const UserID& user, bool admin) {
            runAndDrop(services.setGroupAdmin ? std::function([=] { return services.setGroupAdmin(id, user, admin); })
                                              : std::function<QCoro::Task<void>()>());
        };
        callbacks.onLeave = [services, id] {
            runAndDrop(services.leaveGroup ? std::function([=] { return services.leaveGroup(id); })
                                           : std::function<QCoro::Task<void>()>());
        };
        return new GroupInfoPanel(m_avatarStore, *inputs, callbacks, true);
    }
    auto* placeholder = new QWidget;
    auto* column = new QVBoxLayout(placeholder);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignHCenter);
    auto* text = plainLabel(tr("群资料暂不可用"), Typography::systemFont(13), DesignTokens::secondaryLabel());
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    // The placeholder is built again on each refresh, so the text and enabled state here follow
    // m_loadingGroup without further updates.
    auto* reload = new QPushButton(m_loadingGroup ? tr("正在加载…") : tr("重新加载"));
    reload->setObjectName(QStringLiteral("groupReload"));
    reload->setEnabled(!m_loadingGroup);
    connect(reload, &QPushButton::clicked, this, &ChatInfoSidebar::reloadGroup);
    column->addWidget(reload, 0, Qt::AlignHCenter);
    return placeholder;
}

void ChatInfoSidebar::reloadGroup()
{
    // One flag serves the whole sidebar: while a reload runs, a second one is refused even if
    // another group is shown by then.
    if (m_loadingGroup)
        return;
    m_loadingGroup = true;
    // Shows the loading state before the work starts. This replaces the very button whose click
    // led here.
    refresh();
    const ConversationID id = m_conversationID;
    auto service = m_services.refreshGroupState;
    std::function<QCoro::Task<void>()> work;
    if (service)
        work = [service, id] { return service(id); };
    // Cleared whatever the outcome and whichever conversation is shown by then.
    runFlagChange(this, work, [](ChatInfoSidebar* sidebar) {
        sidebar->m_loadingGroup = false;
        sidebar->refresh();
    });
}

void ChatInfoSidebar::showContactCard(QWidget* cell)
{
    const auto contact = m_model->peerContact(m_conversationID);
    // The QPointer becomes null once the card is destroyed, so one card is open at a time and a
    // later click can open another.
    if (!contact || m_contactPopover)
        return;
    QWidget* card = m_services.contactCard ? m_services.contactCard(*contact) : nullptr;
    if (!card) {
        // Until the contact card exists: the name and the account name.
        card = new QWidget;
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(plainLabel(contact->displayName(), Typography::systemFont(15, QFont::DemiBold),
                                     DesignTokens::primaryLabel()));
        column->addWidget(plainLabel(visibleName(contact->username), Typography::systemFont(12),
                                     DesignTokens::secondaryLabel()));
    }
    // Makes the card a window of its own that closes on a click outside it, while the sidebar owns
    // it. setParent() also hides the widget, so show() has to come later.
    card->setParent(this, Qt::Popup);
    card->setAttribute(Qt::WA_DeleteOnClose);
    card->setObjectName(QStringLiteral("contactPopover"));
    // The position below depends on the card's final width and height.
    card->adjustSize();
    // Beside the cell on its trailing side; the sidebar sits at the window's right edge, so a
    // card that would leave the screen opens on the leading side instead.
    QPoint at = cell->mapToGlobal(QPoint(cell->width() + 4, 0));
    if (const QScreen* screen = cell->screen()) {
        const QRect available = screen->availableGeometry();
        // Take a cell at x = 1300, 44 wide, and a card 280 wide on a screen whose right edge is
        // 1439. The card would start at 1348 and end at 1628, so it moves to 1300 - 4 - 280 =
        // 1016.
        if (at.x() + card->width() > available.right())
            at.setX(cell->mapToGlobal(QPoint(0, 0)).x() - 4 - card->width());
        // Keeps the card within the screen's height: with top 25, bottom 875 and a card 300 high,
        // y = 700 becomes 575. For a card taller than the screen the inner max makes both bounds
        // the top, since std::clamp needs a lower bound no greater than the upper.
        at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() - card->height())));
    }
    card->move(at);
    card->show();
    m_contactPopover = card;
}

// Runs once, from the constructor. The widgets kept in members here stay for the sidebar's life,
// across changes of conversation; their state is set by refreshControls().
QWidget* ChatInfoSidebar::buildActions()
{
    auto* actions = new QWidget;
    auto* column = new QVBoxLayout(actions);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(0);
    column->addWidget(divider());

    m_findRow = new QPushButton;
    m_findRow->setObjectName(QStringLiteral("findRow"));
    m_findRow->setFlat(true);
    // As with the cells, the button takes no height from the layout inside it.
    m_findRow->setMinimumHeight(56);
    m_findRow->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    auto* findLayout = new QHBoxLayout(m_findRow);
    findLayout->setContentsMargins(0, 0, 0, 0);
    auto* findText = plainLabel(tr("查找聊天内容"), Typography::systemFont(13), DesignTokens::primaryLabel());
    findText->setAttribute(Qt::WA_TransparentForMouseEvents);
    findLayout->addWidget(findText);
    findLayout->addStretch(1);
    auto* chevron = new AppIconView(AppIcon::chevronRight, AppIconVariant::outline, 12);
    chevron->setColor(DesignTokens::secondaryLabel());
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    findLayout->addWidget(chevron);
    connect(m_findRow, &QPushButton::clicked, this, [this] {
        if (m_onFindMessages)
            m_onFindMessages();
    });
    // refreshControls() disables this row when there is no record; the same goes for the clear
    // button below.
    dimWhileDisabled(m_findRow);
    column->addWidget(m_findRow);
    column->addWidget(divider());

    auto* switches = new QWidget;
    switches->setMinimumHeight(96);
    auto* switchColumn = new QVBoxLayout(switches);
    switchColumn->setContentsMargins(0, 16, 0, 16);
    switchColumn->setSpacing(0);
    // The helper runs only within this function, so it may capture by reference. The toggled
    // handler outlives the function and therefore copies the flag.
    auto addSwitchRow = [&](const QString& title, Flag flag) {
        auto* line = new QWidget;
        line->setFixedHeight(36);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(plainLabel(title, Typography::systemFont(13), DesignTokens::primaryLabel()));
        row->addStretch(1);
        auto* toggle = new SidebarSwitch(title);
        connect(toggle, &SidebarSwitch::toggled, this, [this, flag](bool on) { setDisplayed(flag, on); });
        row->addWidget(toggle);
        switchColumn->addWidget(line);
        return toggle;
    };
    m_mutedSwitch = addSwitchRow(tr("消息免打扰"), Flag::muted);
    m_pinnedSwitch = addSwitchRow(tr("置顶聊天"), Flag::pinned);
    column->addWidget(switches);
    column->addWidget(divider());

    m_clearButton = new QPushButton(tr("清空聊天记录"));
    m_clearButton->setObjectName(QStringLiteral("clearHistory"));
    m_clearButton->setFlat(true);
    m_clearButton->setMinimumHeight(60);
    m_clearButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                                     .arg(DesignTokens::dangerRed().in(this).name()));
    connect(m_clearButton, &QPushButton::clicked, this, [this] {
        if (m_onClearHistory)
            m_onClearHistory();
    });
    dimWhileDisabled(m_clearButton);
    column->addWidget(m_clearButton);
    return actions;
}

} // namespace tessarin
