/*
 * Shows a group's members, name and owner and turns clicks into callbacks, without changing any
 * group data itself. The constructor builds the widgets once; refresh then fills, shows and hides
 * them from m_inputs and two mode flags, one for editing the name and one for removing members. A
 * rename or removal becomes visible only when the host passes new data to setInputs, which also
 * ends modes whose rights were lost. Rights are tested again right before a rename, removal or
 * leave callback, because the inputs can change while an editor or question is open.
 */
#include "Tessarin/Contacts/GroupInfoPanel.h"

#include "Tessarin/Design/SettingsConfirmation.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Contacts/GroupMemberGrid.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/IconLabel.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/PlainText.h"
#include "Tessarin/Design/ProminentButton.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "TessarinCore/Text/IsolatedText.h"
#include "TessarinCore/Text/VisibleName.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// The chain warning's rounded, lightly red background.
class WarningBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Resolved at each paint, so the box takes the shade that fits the current appearance.
        QColor fill = DesignTokens::alertRed().in(this);
        fill.setAlphaF(0.1f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(shape, fill);
    }
};

// Makes a frameless button with coloured text. It has no parent until a layout takes it in, so the
// caller has to place it.
QPushButton* plainButton(const QString& text, const QColor& color)
{
    auto* button = new QPushButton(text);
    button->setFlat(true);
    // In a dialog, Return presses an auto-default button, so Return in the name field could set
    // off this one as well.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, color);
    button->setPalette(p);
    return button;
}

QLabel* selectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Compact mode leaves out the fixed size, the header with its done button and the scroll area, and
// puts the content straight into the outer layout. The avatar source gets no model here, only the
// picture store.
GroupInfoPanel::GroupInfoPanel(ProfileAvatarStore* avatarStore, Inputs inputs, Callbacks callbacks, bool compact,
                               QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_callbacks(std::move(callbacks)), m_compact(compact),
      m_avatars(new ConversationAvatarSource(nullptr, avatarStore, this))
{
    const ColorToken& secondary = DesignTokens::secondaryLabel();
    const ColorToken& primary = DesignTokens::primaryLabel();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!m_compact) {
        setFixedSize(panelWidth, panelHeight);
        m_header = new QWidget;
        auto* headerRow = new QHBoxLayout(m_header);
        headerRow->setContentsMargins(16, 16, 16, 16);
        headerRow->addWidget(plainLabel(tr("聊天信息"), Typography::font(Typography::Style::headline), primary));
        headerRow->addStretch(1);
        auto* done = new QPushButton(tr("完成"));
        done->setAutoDefault(false);
        // The panel does not close itself; whoever hosts it has to act on this signal.
        connect(done, &QPushButton::clicked, this, &GroupInfoPanel::dismissRequested);
        headerRow->addWidget(done);
        outer->addWidget(m_header);
        outer->addWidget(separatorLine());
    }

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(18);

    m_warning = new WarningBox;
    auto* warningRow = new QHBoxLayout(m_warning);
    warningRow->setContentsMargins(10, 10, 10, 10);
    auto* warningLabel = new IconLabel(tr("群状态异常：成员变更记录校验不通过。在恢复之前请勿发送敏感内容。"), AppIcon::alertTriangle,
                                       AppIconVariant::outline, 15);
    warningLabel->titleLabel()->setWordWrap(true);
    warningLabel->titleLabel()->setFont(Typography::font(Typography::Style::callout));
    QPalette red = warningLabel->palette();
    red.setColor(QPalette::WindowText, DesignTokens::alertRed().in(this));
    warningLabel->setPalette(red);
    warningLabel->titleLabel()->setPalette(red);
    warningLabel->iconView()->setColor(DesignTokens::alertRed());
    warningRow->addWidget(warningLabel);
    column->addWidget(m_warning);

    auto* membersSection = new QVBoxLayout;
    membersSection->setSpacing(10);
    auto* membersHeader = new QHBoxLayout;
    m_membersTitle = plainLabel({}, Typography::font(Typography::Style::caption), secondary);
    membersHeader->addWidget(m_membersTitle);
    membersHeader->addStretch(1);
    m_removalDone = plainButton(tr("完成"), DesignTokens::brandGreen().in(this));
    connect(m_removalDone, &QPushButton::clicked, this, [this] { setRemovingMembers(false); });
    membersHeader->addWidget(m_removalDone);
    membersSection->addLayout(membersHeader);
    m_grid = new GroupMemberGrid(m_avatars);
    connect(m_grid, &GroupMemberGrid::tileClicked, this, [this](int index) {
        const auto& items = m_grid->items();
        // The index refers to the items that rebuildGrid set last; one outside that list is
        // ignored.
        if (index < 0 || index >= int(items.size()))
            return;
        const GroupMemberGrid::Item& item = items[size_t(index)];
        switch (item.tile) {
        // selectable is set in removal mode only, so at other times a click on a member does
        // nothing.
        case GroupMemberGrid::Tile::member:
            if (item.row.selectable)
                chooseMember(item.row.member.userID);
            break;
        case GroupMemberGrid::Tile::add:
            if (m_callbacks.onAddMembers)
                m_callbacks.onAddMembers();
            break;
        case GroupMemberGrid::Tile::remove:
            // Leads through refresh to a new list of items, so neither item nor items may be read
            // after this call.
            setRemovingMembers(true);
            break;
        }
    });
    membersSection->addWidget(m_grid);
    column->addLayout(membersSection);
    column->addWidget(separatorLine());

    auto* nameSection = new QVBoxLayout;
    nameSection->setSpacing(10);
    nameSection->addWidget(plainLabel(tr("群聊名称"), Typography::font(Typography::Style::callout), primary));
    // Three pages share one place: the editor, a button that opens it for active members, and a
    // selectable label for everyone else. refresh picks the page.
    m_titleStack = new QStackedWidget;
    m_editorBox = new QWidget;
    auto* editorColumn = new QVBoxLayout(m_editorBox);
    editorColumn->setContentsMargins(0, 0, 0, 0);
    m_editor = new QLineEdit;
    m_editor->setPlaceholderText(tr("群聊名称"));
    m_editor->setAccessibleName(tr("群聊名称"));
    // Lets eventFilter see Escape before the field does and before it can reach the panel's
    // keyPressEvent.
    m_editor->installEventFilter(this);
    editorColumn->addWidget(m_editor);
    auto* editorButtons = new QHBoxLayout;
    editorButtons->addStretch(1);
    auto* cancel = new QPushButton(tr("取消"));
    cancel->setAutoDefault(false);
    editorButtons->addWidget(cancel);
    m_save = new QPushButton(tr("保存"));
    m_save->setAutoDefault(false);
    ProminentButton::tint(m_save, DesignTokens::brandGreen().in(this));
    editorButtons->addWidget(m_save);
    editorColumn->addLayout(editorButtons);
    m_titleStack->addWidget(m_editorBox);
    connect(m_editor, &QLineEdit::textChanged, this, [this] { m_save->setEnabled(saveAllowed()); });
    // Return does not pass through the save button, so a disabled button does not stop it;
    // commitTitle repeats the saveAllowed test for this reason.
    connect(m_editor, &QLineEdit::returnPressed, this, &GroupInfoPanel::commitTitle);
    connect(m_save, &QPushButton::clicked, this, &GroupInfoPanel::commitTitle);
    connect(cancel, &QPushButton::clicked, this, &GroupInfoPanel::cancelEditingTitle);

    m_renameButton = new QPushButton;
    m_renameButton->setFlat(true);
    m_renameButton->setAutoDefault(false);
    m_renameButton->setCursor(Qt::PointingHandCursor);
    m_renameButton->setAccessibleName(tr("修改群名"));
    auto* renameRow = new QHBoxLayout(m_renameButton);
    renameRow->setContentsMargins(0, 0, 0, 0);
    m_renameTitle = plainLabel({}, Typography::font(Typography::Style::body), secondary);
    m_renameTitle->setWordWrap(true);
    // The label and the chevron lie on top of the button; mouse events have to fall through them
    // to reach it.
    m_renameTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    renameRow->addWidget(m_renameTitle, 1, Qt::AlignTop);
    renameRow->addSpacing(8);
    m_renameChevron = new AppIconView(AppIcon::chevronRight, AppIconVariant::outline, 12);
    m_renameChevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    renameRow->addWidget(m_renameChevron, 0, Qt::AlignTop);
    connect(m_renameButton, &QPushButton::clicked, this, &GroupInfoPanel::startEditingTitle);
    m_titleStack->addWidget(m_renameButton);
    m_plainTitle = selectable(plainLabel({}, Typography::font(Typography::Style::body), secondary));
    m_titleStack->addWidget(m_plainTitle);
    nameSection->addWidget(m_titleStack);
    column->addLayout(nameSection);
    column->addWidget(separatorLine());

    auto* ownerSection = new QVBoxLayout;
    ownerSection->setSpacing(8);
    ownerSection->addWidget(plainLabel(tr("群主"), Typography::font(Typography::Style::callout), primary));
    m_owner = selectable(plainLabel({}, Typography::font(Typography::Style::callout), secondary));
    ownerSection->addWidget(m_owner);
    column->addLayout(ownerSection);
    m_notMember = plainLabel(tr("你已不在此群聊中"), Typography::font(Typography::Style::callout), secondary);
    column->addWidget(m_notMember);

    // Holds both the creator's note and the leave button. refresh shows one or the other, and
    // hides the whole section from anyone who is not an active member.
    m_leaveSection = new QWidget;
    auto* leaveColumn = new QVBoxLayout(m_leaveSection);
    leaveColumn->setContentsMargins(0, 0, 0, 0);
    leaveColumn->setSpacing(18);
    leaveColumn->addWidget(separatorLine());
    m_creatorNote = plainLabel(tr("当前版本暂不支持群主转让或解散，群主暂时无法退出。"), Typography::font(Typography::Style::caption),
                               secondary);
    m_creatorNote->setWordWrap(true);
    leaveColumn->addWidget(m_creatorNote);
    m_leave = plainButton(tr("退出群聊"), DesignTokens::alertRed().in(this));
    m_leave->setContentsMargins(0, 6, 0, 6);
    connect(m_leave, &QPushButton::clicked, this, &GroupInfoPanel::requestLeave);
    leaveColumn->addWidget(m_leave);
    column->addWidget(m_leaveSection);
    column->addStretch(1);

    if (m_compact) {
        outer->addWidget(content);
    } else {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        outer->addWidget(scroll, 1);
    }
    // Both calls reach into widgets made above, so they have to stay at the end of the
    // constructor.
    followAppearance();
    refresh();
}

void GroupInfoPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        followAppearance();
}

void GroupInfoPanel::followAppearance()
{
    // The tertiary shade is the secondary one, lighter: no token follows it on its own.
    QColor tertiary = DesignTokens::secondaryLabel().in(this);
    // Scales the token's own alpha instead of replacing it, so a shade that is already translucent
    // keeps its proportion: 0.5 becomes 0.3.
    tertiary.setAlphaF(tertiary.alphaF() * 0.6f);
    m_renameChevron->setColor(tertiary);
}

// With an unhealthy chain nobody counts as active, whatever the member list says. Adding,
// renaming, removing and leaving all depend on this, so they are blocked together.
bool GroupInfoPanel::isActiveMember() const
{
    return m_inputs.chainIsHealthy && memberEntry(m_inputs.myUserID) != nullptr;
}

// While the creator is unknown this is false for everyone, so the leave button shows instead of
// the note.
bool GroupInfoPanel::isSelfCreator() const
{
    return m_inputs.creatorUserID && *m_inputs.creatorUserID == m_inputs.myUserID;
}

// Looks at the list only and leaves rights to the callers. A group of just oneself and the creator
// gives false; one further member makes it true.
bool GroupInfoPanel::hasRemovableMembers() const
{
    for (const Member& m : m_inputs.members) {
        const UserID& user = m.member.userID;
        if (user != m_inputs.myUserID && !(m_inputs.creatorUserID && user == *m_inputs.creatorUserID))
            return true;
    }
    return false;
}

// The one rule for removal, used for the tiles, for the question and again for its answer. The
// user must be an active admin, and the target must be listed and be neither the creator nor the
// user.
bool GroupInfoPanel::canRemove(const UserID& user) const
{
    return isActiveMember() && m_inputs.isAdmin && !(m_inputs.creatorUserID && user == *m_inputs.creatorUserID) &&
           user != m_inputs.myUserID && memberEntry(user) != nullptr;
}

// The pointer leads into m_inputs.members and is invalid once setInputs has replaced them. Null
// means that the user is not in the list.
const GroupInfoPanel::Member* GroupInfoPanel::memberEntry(const UserID& user) const
{
    for (const Member& m : m_inputs.members) {
        if (m.member.userID == user)
            return &m;
    }
    return nullptr;
}

QString GroupInfoPanel::memberDisplayName(const Member& member)
{
    return GroupMemberRow::displayName(member.contact, member.member.userID);
}

QString GroupInfoPanel::creatorDisplayName() const
{
    if (!m_inputs.creatorUserID)
        return tr("未知");
    // A creator who is no longer listed has no entry to take a name from, so the short form of the
    // id is shown.
    const Member* entry = memberEntry(*m_inputs.creatorUserID);
    const QString name = entry ? memberDisplayName(*entry) : m_inputs.creatorUserID->shortHex();
    return isSelfCreator() ? tr("%1（我）").arg(name) : name;
}

void GroupInfoPanel::setInputs(Inputs inputs)
{
    // Both rights are read before the move, because isActiveMember works on m_inputs and would
    // afterwards answer for the new data.
    const bool wasActive = isActiveMember();
    const bool wasAdmin = m_inputs.isAdmin;
    m_inputs = std::move(inputs);
    // Only the loss of a right ends a mode. New data that keeps the rights leaves the typed name
    // and an open removal question alone.
    if (wasActive && !isActiveMember()) {
        m_editingTitle = false;
        m_removingMembers = false;
        closeRemoveConfirmation();
    }
    // Losing the admin right ends removal but not the editing of the name, which needs active
    // membership only.
    if (wasAdmin && !m_inputs.isAdmin) {
        m_removingMembers = false;
        closeRemoveConfirmation();
    }
    refresh();
}

// Compares the trimmed text with the current name. With the name "Team", both "Team " and a blank
// field give false, while " Team 2 " gives true.
bool GroupInfoPanel::saveAllowed() const
{
    const QString trimmed = m_editor->text().trimmed();
    return !trimmed.isEmpty() && trimmed != m_inputs.title;
}

void GroupInfoPanel::startEditingTitle()
{
    if (!isActiveMember())
        return;
    // Takes the full name from the inputs and not the shortened one on the button, which would
    // otherwise be saved back as the new name.
    m_editor->setText(m_inputs.title);
    m_editingTitle = true;
    refresh();
    // Comes after refresh, which has brought the editor's page to the front.
    m_editor->setFocus();
}

void GroupInfoPanel::commitTitle()
{
    if (!m_editingTitle || !isActiveMember() || !saveAllowed())
        return;
    const QString trimmed = m_editor->text().trimmed();
    // Editing ends before the callback runs, so an onRename that calls setInputs at once finds the
    // panel settled. Until new inputs arrive the old name is shown.
    m_editingTitle = false;
    refresh();
    if (m_callbacks.onRename)
        m_callbacks.onRename(trimmed);
}

void GroupInfoPanel::cancelEditingTitle()
{
    // The typed text stays in the hidden field, but startEditingTitle overwrites it the next time.
    m_editingTitle = false;
    refresh();
}

void GroupInfoPanel::setRemovingMembers(bool removing)
{
    // Only entering the mode needs rights and someone to remove; leaving it is always accepted.
    if (removing && !(isActiveMember() && m_inputs.isAdmin && hasRemovableMembers()))
        return;
    m_removingMembers = removing;
    refresh();
}

void GroupInfoPanel::chooseMember(const UserID& user)
{
    if (!m_removingMembers || !canRemove(user))
        return;
    // Kept in a member because the answer comes later: confirmRemove reads the id from here and
    // tests it again.
    m_selectedMember = user;
    // Closes an earlier question first, so that m_removeConfirmation refers to the one question
    // that is open.
    closeRemoveConfirmation();
    const Member* entry = memberEntry(user);
    // One pass: a name holding "%1" stays as typed. No entry, no message.
    const QString message =
        entry ? tr("将“%1”移出群聊，对方将不再接收新的群消息。").arg(isolated(labelPreview(memberDisplayName(*entry))))
              : QString();
    // The app's one confirmation: readable width, plain text, 取消 as the default button.
    m_removeConfirmation = askToConfirm(this, tr("移除群成员？"), message, tr("移除成员"), [this] { confirmRemove(); });
}

void GroupInfoPanel::confirmRemove()
{
    // The situation may have changed while the question was open: check again.
    if (m_selectedMember && canRemove(*m_selectedMember) && m_callbacks.onRemove)
        m_callbacks.onRemove(*m_selectedMember);
    closeRemoveConfirmation();
}

QMessageBox* GroupInfoPanel::removeConfirmation() const
{
    return m_removeConfirmation;
}

QMessageBox* GroupInfoPanel::leaveConfirmation() const
{
    return m_leaveConfirmation;
}

void GroupInfoPanel::closeRemoveConfirmation()
{
    if (m_removeConfirmation)
        m_removeConfirmation->close();
}

void GroupInfoPanel::requestLeave()
{
    if (m_leaveConfirmation)
        m_leaveConfirmation->close();
    // Asking tests no rights. confirmLeave does so when the answer comes, since setInputs may have
    // changed them by then and does not close this question.
    m_leaveConfirmation = askToConfirm(
        this, tr("退出群聊？"),
        tr("退出后将不再接收群消息。已收到的历史消息保留在本机；你发过的消息仍保留在其他成员的聊天记录中。"),
        tr("退出群聊"), [this] { confirmLeave(); });
}

void GroupInfoPanel::confirmLeave()
{
    // The creator is refused here too, and not just by the hidden button.
    if (isActiveMember() && !isSelfCreator() && m_callbacks.onLeave)
        m_callbacks.onLeave();
    if (m_leaveConfirmation)
        m_leaveConfirmation->close();
}

void GroupInfoPanel::rebuildGrid()
{
    std::vector<GroupMemberGrid::Item> items;
    for (const Member& m : m_inputs.members) {
        GroupMemberRow row;
        row.contact = m.contact;
        row.member = m.member;
        row.myUserID = m_inputs.myUserID;
        row.isCreator = m_inputs.creatorUserID && *m_inputs.creatorUserID == m.member.userID;
        // Makes a tile clickable only where chooseMember would accept it, so the grid and the
        // question follow the same rule.
        row.selectable = m_removingMembers && canRemove(m.member.userID);
        items.push_back({GroupMemberGrid::Tile::member, row});
    }
    // For an admin in a group of three with a different creator, this gives three member tiles
    // plus add and remove. In removal mode only the three remain, and just the third person's tile
    // is selectable.
    if (isActiveMember() && !m_removingMembers) {
        // The add and remove tiles carry an empty row, so the click handler has to look at the
        // kind of tile before it reads the row.
        items.push_back({GroupMemberGrid::Tile::add, {}});
        if (m_inputs.isAdmin && hasRemovableMembers())
            items.push_back({GroupMemberGrid::Tile::remove, {}});
    }
    m_grid->setItems(std::move(items));
}

void GroupInfoPanel::refresh()
{
    const bool active = isActiveMember();
    // Dropped before the page is chosen below, so the editor never shows to someone who is not an
    // active member.
    if (!active)
        m_editingTitle = false;
    m_warning->setVisible(!m_inputs.chainIsHealthy);
    m_membersTitle->setText(tr("群成员（%1）").arg(m_inputs.members.size()));
    m_removalDone->setVisible(m_removingMembers);
    rebuildGrid();
    // The name wraps in a narrow panel: a peer's name of thousands of characters would be laid
    // out as hundreds of lines on every relayout, so it is cut as previews are.
    // Only the page shown holds it: the stack asks every page for its height.
    const QString visibleTitle = visibleName(m_inputs.title);
    const QString shownTitle = labelPreview(visibleTitle);
    m_renameTitle->setText(active ? shownTitle : QString());
    // A description is not laid out on screen, so it can carry the name without the cut.
    m_renameButton->setAccessibleDescription(visibleTitle);
    m_plainTitle->setText(active ? QString() : shownTitle);
    if (m_editingTitle)
        m_titleStack->setCurrentWidget(m_editorBox);
    else
        m_titleStack->setCurrentWidget(active ? static_cast<QWidget*>(m_renameButton) : m_plainTitle);
    // A stacked widget reserves room for its tallest page, so the height is set from the page in
    // front.
    m_titleStack->setFixedHeight(m_titleStack->currentWidget()->sizeHint().height());
    // The test depends on the current name as well as on the typed text, so new inputs can switch
    // the button without a keystroke.
    m_save->setEnabled(saveAllowed());
    m_owner->setText(labelPreview(creatorDisplayName()));
    // An unhealthy chain also makes active false. The note that one is no longer in the group
    // therefore needs a healthy chain, or it would appear beside the warning without being known
    // to be true.
    m_notMember->setVisible(m_inputs.chainIsHealthy && !active);
    m_leaveSection->setVisible(active);
    m_creatorNote->setVisible(isSelfCreator());
    m_leave->setVisible(!isSelfCreator());
}

bool GroupInfoPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the name field ends the editing only, never the sheet.
    if (watched == m_editor && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // Qt sends ShortcutOverride first; accepting it claims Escape for the field, so the
            // key arrives as a KeyPress instead of firing a shortcut. Only that KeyPress ends the
            // editing, so the cancel runs once.
            if (event->type() == QEvent::KeyPress)
                cancelEditingTitle();
            event->accept();
            // True stops the KeyPress here, before the field or the panel's keyPressEvent can
            // handle it.
            return event->type() == QEvent::KeyPress;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void GroupInfoPanel::keyPressEvent(QKeyEvent* event)
{
    // In compact mode Escape goes to the base class, which leaves it to the parent widget.
    if (event->key() == Qt::Key_Escape && !m_compact) {
        emit dismissRequested();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tessarin
