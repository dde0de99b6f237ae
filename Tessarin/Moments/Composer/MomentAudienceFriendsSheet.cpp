/*
 * Runs the dialog for picking friends: searchable contacts on the left, the chosen ones on the
 * right. reload() builds m_candidates, sorted and with folded search names, from the model's
 * contacts; showMatching() and showChosen() fill the two row models from it. m_selected holds the
 * choice. Clicks, Space and the remove buttons change it through toggle() or remove(), and
 * selectionChanged() then updates both lists. The two dialog buttons only call the callbacks; the
 * sheet closes itself through dismiss().
 */
#include "Tessarin/Moments/Composer/MomentAudienceFriendsSheet.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PaintedRowList.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/LocalizedOrder.h"
#include "Tessarin/Moments/Composer/MomentAudienceChosenList.h"
#include "Tessarin/Moments/Composer/MomentAudienceFriendRowDelegate.h"
#include "Tessarin/Moments/Composer/MomentAudienceFriendRows.h"
#include "Tessarin/Moments/Composer/MomentDialogButton.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {

namespace {

// Case and accents folded away, so "é" finds "e" and "A" finds "a".
QString foldedForSearch(const QString& text)
{
    // KD splits "é" into "e" and a combining accent, which the loop drops; it also turns a
    // full-width "Ａ" into "A".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            result.append(c);
    }
    return result.toCaseFolded();
}

// The search field's white box, painted: under a style sheet the field inside it would draw with
// the application's palette, whose dark-appearance colours vanish on the white.
class FriendSearchBox final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

} // namespace

// Both row models get the address of m_selected, so they read each change to it directly and only
// the repaint has to be asked for. The model may be null; both lists then stay empty.
MomentAudienceFriendsSheet::MomentAudienceFriendsSheet(AppModel* model, ProfileAvatarStore* avatarStore,
                                                       MomentAudienceMode mode, QSet<UserID> selected,
                                                       std::function<void()> onCancel,
                                                       std::function<void(const QSet<UserID>&)> onConfirm,
                                                       QWidget* parent)
    : QDialog(parent), m_model(model), m_mode(mode), m_selected(std::move(selected)), m_onCancel(std::move(onCancel)),
      m_onConfirm(std::move(onConfirm)), m_avatars(new ConversationAvatarSource(model, avatarStore, this)),
      m_contactRows(new MomentAudienceFriendRows(&m_selected, true, this)),
      m_chosenRows(new MomentAudienceFriendRows(&m_selected, false, this)), m_search(new QLineEdit),
      m_contactList(new QListView), m_chosenList(new MomentAudienceChosenList(m_chosenRows)),
      m_cancel(new MomentDialogButton(tr("取消"), false)), m_done(new MomentDialogButton(tr("完成"), true))
{
    setWindowModality(Qt::WindowModal);
    // A fixed light palette, so the sheet does not follow the application's dark colours.
    QPalette palette = DesignTokens::palette(Appearance::light);
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setFixedSize(leftWidth + rightWidth, sheetHeight);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* left = new QWidget;
    left->setFixedWidth(leftWidth);
    left->setAutoFillBackground(true);
    QPalette leftPalette = palette;
    leftPalette.setColor(QPalette::Window, QColor::fromRgbF(0.95, 0.95, 0.95));
    left->setPalette(leftPalette);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(16);
    QLabel* title = plainLabel(tr("选择朋友"), Typography::font(Typography::Style::headline, QFont::DemiBold),
                               DesignTokens::primaryLabel().light);
    title->setContentsMargins(24, 24, 24, 0);
    leftColumn->addWidget(title);

    auto* searchBox = new FriendSearchBox;
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(8, 8, 8, 8);
    searchRow->setSpacing(6);
    auto* glyph = new AppIconView(AppIcon::search, AppIconVariant::outline, 14);
    glyph->setColor(DesignTokens::secondaryLabel().light);
    searchRow->addWidget(glyph);
    m_search->setFrame(false);
    m_search->setPlaceholderText(tr("搜索"));
    m_search->setAccessibleName(tr("搜索"));
    QPalette searchPalette = palette;
    // A transparent base lets the rounded white box behind the field show through.
    searchPalette.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(searchPalette);
    searchRow->addWidget(m_search, 1);
    auto* searchPadding = new QHBoxLayout;
    searchPadding->setContentsMargins(24, 0, 24, 0);
    searchPadding->addWidget(searchBox);
    leftColumn->addLayout(searchPadding);

    makePaintedRowList(m_contactList);
    m_contactList->setModel(m_contactRows);
    // A view does not own its delegate, so the list is made its parent.
    m_contactList->setItemDelegate(
        new MomentAudienceFriendRowDelegate(MomentAudienceFriendRowDelegate::Column::contacts, m_avatars, m_contactList));
    m_contactList->setAccessibleName(tr("选择朋友"));
    m_contactList->setCursor(Qt::PointingHandCursor);
    // Hover needs move events with no button held.
    m_contactList->viewport()->setMouseTracking(true);
    // Mouse events arrive at the viewport and key events at the list itself, so eventFilter() has
    // to watch both.
    m_contactList->viewport()->installEventFilter(this);
    m_contactList->installEventFilter(this);
    leftColumn->addWidget(m_contactList, 1);
    root->addWidget(left);

    auto* right = new QWidget;
    right->setFixedWidth(rightWidth);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(26, 26, 26, 26);
    rightColumn->setSpacing(20);
    rightColumn->addWidget(plainLabel(MomentAudience::title(mode),
                                      Typography::font(Typography::Style::headline, QFont::DemiBold),
                                      DesignTokens::primaryLabel().light));
    makePaintedRowList(m_chosenList);
    m_chosenList->setItemDelegate(
        new MomentAudienceFriendRowDelegate(MomentAudienceFriendRowDelegate::Column::chosen, m_avatars, m_chosenList));
    m_chosenList->setAccessibleName(MomentAudience::title(mode));
    // As the remove buttons were, the chosen list is no stop of the focus chain.
    m_chosenList->setFocusPolicy(Qt::NoFocus);
    rightColumn->addWidget(m_chosenList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_done);
    rightColumn->addLayout(buttons);
    root->addWidget(right);

    // Return in the search field presses this button.
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    connect(m_done, &QPushButton::clicked, this, [this] {
        // Hands over the users listed as chosen, not m_selected, which may still hold users who
        // are no longer among the candidates.
        QSet<UserID> chosenIDs;
        for (const MomentAudienceFriendRows::Row& row : m_chosenRows->rows())
            chosenIDs.insert(row.user);
        // An empty choice is not confirmed, the same rule that disables the button.
        if (!chosenIDs.isEmpty() && m_onConfirm)
            m_onConfirm(chosenIDs);
    });
    connect(m_contactList, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            toggle(m_contactRows->row(index.row()).user);
    });
    connect(m_chosenList, &MomentAudienceChosenList::removeRequested, this, &MomentAudienceFriendsSheet::remove);
    // Avatars are no part of the rows' data, so the models signal nothing when one changes; both
    // lists are repainted whole.
    connect(m_avatars, &ConversationAvatarSource::changed, this, [this] {
        m_contactList->viewport()->update();
        m_chosenList->viewport()->update();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this] { applySearch(); });
    if (m_model) {
        connect(m_model, &AppModel::contactsChanged, this, [this] { reload(); });
        connect(m_model, &AppModel::identityChanged, this, [this] { reload(); });
    }
    reload();
}

MomentAudienceFriendsSheet::~MomentAudienceFriendsSheet() = default;

// The one name used for sorting, searching and the rows.
QString MomentAudienceFriendsSheet::displayName(const ContactRecord& contact)
{
    return contact.displayName();
}

QList<ContactRecord> MomentAudienceFriendsSheet::candidates(const QHash<UserID, ContactRecord>& contacts,
                                                            const std::optional<UserID>& me)
{
    // Sort keys are made once a contact: comparing names with the collator itself costs as much
    // at every one of the sort's comparisons.
    const QCollator collator = localizedStandardCollator();
    struct Keyed {
        QCollatorSortKey key;
        QString hex;
        const ContactRecord* contact;
    };
    // The records are pointed to, not copied, while sorting, so contacts must stay unchanged until
    // the copies are made below.
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(contacts.size()));
    for (const ContactRecord& contact : contacts) {
        // Without an identity nobody is left out.
        if (!me || contact.userID != *me)
            keyed.push_back({collator.sortKey(displayName(contact)), contact.userID.hex(), &contact});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int order = a.key.compare(b.key);
        // Equal names are ordered by hex id: the hash gives its records in no fixed order, and two
        // friends of one name could otherwise swap places on a reload.
        return order != 0 ? order < 0 : a.hex < b.hex;
    });
    QList<ContactRecord> result;
    result.reserve(qsizetype(keyed.size()));
    for (const Keyed& each : keyed)
        result.append(*each.contact);
    return result;
}

bool MomentAudienceFriendsSheet::localizedContains(const QString& text, const QString& part)
{
    return foldedForSearch(text).contains(foldedForSearch(part));
}

QList<ContactRecord> MomentAudienceFriendsSheet::filtered(const QList<ContactRecord>& candidates, const QString& query)
{
    const QString wanted = query.trimmed();
    if (wanted.isEmpty())
        return candidates;
    QList<ContactRecord> result;
    for (const ContactRecord& contact : candidates) {
        // A match in either the shown name or the username is enough.
        if (localizedContains(displayName(contact), wanted) || localizedContains(contact.username, wanted))
            result.append(contact);
    }
    return result;
}

// The pointers lead into m_candidates and last only until the next reload().
std::vector<const MomentAudienceFriendsSheet::Candidate*> MomentAudienceFriendsSheet::matching(const QString& query) const
{
    // As filtered(), over the names folded when the contacts changed.
    const QString wanted = query.trimmed();
    const QString foldedQuery = foldedForSearch(wanted);
    std::vector<const Candidate*> result;
    result.reserve(m_candidates.size());
    for (const Candidate& candidate : m_candidates) {
        if (wanted.isEmpty() || candidate.foldedName.contains(foldedQuery) || candidate.foldedUser.contains(foldedQuery))
            result.push_back(&candidate);
    }
    return result;
}

QList<ContactRecord> MomentAudienceFriendsSheet::filteredCandidates() const
{
    QList<ContactRecord> result;
    for (const Candidate* candidate : matching(m_search->text()))
        result.append(candidate->contact);
    return result;
}

// Goes through the candidates and not the set, so the result has their sort order and leaves out
// selected users who are no candidates.
QList<ContactRecord> MomentAudienceFriendsSheet::selectedContacts() const
{
    QList<ContactRecord> result;
    for (const Candidate& candidate : m_candidates) {
        if (m_selected.contains(candidate.contact.userID))
            result.append(candidate.contact);
    }
    return result;
}

// Reads the rows as listed, so the result follows the current search.
QList<UserID> MomentAudienceFriendsSheet::shownContacts() const
{
    QList<UserID> users;
    for (const MomentAudienceFriendRows::Row& row : m_contactRows->rows())
        users.append(row.user);
    return users;
}

QList<UserID> MomentAudienceFriendsSheet::shownChosen() const
{
    QList<UserID> users;
    for (const MomentAudienceFriendRows::Row& row : m_chosenRows->rows())
        users.append(row.user);
    return users;
}

void MomentAudienceFriendsSheet::toggle(const UserID& user)
{
    // QSet::remove() returns whether the user was there: a hit has already unticked the friend, a
    // miss means the friend is to be added.
    if (!m_selected.remove(user))
        m_selected.insert(user);
    selectionChanged(user);
}

void MomentAudienceFriendsSheet::remove(const UserID& user)
{
    // Unlike toggle(), a second call for the same user cannot put the friend back.
    m_selected.remove(user);
    selectionChanged(user);
}

void MomentAudienceFriendsSheet::selectionChanged(const UserID& user)
{
    // Only the row's mark and its chosen row change: both lists stay scrolled where they were.
    m_contactRows->refresh(user);
    // This is -1 for a user who is no candidate; such a user may stay in m_selected but gets no
    // new chosen row.
    const int candidate = m_candidateIndex.value(user, -1);
    const bool listed = m_chosenRows->rowOf(user) >= 0;
    if (candidate >= 0 && m_selected.contains(user) && !listed) {
        const std::vector<MomentAudienceFriendRows::Row>& chosen = m_chosenRows->rows();
        // Finds the place that keeps the chosen rows in candidate order, the order showChosen()
        // builds and this search relies on. With rows for candidates 1, 4 and 7, candidate 5 stops
        // at the first row not below 5, which is 7's, and so goes in at 2.
        const auto after = std::lower_bound(chosen.begin(), chosen.end(), candidate,
                                            [this](const MomentAudienceFriendRows::Row& row, int wanted) {
                                                return m_candidateIndex.value(row.user) < wanted;
                                            });
        m_chosenRows->insertRowAt(int(after - chosen.begin()), {user, labelPreview(m_candidates[size_t(candidate)].name)});
    } else if (!m_selected.contains(user) && listed) {
        m_chosenRows->removeRowOf(user);
    }
    // Counts rows, not m_selected: selected users without a row are not handed over on confirming.
    m_done->setEnabled(m_chosenRows->rowCount() > 0);
}

std::optional<UserID> MomentAudienceFriendsSheet::hoveredContact() const
{
    return m_contactRows->hovered();
}

void MomentAudienceFriendsSheet::setHoveredContact(std::optional<UserID> user)
{
    m_contactRows->setHovered(user);
}

void MomentAudienceFriendsSheet::reload()
{
    // The contacts changed under an open sheet: the rows in view and the keyboard's row stay
    // where they are (a contact listed above them would otherwise push them down, or a reset
    // scroll the list to its top). The list is held at the first row from the top of the view
    // down that kept its name, and so its place among the others.
    std::vector<MomentAudienceFriendRows::Row> following;
    // Where the top row starts in the viewport: zero or negative, for example -20 when 20 of its
    // pixels are scrolled out of view.
    int offset = 0;
    const QModelIndex top = m_contactList->indexAt(QPoint(0, 0));
    if (top.isValid()) {
        offset = m_contactList->visualRect(top).top();
        // Copied, because the rows are about to be replaced and the old names are compared with
        // the new ones below.
        following.assign(m_contactRows->rows().begin() + top.row(), m_contactRows->rows().end());
    }
    const QModelIndex current = m_contactList->currentIndex();
    // Remembered by user, as a reset clears the current index and the row number may change.
    const std::optional<UserID> currentUser =
        current.isValid() ? std::optional<UserID>(m_contactRows->row(current.row()).user) : std::nullopt;

    m_candidates.clear();
    m_candidateIndex.clear();
    if (m_model) {
        const std::optional<LocalIdentity>& identity = m_model->identity();
        const QList<ContactRecord> sorted =
            candidates(m_model->contacts(), identity ? std::optional<UserID>(identity->userID) : std::nullopt);
        m_candidates.reserve(size_t(sorted.size()));
        for (const ContactRecord& contact : sorted) {
            const QString name = displayName(contact);
            // Taken before the push, when the size is the index the candidate will get.
            m_candidateIndex.insert(contact.userID, int(m_candidates.size()));
            m_candidates.push_back({contact, name, foldedForSearch(name), foldedForSearch(contact.username)});
        }
    }
    showMatching();
    showChosen();

    if (currentUser) {
        const int row = m_contactRows->rowOf(*currentUser);
        // NoUpdate moves the keyboard's row and leaves the selection alone. This comes before the
        // scrolling below, as a new current row can itself scroll the list.
        if (row >= 0 && m_contactList->currentIndex().row() != row)
            m_contactList->selectionModel()->setCurrentIndex(m_contactRows->index(row), QItemSelectionModel::NoUpdate);
    }
    for (const MomentAudienceFriendRows::Row& held : following) {
        const int row = m_contactRows->rowOf(held.user);
        // The first user still listed under the old name becomes the anchor; with none, no scroll
        // position is set here.
        if (row < 0 || m_contactRows->row(row).name != held.name)
            continue;
        // Lays the new rows out at once, so the scroll bar's range already fits them and does not
        // clip the value set next.
        m_contactList->doItemsLayout();
        // Row 3 at offset -20 meant a scroll value of 3 * 52 + 20 = 176. With one contact added
        // above, it is now row 4, and 4 * 52 + 20 = 228 shows it at the same height.
        m_contactList->verticalScrollBar()->setValue(row * MomentAudienceFriendRowDelegate::contactRowHeight - offset);
        break;
    }
}

void MomentAudienceFriendsSheet::applySearch()
{
    showMatching();
    // A new query starts at its first match; reload() calls showMatching() directly to keep its
    // place.
    m_contactList->scrollToTop();
}

void MomentAudienceFriendsSheet::showMatching()
{
    std::vector<MomentAudienceFriendRows::Row> rows;
    // matching() searches the whole folded name, not the preview put in the row.
    for (const Candidate* candidate : matching(m_search->text()))
        rows.push_back({candidate->contact.userID, labelPreview(candidate->name)});
    m_contactRows->setRows(std::move(rows));
}

void MomentAudienceFriendsSheet::showChosen()
{
    std::vector<MomentAudienceFriendRows::Row> rows;
    // Goes through all candidates, not the search matches: typing a query hides nobody from the
    // chosen list.
    for (const Candidate& candidate : m_candidates) {
        if (m_selected.contains(candidate.contact.userID))
            rows.push_back({candidate.contact.userID, labelPreview(candidate.name)});
    }
    m_chosenRows->setRows(std::move(rows));
    m_done->setEnabled(m_chosenRows->rowCount() > 0);
}

bool MomentAudienceFriendsSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_contactList->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QModelIndex index = m_contactList->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            setHoveredContact(index.isValid() ? std::optional<UserID>(m_contactRows->row(index.row()).user) : std::nullopt);
        } else if (event->type() == QEvent::Leave) {
            // No move event comes once the pointer has left, so the last row would stay shaded.
            setHoveredContact(std::nullopt);
        }
    } else if (watched == m_contactList && event->type() == QEvent::KeyPress) {
        // Space ticks the keyboard's row, as it presses a focused button.
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_contactList->currentIndex();
        if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Select) && key->modifiers() == Qt::NoModifier &&
            current.isValid()) {
            toggle(m_contactRows->row(current.row()).user);
            // Handled here, so the list view does not act on the key as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void MomentAudienceFriendsSheet::dismiss()
{
    // Set before done(), so that a close event raised on the way passes closeEvent().
    m_dismissing = true;
    done(QDialog::Accepted);
}

// Escape ends up here. The base class is not called, so the sheet stays open until dismiss()
// closes it.
void MomentAudienceFriendsSheet::reject()
{
    if (m_onCancel)
        m_onCancel();
}

void MomentAudienceFriendsSheet::closeEvent(QCloseEvent* event)
{
    if (m_dismissing) {
        QDialog::closeEvent(event);
        return;
    }
    // QDialog's own handler would call reject() and with it the cancel callback; an ignored event
    // leaves the sheet as it is.
    event->ignore();
}

} // namespace tessarin
