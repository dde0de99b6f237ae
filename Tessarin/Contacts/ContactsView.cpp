/*
 * Builds the contacts pane: a searchable list painted by a delegate, and beside it a card for the
 * selected contact. Search text and model signals go to the row model; a click on a row comes back
 * through activateRow, which folds a section, opens a chat or selects a contact. The row model
 * keeps only the selected ID, and the card looks the contact up in the app model whenever it is
 * filled. In a compact window list and card take turns, steered by one flag. Sending and opening
 * the assistant are coroutines that test whether the pane still exists after their wait.
 */
#include "Tessarin/Contacts/ContactsView.h"

#include "Tessarin/Contacts/ContactsPaneRows.h"
#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Contacts/FileTransferAssistantAvatar.h"
#include "Tessarin/Contacts/NewConversationSheet.h"
#include "Tessarin/Contacts/SafetyNumberView.h"
#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/CompactBackButton.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/ProminentButton.h"
#include "Tessarin/Design/SearchField.h"
#include "Tessarin/Design/SectionState.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/TokenBackground.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Design/WrappingLabel.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Text/VisibleName.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tessarin {

namespace {

constexpr int rowHeight = 54;
constexpr int headerHeight = 38;

// Section headers, group, assistant and contact rows, and the no-match line.
class ContactsRowDelegate : public QStyledItemDelegate {
public:
    // The avatar source is borrowed, not owned; it has to live as long as the list can paint.
    ContactsRowDelegate(ConversationAvatarSource* avatars, QObject* parent) : QStyledItemDelegate(parent), m_avatars(avatars) {}

    // The cast needs the rows model to be set on the view directly: a proxy model in between would
    // make it invalid here and in paint. Only the heights matter, and width 0 keeps a long title
    // from widening the list.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const auto* rows = static_cast<const ContactsPaneRows*>(index.model());
        switch (rows->entry(index.row()).kind) {
        case ContactsPaneRows::Kind::groupsHeader:
        case ContactsPaneRows::Kind::contactsHeader:
            return {0, headerHeight};
        case ContactsPaneRows::Kind::noMatch:
            // The two margins of 20 match the inset that paint takes off this row, which leaves
            // exactly one line of body text.
            return {0, 20 + QFontMetrics(Typography::font(Typography::Style::body)).height() + 20};
        default:
            return {0, rowHeight};
        }
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* rows = static_cast<const ContactsPaneRows*>(index.model());
        const ContactsPaneRows::Entry& e = rows->entry(index.row());
        const QWidget* w = option.widget;
        const QRect r = option.rect;
        const QColor primary = DesignTokens::primaryLabel().in(w);
        const QColor secondary = DesignTokens::secondaryLabel().in(w);
        // Paired with the restore at the end, so every case has to leave through break; a return
        // would leak this row's font and pen into the next.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        switch (e.kind) {
        case ContactsPaneRows::Kind::groupsHeader:
        case ContactsPaneRows::Kind::contactsHeader: {
            const bool groups = e.kind == ContactsPaneRows::Kind::groupsHeader;
            const bool expanded = groups ? rows->groupsExpanded() : rows->contactsExpanded();
            AppIconView::paint(*p, QRectF(r.left() + 18, r.center().y() - 7, 15, 15),
                               expanded ? AppIcon::chevronDown : AppIcon::chevronRight, AppIconVariant::outline, secondary);
            p->setFont(Typography::font(Typography::Style::body));
            p->setPen(primary);
            // The text starts after the chevron, at 18 + 15 + 8 = 41. In a row 300 wide it is 210
            // wide and ends at 251, which leaves 49 for the count at the right.
            p->drawText(QRect(r.left() + 18 + 15 + 8, r.top(), r.width() - 90, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        groups ? ContactsView::tr("群聊") : ContactsView::tr("联系人"));
            p->setFont(Typography::systemFont(12));
            p->setPen(secondary);
            // Counts what passes the query, also while the section is folded.
            const int count = int(groups ? rows->groups().size() : rows->contacts().size());
            p->drawText(QRect(r.left(), r.top(), r.width() - 18, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                        QString::number(count));
            break;
        }
        case ContactsPaneRows::Kind::group: {
            const ContactsPaneRows::Group& group = rows->groups()[size_t(e.index)];
            // In a row 54 high starting at 0, QRect gives the centre as 26, so the avatar reaches
            // from 11 to 41.
            Avatar::paint(*p, QRectF(r.left() + 22, r.center().y() - 15, 30, 30), group.title, true, nullptr, 5);
            paintTitle(*p, r, group.title, primary);
            break;
        }
        case ContactsPaneRows::Kind::assistant:
            FileTransferAssistantAvatar::paint(*p, QRectF(r.left() + 22, r.center().y() - 15, 30, 30), std::nullopt);
            paintTitle(*p, r, ContactsPaneRows::assistantTitle(), primary);
            break;
        case ContactsPaneRows::Kind::contact: {
            const ContactRecord& contact = rows->contacts()[size_t(e.index)];
            // Comparing an empty optional with an ID gives false, so without a selection no row is
            // highlighted.
            const bool selected = rows->selectedID() == contact.userID;
            // The highlight is painted here because the view's own selection is switched off; the
            // row model's selected ID decides it.
            if (selected)
                p->fillRect(r, DesignTokens::selection().in(w));
            m_avatars->paintUser(*p, QRectF(r.left() + 22, r.center().y() - 15, 30, 30), contact.displayName(), contact.userID, 5);
            paintTitle(*p, r, contact.displayName(), selected ? QColor(Qt::white) : primary);
            break;
        }
        case ContactsPaneRows::Kind::noMatch:
            p->setFont(Typography::font(Typography::Style::body));
            p->setPen(secondary);
            p->drawText(r.adjusted(20, 20, -20, -20), Qt::AlignLeft | Qt::AlignVCenter, rows->data(index).toString());
            break;
        }
        p->restore();
    }

private:
    void paintTitle(QPainter& p, const QRect& r, const QString& title, const QColor& color) const
    {
        const QFont font = Typography::font(Typography::Style::body);
        p.setFont(font);
        p.setPen(color);
        // Starts after the avatar, at 22 + 30 + 10 = 62, and keeps 22 free at the right: a row 300
        // wide leaves 216 for the title.
        const QRect text(r.left() + 22 + 30 + 10, r.top(), r.width() - 22 - 30 - 10 - 22, r.height());
        // One line: a name or a group title with line breaks ran over several.
        m_titles.draw(p, font, title, text);
    }

    ConversationAvatarSource* m_avatars;
    // Elided and shaped once for the paints: eight names of a thousand emoji held each paint of
    // the list 45 ms.
    mutable ShapedLineCache m_titles;
};

} // namespace

// Builds the list column, the divider and the detail side, then connects the signals. The seen
// reset count starts at the state's current value, so a reset from before the pane existed is not
// taken for a new one. Either the model or the state may be null.
ContactsView::ContactsView(AppModel* model, const SectionState* state, ProfileAvatarStore* avatarStore,
                           std::function<void()> onOpenChat, QWidget* parent)
    : SectionContent(parent), m_model(model), m_state(state), m_onOpenChat(std::move(onOpenChat)),
      m_seenReset(state ? state->compactNavigationReset : 0), m_rows(new ContactsPaneRows(model, this)),
      m_avatars(new ConversationAvatarSource(model, avatarStore, this))
{
    const ColorToken& primary = DesignTokens::primaryLabel();
    const ColorToken& secondary = DesignTokens::secondaryLabel();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_column = new TokenBackground(DesignTokens::panelBackground());
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* searchBar = new QWidget;
    searchBar->setFixedHeight(52);
    auto* searchRow = new QHBoxLayout(searchBar);
    searchRow->setContentsMargins(12, 0, 12, 0);
    m_search = new SearchField({15, &DesignTokens::contentBackground(), 6, tr("搜索"), tr("搜索联系人"), tr("清除联系人搜索")});
    searchRow->addWidget(m_search);
    column->addWidget(searchBar);
    m_addFriend = new QPushButton(tr("添加朋友"));
    setTokenIcon(m_addFriend, AppIcon::personAdd, AppIconVariant::outline, 15, primary);
    m_addFriend->setFixedHeight(36);
    m_addFriend->setFlat(true);
    m_addFriend->setAutoFillBackground(false);
    auto* addRow = new QHBoxLayout;
    addRow->setContentsMargins(12, 0, 12, 16);
    addRow->addWidget(m_addFriend);
    column->addLayout(addRow);
    m_list = new QListView;
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new ContactsRowDelegate(m_avatars, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Selection is kept as a user ID in the row model, which survives the model resets that would
    // clear a view's selection.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAccessibleName(tr("通讯录"));
    column->addWidget(m_list, 1);
    row->addWidget(m_column);
    m_divider = separatorLine(Qt::Vertical);
    row->addWidget(m_divider);

    auto* detail = new TokenBackground(DesignTokens::contentBackground());
    auto* detailColumn = new QVBoxLayout(detail);
    detailColumn->setContentsMargins(0, 0, 0, 0);
    detailColumn->setSpacing(0);
    // The compact window's bar over the card: the back button, then a divider.
    m_compactBar = new QWidget;
    auto* barColumn = new QVBoxLayout(m_compactBar);
    barColumn->setContentsMargins(0, 0, 0, 0);
    barColumn->setSpacing(0);
    auto* bar = new QWidget;
    bar->setFixedHeight(52);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 16, 0);
    auto* back = new CompactBackButton(tr("通讯录"));
    back->setAccessibleName(tr("返回通讯录列表"));
    connect(back, &CompactBackButton::clicked, this, &ContactsView::showList);
    barRow->addWidget(back);
    barRow->addStretch(1);
    barColumn->addWidget(bar);
    barColumn->addWidget(separatorLine());
    detailColumn->addWidget(m_compactBar);
    m_detailStack = new QStackedWidget;
    // The blank page has to be added first: updateDetail picks page 0 for no contact and page 1
    // for the card.
    m_detailStack->addWidget(new QWidget);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_card = new QWidget;
    // Centred in a regular window, at the top in a compact one (refresh sets the first stretch).
    auto* cardVertical = new QVBoxLayout(m_card);
    cardVertical->setContentsMargins(0, 30, 0, 30);
    // refresh reaches this stretch as item 0 and the row below it as item 1, so the order of these
    // items must stay.
    cardVertical->addStretch(1);
    auto* cardOuter = new QHBoxLayout;
    cardVertical->addLayout(cardOuter);
    cardVertical->addStretch(1);
    auto* cardBox = new QWidget;
    cardBox->setMaximumWidth(360);
    cardOuter->addStretch(1);
    // The weight of 100 against 1 on each side gives the card nearly all the width until it
    // reaches its maximum of 360; what is left then goes evenly to both sides and centres it.
    cardOuter->addWidget(cardBox, 100);
    cardOuter->addStretch(1);
    auto* card = new QVBoxLayout(cardBox);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(24);
    auto* header = new QHBoxLayout;
    header->setSpacing(18);
    m_cardAvatar = new Avatar(avatarStore, QString(), 64, false, std::nullopt, std::nullopt, true);
    header->addWidget(m_cardAvatar, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(8);
    m_cardName = new WrappingLabel({}, Typography::systemFont(21, QFont::Medium), primary);
    m_cardUsername = new WrappingLabel({}, Typography::font(Typography::Style::body), secondary);
    names->addWidget(m_cardName);
    names->addWidget(m_cardUsername);
    header->addLayout(names, 1);
    card->addLayout(header);
    card->addWidget(separatorLine());
    auto* idColumn = new QVBoxLayout;
    idColumn->setSpacing(6);
    idColumn->addWidget(plainLabel(tr("用户 ID"), Typography::font(Typography::Style::body), secondary));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    m_cardID = plainLabel({}, mono, primary);
    m_cardID->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_cardID->setWordWrap(true);
    idColumn->addWidget(m_cardID);
    card->addLayout(idColumn);
    m_safety = new QPushButton(tr("核对安全码"));
    m_safety->setFlat(true);
    m_safety->setAutoDefault(false);
    connect(m_safety, &QPushButton::clicked, this, &ContactsView::showSafetyNumber);
    card->addWidget(m_safety, 0, Qt::AlignLeft);
    card->addWidget(separatorLine());
    m_send = new QPushButton(tr("发消息"));
    m_send->setFixedSize(160, 32);
    ProminentButton::tint(m_send, DesignTokens::selection().in(this));
    connect(m_send, &QPushButton::clicked, this, &ContactsView::sendMessage);
    card->addWidget(m_send, 0, Qt::AlignHCenter);
    scroll->setWidget(m_card);
    m_detailStack->addWidget(scroll);
    detailColumn->addWidget(m_detailStack, 1);
    row->addWidget(detail, 1);

    connect(m_search, &SearchField::edited, m_rows, &ContactsPaneRows::setQuery);
    connect(m_search, &SearchField::cleared, this, [this] { m_rows->setQuery({}); });
    connect(m_addFriend, &QPushButton::clicked, this, &ContactsView::showAddFriend);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });
    // A new picture changes no row, so repainting the viewport is enough. qOverload picks the
    // update without arguments.
    connect(m_avatars, &ConversationAvatarSource::changed, m_list->viewport(), qOverload<>(&QWidget::update));
    if (m_model) {
        connect(m_model, &AppModel::contactsChanged, this, &ContactsView::reload);
        connect(m_model, &AppModel::conversationsChanged, this, &ContactsView::reload);
        connect(m_model, &AppModel::identityChanged, this, &ContactsView::reload);
    }
    // Both calls reach updateDetail, which writes to the card's widgets, so they come after
    // everything is built.
    followAppearance();
    refresh();
}

void ContactsView::changeEvent(QEvent* event)
{
    SectionContent::changeEvent(event);
    // This is how a switch between light and dark reaches the pane.
    if (event->type() == QEvent::PaletteChange)
        followAppearance();
}

void ContactsView::followAppearance()
{
    // A style sheet and a palette keep the colours written into them: both are written again in
    // the appearance the pane now shows.
    const QString sheet = QStringLiteral("QPushButton { background: %1; border-radius: 6px; }")
                              .arg(DesignTokens::contentBackground().in(this).name());
    // Setting a style sheet makes Qt restyle the button, so it is skipped when a palette change
    // leaves the colour the same.
    if (m_addFriend->styleSheet() != sheet)
        m_addFriend->setStyleSheet(sheet);
    updateDetail();
}

// Looks the selected ID up in the model, not in the rows, so the card stays when a query hides the
// contact's row and shows the current record. Empty when nothing is selected, the model is
// missing, the ID is the user's own, or the contact is no longer there.
std::optional<ContactRecord> ContactsView::selectedContact() const
{
    const std::optional<UserID> selected = m_rows->selectedID();
    if (!selected || !m_model)
        return std::nullopt;
    if (m_model->identity() && m_model->identity()->userID == *selected)
        return std::nullopt;
    const auto found = m_model->contacts().constFind(*selected);
    if (found == m_model->contacts().constEnd())
        return std::nullopt;
    return *found;
}

bool ContactsView::showsDetail() const
{
    return selectedContact().has_value();
}

// Runs on each change of contacts, conversations or identity. The selected ID is left alone, so a
// contact that vanishes and returns shows its card again.
void ContactsView::reload()
{
    m_rows->reload();
    updateDetail();
}

// Arranges list and card for the window's mode. In a regular window both are visible; in a compact
// one exactly one of them is, and the card needs both the flag and a contact that still exists.
void ContactsView::refresh()
{
    const bool compact = m_state && m_state->compact;
    // The state carries a counter instead of a flag, so each view can notice a reset by itself. If
    // it goes from 3 to 4, the pane stores 4 and returns to the list once; later calls see equal
    // numbers and do nothing.
    if (m_state && m_state->compactNavigationReset != m_seenReset) {
        m_seenReset = m_state->compactNavigationReset;
        m_showsCompactDetail = false;
    }
    const bool detailShown = compact && m_showsCompactDetail && selectedContact();
    m_column->setVisible(!detailShown);
    if (compact) {
        // A fixed width sets both the minimum and the maximum, so both have to be released before
        // the column can fill a compact window.
        m_column->setMinimumWidth(0);
        m_column->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        m_column->setFixedWidth(listWidth);
    }
    m_divider->setVisible(!compact);
    // The stack's parent is the whole detail side, including the compact bar, so hiding it takes
    // both away.
    m_detailStack->parentWidget()->setVisible(!compact || detailShown);
    // With factor 1 the column shares the free width in a compact window; with 0 it keeps its
    // fixed width and the detail side takes the rest.
    static_cast<QBoxLayout*>(layout())->setStretchFactor(m_column, compact ? 1 : 0);
    m_compactBar->setVisible(detailShown);
    auto* cardVertical = static_cast<QVBoxLayout*>(m_card->layout());
    cardVertical->setStretch(0, compact ? 0 : 1);
    // Item 1 is the row that centres the card; its side margins are 24 when compact and 30
    // otherwise.
    cardVertical->itemAt(1)->layout()->setContentsMargins(compact ? 24 : 30, 0, compact ? 24 : 30, 0);
    updateDetail();
}

void ContactsView::updateDetail()
{
    const std::optional<ContactRecord> contact = selectedContact();
    // Without a contact the blank page shows and the card keeps its former texts, which nobody
    // sees until the next contact overwrites them.
    m_detailStack->setCurrentIndex(contact ? 1 : 0);
    if (!contact)
        return;
    m_cardAvatar->setName(contact->displayName());
    m_cardAvatar->setUser(contact->userID);
    m_cardName->setText(labelPreview(contact->displayName()));
    m_cardUsername->setText(tr("昵称：%1").arg(labelPreview(visibleName(contact->username))));
    m_cardID->setText(contact->userID.hex());
    // A recorded identity change turns the safety button red with an alert shield; without one it
    // shows the check shield in the secondary colour.
    const bool changed = contact->identityChangedAt.has_value();
    const QColor color = changed ? DesignTokens::systemRed().in(this) : DesignTokens::secondaryLabel().in(this);
    // The colour is drawn into the pixmap, so the icon has to be made again after a change of
    // contact or appearance.
    m_safety->setIcon(AppIconImageCache::shared().pixmap(changed ? AppIcon::shieldAlert : AppIcon::shieldCheck,
                                                        AppIconVariant::outline, 15, color));
    // palette returns a const reference, so a copy is changed and set back; the other roles stay
    // as they were.
    QPalette p = m_safety->palette();
    p.setColor(QPalette::ButtonText, color);
    m_safety->setPalette(p);
    // The flag belongs to the pane and not to one contact: while a request runs, the button stays
    // disabled for the next contact selected too.
    m_send->setText(m_opening ? tr("正在打开…") : tr("发消息"));
    m_send->setEnabled(!m_opening);
}

// Carries out a click on a row, according to its kind.
void ContactsView::activateRow(int row)
{
    // entry indexes its vector without a check, so the range is tested first.
    if (row < 0 || row >= m_rows->rowCount())
        return;
    const ContactsPaneRows::Entry& e = m_rows->entry(row);
    switch (e.kind) {
    case ContactsPaneRows::Kind::groupsHeader:
        // Folding replaces the entries, which leaves the reference e dangling; nothing may read it
        // after this call or the one for contacts.
        m_rows->setGroupsExpanded(!m_rows->groupsExpanded());
        break;
    case ContactsPaneRows::Kind::contactsHeader:
        m_rows->setContactsExpanded(!m_rows->contactsExpanded());
        break;
    case ContactsPaneRows::Kind::group:
        if (m_model)
            m_model->setSelectedConversation(m_rows->groups()[size_t(e.index)].conversation.convID);
        if (m_onOpenChat)
            m_onOpenChat();
        break;
    case ContactsPaneRows::Kind::assistant:
        openFileTransferAssistant();
        break;
    case ContactsPaneRows::Kind::contact:
        selectContact(m_rows->contacts()[size_t(e.index)].userID);
        break;
    case ContactsPaneRows::Kind::noMatch:
        break;
    }
}

void ContactsView::selectContact(const UserID& user)
{
    m_rows->setSelectedID(user);
    // Set on every click, so in a compact window a click on the contact already selected opens its
    // card again after going back.
    m_showsCompactDetail = true;
    refresh();
}

void ContactsView::showList()
{
    // The selection itself stays, so a regular window still shows the card when the window grows.
    m_showsCompactDetail = false;
    refresh();
}

void ContactsView::sendMessage()
{
    const std::optional<ContactRecord> contact = selectedContact();
    if (!contact || m_opening)
        return;
    // Set and shown before the coroutine starts, so a second click during the wait ends at the
    // test above.
    m_opening = true;
    updateDetail();
    // The pane does not wait for it: the coroutine runs on by itself and holds its own copy of the
    // contact.
    runSend(*contact);
}

QCoro::Task<void> ContactsView::runSend(ContactRecord contact)
{
    // Pane and model can both be destroyed during the request; these pointers then turn null,
    // while a plain this would dangle.
    QPointer<ContactsView> self(this);
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    // Goes by the ID's hex text, the same form the card displays.
    const bool added = co_await model->addFriend(contact.userID.hex());
    if (!self)
        co_return;
    // Reset ahead of the tests below, so their early returns leave the button usable again.
    self->m_opening = false;
    self->updateDetail();
    // The user may have moved on while the request ran.
    if (!added || !model || self->m_rows->selectedID() != contact.userID)
        co_return;
    // Going back to the list in a compact window keeps the selected ID, so only the flag shows
    // that the user has left the card.
    if (self->m_state && self->m_state->compact && !self->m_showsCompactDetail)
        co_return;
    // Read again after the wait, since the identity is needed to derive the chat's ID and may be
    // gone by now.
    if (!model->identity())
        co_return;
    ConversationID direct;
    try {
        direct = Conversation::directID(model->identity()->userID, contact.userID);
    } catch (const std::exception&) {
        // No ID can be derived for this pair, so the pane stays where it is.
        co_return;
    }
    // The switch to the chat happens only if the model has really selected this contact's direct
    // chat; if another conversation was chosen meanwhile, the user is not pulled away.
    if (model->selectedConversation() == direct && self->m_onOpenChat)
        self->m_onOpenChat();
}

void ContactsView::openFileTransferAssistant()
{
    // This flag is separate from the one for sending, so the two requests do not block each other.
    if (m_openingAssistant || !m_model)
        return;
    m_openingAssistant = true;
    runOpenAssistant();
}

QCoro::Task<void> ContactsView::runOpenAssistant()
{
    QPointer<ContactsView> self(this);
    // The model is used without a test because the caller has just made one and the coroutine
    // starts at once, with no wait in between.
    const bool opened = co_await m_model->openOwnChat();
    if (!self)
        co_return;
    // Cleared whether or not the chat opened, so a failed attempt can be repeated by another
    // click.
    self->m_openingAssistant = false;
    if (opened && self->m_onOpenChat)
        self->m_onOpenChat();
}

void ContactsView::showAddFriend()
{
    auto* sheet = new NewConversationSheet(m_model, window());
    // The sheet deletes itself on closing, so this method creates a new one each time and does not
    // reuse the former.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void ContactsView::showSafetyNumber()
{
    // Looked up at the click, so the sheet gets the record as the model has it now; if the contact
    // is gone, nothing opens.
    const std::optional<ContactRecord> contact = selectedContact();
    if (!contact)
        return;
    auto* sheet = new SafetyNumberView(m_model, *contact, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks input to the window the sheet belongs to, not to the application's other windows.
    sheet->setWindowModality(Qt::WindowModal);
    m_sheet = sheet;
    sheet->open();
}

} // namespace tessarin
