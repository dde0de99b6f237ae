/*
 * Lets the user pick contacts from a searchable list and hands the chosen IDs to a callback.
 * NewGroupSheet holds the candidates, the query and the set of selected IDs; setQuery(), toggle()
 * and untick() change these and then call refresh(), which refills both PickerRows models and
 * updates the count, the warning and the confirm button. The two delegates paint from those
 * models. Clicks come back through the candidate list's signal or, for the picked list, through an
 * event filter that tests the untick button's area.
 */
#include "Tessarin/Contacts/NewGroupSheet.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PaintedRowList.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/ProminentButton.h"
#include "Tessarin/Design/SearchField.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Design/Typography.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tessarin {

// The rows of one of the two lists: contacts with their picked state.
class PickerRows : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The selection and the limit flag are stored as copies, so the sheet has to call this after
    // every change for the rows to follow.
    void setContacts(std::vector<ContactRecord> contacts, const QSet<UserID>& selected, bool full)
    {
        // Same rows: only their state changed, so the list keeps its scroll position.
        const bool sameRows = std::equal(contacts.begin(), contacts.end(), m_contacts.begin(), m_contacts.end(),
                                         [](const ContactRecord& a, const ContactRecord& b) { return a.userID == b.userID; });
        // Order counts as well: A, B against B, A is a different list and takes the reset below.
        // The old records are kept here, which is enough because the sheet's candidates do not
        // change after its constructor.
        if (sameRows) {
            m_selected = selected;
            m_full = full;
            // An empty list has no last row; the range would end at row -1.
            if (!m_contacts.empty())
                emit dataChanged(index(0), index(int(m_contacts.size()) - 1));
            return;
        }
        // Contacts and state are replaced inside one reset, so a view never sees new rows paired
        // with the old selection.
        beginResetModel();
        m_contacts = std::move(contacts);
        m_selected = selected;
        m_full = full;
        endResetModel();
    }
    // The row is not checked: callers pass one taken from a valid index of this model.
    const ContactRecord& contact(int row) const { return m_contacts[size_t(row)]; }
    bool picked(int row) const { return m_selected.contains(m_contacts[size_t(row)].userID); }
    // At the limit the unpicked rows go dead, but a picked one stays enabled so that it can be
    // unticked to make room.
    bool enabled(int row) const { return picked(row) || !m_full; }

    // A flat list: a valid parent is itself a row and has no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_contacts.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const ContactRecord& c = contact(index.row());
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return c.displayName();
        if (role == Qt::AccessibleDescriptionRole)
            return NewGroupSheet::stateText(picked(index.row()));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Rows are never selectable in Qt's sense; being picked is recorded in m_selected alone.
        return index.isValid() && enabled(index.row()) ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }

private:
    std::vector<ContactRecord> m_contacts;
    // The sheet's whole selection, so it can hold IDs that the current query leaves out of
    // m_contacts.
    QSet<UserID> m_selected;
    bool m_full = false;
};

namespace {

// 52 pixels: the 36-pixel avatar with 8 above and below. CandidateDelegate::paint() repeats the 8
// and the 36, so they must change together.
constexpr int candidateRowHeight = 8 + 36 + 8;
// 48 pixels: the 32-pixel avatar with 7 above and below, and 2 at the bottom as a gap between
// rows, which the painting and untickRect() leave out.
constexpr int pickedRowHeight = 7 + 32 + 7 + 2;
// 25 pixels: a 15-pixel icon with 5 of clickable margin on each side, taken off again when the
// icon is painted.
constexpr int untickSide = 15 + 10;

// Scales the alpha the colour already has instead of replacing it: 0.5 with a factor of 0.6 gives
// 0.3.
QColor withAlpha(QColor c, double factor)
{
    c.setAlphaF(float(c.alphaF() * factor));
    return c;
}

// Candidate rows: the check mark, the avatar and the name; picked rows on a light green.
class CandidateDelegate : public QStyledItemDelegate {
public:
    CandidateDelegate(ConversationAvatarSource* avatars, QObject* parent) : QStyledItemDelegate(parent), m_avatars(avatars) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, candidateRowHeight}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cast holds only while the list shows a PickerRows directly; a proxy model in between
        // would make it invalid.
        const auto* rows = static_cast<const PickerRows*>(index.model());
        const ContactRecord& contact = rows->contact(index.row());
        const bool picked = rows->picked(index.row());
        const QWidget* w = option.widget;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The opacity applies to everything painted for this row, until restore() puts the painter
        // back for the next one.
        if (!rows->enabled(index.row()))
            p->setOpacity(0.4);
        const QRect r = option.rect;
        if (picked)
            p->fillRect(r, withAlpha(DesignTokens::brandGreen().in(w), 0.08));
        // In a row starting at x = 0 the check mark spans 6 to 25, the avatar 35 to 71, and the
        // name begins at 81. Each position is derived from the one before, so a change in width
        // shifts the rest along.
        const QRectF check(r.left() + 6, r.center().y() - 9, 19, 19);
        if (picked)
            AppIconView::paint(*p, check, AppIcon::checkCircle, AppIconVariant::filled, DesignTokens::brandGreen().in(w));
        else
            AppIconView::paint(*p, check, AppIcon::circle, AppIconVariant::outline,
                               withAlpha(DesignTokens::secondaryLabel().in(w), 0.5));
        const QRectF avatar(check.right() + 10, r.top() + 8, 36, 36);
        m_avatars->paintUser(*p, avatar, contact.displayName(), contact.userID, 5);
        const QFont font = Typography::font(Typography::Style::callout);
        p->setFont(font);
        p->setPen(DesignTokens::primaryLabel().in(w));
        const int x = int(avatar.right()) + 10;
        // The name gets what is left of the row up to a small right margin; a longer one is elided
        // by the cache.
        const QRect text(x, r.top(), r.right() - 6 - x, r.height());
        m_names.draw(*p, font, contact.displayName(), text);
        p->restore();
    }

private:
    ConversationAvatarSource* m_avatars;
    // The names elided and shaped once for the paints: a name of a thousand emoji was elided
    // again at every paint of its row, a tenth of a second each.
    mutable ShapedLineCache m_names;
};

// Picked rows: the avatar, the name and the button that takes the contact out again.
class PickedDelegate : public QStyledItemDelegate {
public:
    PickedDelegate(ConversationAvatarSource* avatars, QObject* parent) : QStyledItemDelegate(parent), m_avatars(avatars) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, pickedRowHeight}; }
    // Shared by paint() and the sheet's event filter, so the area that reacts is the one that is
    // drawn. A row 210 wide and 48 high at the origin gives a 25-pixel square at x = 185, y = 10:
    // QRect::right() is 209, hence the + 1, and (48 - 2 - 25) / 2 rounds down to 10.
    static QRect untickRect(const QRect& row)
    {
        return QRect(row.right() + 1 - untickSide, row.top() + (row.height() - 2 - untickSide) / 2, untickSide, untickSide);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* rows = static_cast<const PickerRows*>(index.model());
        const ContactRecord& contact = rows->contact(index.row());
        const QWidget* w = option.widget;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        const QRectF avatar(r.left(), r.top() + 7, 32, 32);
        m_avatars->paintUser(*p, avatar, contact.displayName(), contact.userID, 5);
        const QRect button = untickRect(r);
        const QFont font = Typography::font(Typography::Style::callout);
        p->setFont(font);
        p->setPen(DesignTokens::primaryLabel().in(w));
        const int x = int(avatar.right()) + 10;
        // Ends 4 pixels before the untick button, and 2 pixels short of the row's height so that
        // the name is centred without the gap.
        const QRect text(x, r.top(), button.left() - 4 - x, r.height() - 2);
        m_names.draw(*p, font, contact.displayName(), text);
        AppIconView::paint(*p, QRectF(button).adjusted(5, 5, -5, -5), AppIcon::closeCircle, AppIconVariant::filled,
                           withAlpha(DesignTokens::secondaryLabel().in(w), 0.6));
        p->restore();
    }

private:
    ConversationAvatarSource* m_avatars;
    // The names elided and shaped once for the paints: a name of a thousand emoji was elided
    // again at every paint of its row, a tenth of a second each.
    mutable ShapedLineCache m_names;
};

QListView* makeList()
{
    auto* list = new QListView;
    makePaintedRowList(list);
    return list;
}

QLabel* emptyLine()
{
    QLabel* label = plainLabel({}, Typography::font(Typography::Style::callout), DesignTokens::secondaryLabel());
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setContentsMargins(0, 28, 0, 28);
    return label;
}

} // namespace

QString NewGroupSheet::stateText(bool picked)
{
    return picked ? tr("已选择") : tr("未选择");
}

QString NewGroupSheet::untickText(const QString& name)
{
    // One pass: a name holding "%1" stays as typed.
    return tr("取消选择 %1").arg(name);
}

NewGroupSheet::NewGroupSheet(ProfileAvatarStore* avatarStore, std::vector<ContactRecord> candidates, Mode mode,
                             QSet<UserID> preselected, OnCreate onCreate, QWidget* parent)
    : QDialog(parent), m_mode(mode), m_onCreate(std::move(onCreate)),
      m_avatars(new ConversationAvatarSource(nullptr, avatarStore, this)),
      m_search(new SearchField({15, &DesignTokens::panelBackground(), 5, tr("搜索联系人"), tr("搜索联系人"), {}})),
      m_candidateStack(new QStackedWidget), m_candidates(makeList()), m_candidateEmpty(emptyLine()),
      m_pickedStack(new QStackedWidget), m_picked(makeList()), m_pickedEmpty(emptyLine()),
      m_count(plainLabel({}, Typography::font(Typography::Style::callout), DesignTokens::secondaryLabel())),
      m_warning(plainLabel(tr("一次最多选择 128 人。人数较多时，可能需要分批添加。"), Typography::font(Typography::Style::caption),
                           DesignTokens::systemOrange())),
      m_cancel(new QPushButton(tr("取消"))), m_confirm(new QPushButton(tr("确定"))), m_candidateRows(new PickerRows(this)),
      m_pickedRows(new PickerRows(this))
{
    // The first record of each user ID is kept. The ID is noted before the record is moved into
    // m_unique, because the record must not be read after the move.
    QSet<UserID> seen;
    for (ContactRecord& contact : candidates) {
        if (seen.contains(contact.userID))
            continue;
        seen.insert(contact.userID);
        m_unique.push_back(std::move(contact));
    }
    // IDs that belong to no candidate are dropped, since they could be neither shown nor unticked,
    // yet would use up places under the limit.
    for (const UserID& user : preselected) {
        if (seen.contains(user))
            m_selected.insert(user);
    }

    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    setWindowTitle(title());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* heading = plainLabel(title(), Typography::font(Typography::Style::headline), DesignTokens::primaryLabel());
    heading->setAlignment(Qt::AlignCenter);
    heading->setContentsMargins(0, 20, 0, 20);
    column->addWidget(heading);
    column->addWidget(separatorLine());

    auto* panes = new QHBoxLayout;
    panes->setSpacing(0);
    auto* left = new QVBoxLayout;
    left->setContentsMargins(16, 16, 16, 16);
    left->setSpacing(12);
    m_search->layout()->setContentsMargins(8, 8, 8, 8);
    left->addWidget(m_search);
    m_candidates->setModel(m_candidateRows);
    // A view does not take ownership of its delegate, so the list is passed as the parent that
    // deletes it.
    m_candidates->setItemDelegate(new CandidateDelegate(m_avatars, m_candidates));
    m_candidates->setAccessibleName(tr("联系人"));
    m_candidateStack->addWidget(m_candidates);
    m_candidateStack->addWidget(m_candidateEmpty);
    left->addWidget(m_candidateStack, 1);
    panes->addLayout(left, 1);
    panes->addWidget(separatorLine(Qt::Vertical));
    auto* rightPane = new QWidget;
    rightPane->setFixedWidth(242);
    auto* right = new QVBoxLayout(rightPane);
    right->setContentsMargins(16, 16, 16, 16);
    right->setSpacing(12);
    m_count->setFixedHeight(30);
    right->addWidget(m_count);
    m_picked->setModel(m_pickedRows);
    m_picked->setItemDelegate(new PickedDelegate(m_avatars, m_picked));
    m_picked->setAccessibleName(tr("已选择"));
    // Mouse events in a list view arrive at its viewport, so the filter has to sit there and not
    // on the list itself.
    m_picked->viewport()->installEventFilter(this);
    m_pickedStack->addWidget(m_picked);
    m_pickedStack->addWidget(m_pickedEmpty);
    m_pickedEmpty->setText(tr("请从左侧选择联系人"));
    right->addWidget(m_pickedStack, 1);
    panes->addWidget(rightPane);
    column->addLayout(panes, 1);
    column->addWidget(separatorLine());

    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(10);
    // In create mode the note is not built and m_membersNote stays null, so users of membersNote()
    // must allow for that.
    if (m_mode == Mode::addMembers) {
        m_membersNote = plainLabel(tr("新成员看不到加入之前的消息。"), Typography::font(Typography::Style::caption),
                                   DesignTokens::secondaryLabel());
        footer->addWidget(m_membersNote);
    }
    m_warning->setWordWrap(true);
    footer->addWidget(m_warning);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setMinimumWidth(68);
    m_cancel->setAutoDefault(false);
    buttons->addWidget(m_cancel);
    m_confirm->setMinimumWidth(88);
    m_confirm->setDefault(true);
    ProminentButton::tint(m_confirm, DesignTokens::brandGreen().in(this));
    buttons->addWidget(m_confirm);
    footer->addLayout(buttons);
    column->addLayout(footer);

    connect(m_search, &SearchField::edited, this, &NewGroupSheet::setQuery);
    // The enabled state is asked again here, so a click on a greyed-out row at the limit changes
    // nothing.
    connect(m_candidates, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && m_candidateRows->enabled(index.row()))
            toggle(m_candidateRows->contact(index.row()).userID);
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &NewGroupSheet::confirm);
    // The first refresh comes after all widgets and models are connected; it fills both lists and
    // shows the preselected contacts as picked.
    refresh();
    m_search->lineEdit()->setFocus();
}

QString NewGroupSheet::title() const
{
    return m_mode == Mode::create ? tr("发起群聊") : tr("添加成员");
}

std::vector<ContactRecord> NewGroupSheet::filteredCandidates() const
{
    // The query is trimmed and case-folded, then looked for anywhere in the text: " AN " becomes
    // "an" and finds "Dana". A query of spaces alone filters nothing.
    const QString needle = m_query.trimmed().toCaseFolded();
    if (needle.isEmpty())
        return m_unique;
    std::vector<ContactRecord> filtered;
    for (const ContactRecord& contact : m_unique) {
        if (contact.displayName().toCaseFolded().contains(needle) || contact.username.toCaseFolded().contains(needle) ||
            contact.userID.hex().contains(needle))
            filtered.push_back(contact);
    }
    return filtered;
}

// Walks m_unique because a QSet has no order of its own; the result keeps the candidates' order,
// whatever the order of ticking. The query plays no part, so contacts hidden by a search stay
// picked.
std::vector<ContactRecord> NewGroupSheet::selectedContacts() const
{
    std::vector<ContactRecord> picked;
    for (const ContactRecord& contact : m_unique) {
        if (m_selected.contains(contact.userID))
            picked.push_back(contact);
    }
    return picked;
}

void NewGroupSheet::setQuery(const QString& query)
{
    m_query = query;
    // A query typed by the user is already the field's text and is not written back; only a call
    // from elsewhere fills the field.
    if (m_search->lineEdit()->text() != query)
        m_search->setText(query);
    refresh();
}

// The same rule as PickerRows::enabled(), answered from the sheet's live selection.
bool NewGroupSheet::isSelectable(const UserID& user) const
{
    return m_selected.contains(user) || m_selected.size() < maximumSelection;
}

// With 128 contacts selected, a 129th is ignored, while one of the 128 can still be removed.
void NewGroupSheet::toggle(const UserID& user)
{
    if (m_selected.contains(user))
        m_selected.remove(user);
    else if (m_selected.size() < maximumSelection)
        m_selected.insert(user);
    refresh();
}

void NewGroupSheet::untick(const UserID& user)
{
    // The ID may be a reference into m_pickedRows, whose records refresh() replaces, so it must
    // not be read after that call.
    m_selected.remove(user);
    refresh();
}

bool NewGroupSheet::confirmEnabled() const
{
    // The upper bound matters for a preselection, which the constructor does not cut: with 130
    // contacts the button stays off until two are unticked.
    const size_t count = selectedContacts().size();
    return count >= 1 && count <= size_t(maximumSelection);
}

bool NewGroupSheet::showsWarning() const
{
    // The threshold itself counts: 99 shows no warning, 100 does.
    return selectedContacts().size() >= size_t(warningThreshold);
}

void NewGroupSheet::confirm()
{
    // Once confirmed, further calls return here, so the callback runs at most once for each sheet.
    if (m_confirmed || !confirmEnabled())
        return;
    QList<UserID> members;
    for (const ContactRecord& contact : selectedContacts())
        members.append(contact.userID);
    // Set before the callback, so that a confirm() reached from inside it returns at once.
    m_confirmed = true;
    if (m_onCreate)
        m_onCreate(QString(), members);
    accept();
}

void NewGroupSheet::refresh()
{
    const bool full = m_selected.size() >= maximumSelection;
    std::vector<ContactRecord> filtered = filteredCandidates();
    // Noted before the move below, after which the vector's content can no longer be relied on;
    // the picked count is taken early for the same reason.
    const bool noneShown = filtered.empty();
    m_candidateRows->setContacts(std::move(filtered), m_selected, full);
    // Two reasons for an empty list: there were no candidates to begin with, or the query matches
    // none of them.
    m_candidateEmpty->setText(m_unique.empty() ? tr("暂无可选联系人") : tr("没有匹配的联系人"));
    m_candidateStack->setCurrentWidget(noneShown ? static_cast<QWidget*>(m_candidateEmpty) : m_candidates);
    std::vector<ContactRecord> picked = selectedContacts();
    const int count = int(picked.size());
    // The limit is passed as not reached, because each row here is picked and therefore enabled
    // either way.
    m_pickedRows->setContacts(std::move(picked), m_selected, false);
    m_pickedStack->setCurrentWidget(count == 0 ? static_cast<QWidget*>(m_pickedEmpty) : m_picked);
    // The count goes in through %n, which lets a translation choose its plural form.
    m_count->setText(tr("已选择 %n 位联系人", nullptr, count));
    m_warning->setVisible(count >= warningThreshold);
    m_confirm->setText(count == 0 ? tr("确定") : tr("确定（%1）").arg(count));
    m_confirm->setEnabled(confirmEnabled());
}

bool NewGroupSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release inside the untick square is taken. visualRect() and the mouse
    // position are both in viewport coordinates, so they can be compared directly.
    if (watched == m_picked->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = m_picked->indexAt(mouse->position().toPoint());
        if (index.isValid() && mouse->button() == Qt::LeftButton &&
            PickedDelegate::untickRect(m_picked->visualRect(index)).contains(mouse->position().toPoint())) {
            untick(m_pickedRows->contact(index.row()).userID);
            // The event ends here: the row it was aimed at may be gone after untick(). Releases
            // elsewhere go on to the list as usual.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tessarin
