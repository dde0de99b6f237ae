/*
 * Lays out the chats pane and connects its search field, list and menus to AppModel, SearchModel
 * and ConversationListRows. Model signals lead to reload(), which has the rows read everything
 * again, while typing and folding change only the rows; both end in relayout(), which picks the
 * list or the empty state, puts the message hits' widget on its row and measures the rows again.
 * The rows object is shared between the view, the delegate's list and the handlers here, and a
 * reset of it drops the hits' widget, so installSearchSection() must run after each one.
 */
#include "Tessarin/Chat/List/ConversationListView.h"

#include "Tessarin/Chat/List/ConnectionNotice.h"
#include "Tessarin/Chat/List/ConversationListRows.h"
#include "Tessarin/Chat/List/ConversationRowDelegate.h"
#include "Tessarin/Chat/List/SearchResultsSection.h"
#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Contacts/NewConversationSheet.h"
#include "Tessarin/Contacts/NewGroupSheet.h"
#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/AppearanceFollower.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/SearchField.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/SearchModel.h"
#include "Tessarin/Preferences/InstanceLocation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {

namespace {

// The pane's background, under the header, the notices and the list.
class PaneBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), DesignTokens::panelBackground().in(this));
    }
};

QWidget* makeEmptyState(const std::function<void()>& startConversation)
{
    auto* empty = new QWidget;
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(8);
    column->addStretch(1);
    auto* glyph = new AppIconView(AppIcon::chatEmpty, AppIconVariant::outline, 28);
    // The colour is worked out anew for each appearance, because the dimming is applied to the
    // resolved alpha: 0.5 would become 0.3.
    followAppearance(glyph, empty, [glyph](Appearance appearance) {
        QColor tertiary = DesignTokens::secondaryLabel().resolve(appearance);
        tertiary.setAlphaF(tertiary.alphaF() * 0.6f);
        glyph->setColor(tertiary);
    });
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    QLabel* text = plainLabel(ConversationListView::tr("还没有会话"), Typography::font(Typography::Style::callout),
                              DesignTokens::secondaryLabel());
    column->addWidget(text, 0, Qt::AlignHCenter);
    auto* start = new QPushButton(ConversationListView::tr("发起会话"));
    start->setFlat(true);
    start->setCursor(Qt::PointingHandCursor);
    start->setFont(Typography::font(Typography::Style::callout));
    setTokenColor(start, QPalette::ButtonText, DesignTokens::link(), empty);
    // With the empty widget as context, the connection ends when that widget is destroyed.
    QObject::connect(start, &QPushButton::clicked, empty, startConversation);
    column->addWidget(start, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return empty;
}

// Builds a sort key of whole code points, because comparing QStrings goes by UTF-16 units. U+1F600
// starts with the unit D83D and would sort before U+FF21, although its code point is larger. NFC
// makes a composed é and an e followed by U+0301 the same key.
QList<uint> scalarKey(const QString& name)
{
    return name.normalized(QString::NormalizationForm_C).toUcs4();
}

} // namespace

std::vector<ContactRecord> ConversationListView::groupCandidates(const std::vector<ContactRecord>& contacts,
                                                                 const std::optional<UserID>& me)
{
    // The keys are computed once per contact and kept beside it, so the sort does not normalize
    // names at every comparison.
    std::vector<std::pair<QList<uint>, ContactRecord>> keyed;
    keyed.reserve(contacts.size());
    for (const ContactRecord& contact : contacts) {
        // Without a known own id nobody is left out.
        if (me && contact.userID == *me)
            continue;
        keyed.emplace_back(scalarKey(contact.displayName()), contact);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ContactRecord> sorted;
    sorted.reserve(keyed.size());
    // Moving the contacts out is fine here, as the keyed list is not used again.
    for (auto& [key, contact] : keyed)
        sorted.push_back(std::move(contact));
    return sorted;
}

// Services without a createGroup are replaced as a whole by those made for the model. The rows
// object fills itself in its own constructor, before any signal is connected here, so the closing
// relayout() is what brings the view in line with it.
ConversationListView::ConversationListView(AppModel* model, ProfileAvatarStore* avatarStore,
                                           std::function<void()> onOpenConversation, ContactsServices services,
                                           QWidget* parent)
    : QWidget(parent), m_model(model), m_avatarStore(avatarStore), m_onOpenConversation(std::move(onOpenConversation)),
      m_services(services.createGroup ? std::move(services) : ContactsServices::forModel(model)),
      m_search(new SearchField({14, &DesignTokens::contentBackground(), 6, tr("搜索"), tr("搜索会话与聊天记录"),
                                tr("清除搜索")})),
      m_add(new QToolButton), m_content(new QStackedWidget), m_list(new QListView),
      m_rows(new ConversationListRows(model, this)), m_avatars(new ConversationAvatarSource(model, avatarStore, this))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* pane = new PaneBackground;
    outer->addWidget(pane);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // This strip carries only the connecting row; the one for the network warning is added
    // separately below the header.
    column->addWidget(new ConnectionNotice(model, true, false));

    auto* header = new QWidget;
    header->setFixedHeight(52);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 0, 10, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(m_search, 1);
    m_add->setAutoRaise(true);
    m_add->setFixedWidth(22);
    setTokenIcon(m_add, AppIcon::plusCircle, AppIconVariant::outline, 20, DesignTokens::secondaryLabel());
    m_add->setIconSize(QSize(20, 20));
    m_add->setToolTip(tr("发起会话或群聊"));
    m_add->setAccessibleName(tr("发起会话或群聊"));
    m_add->setPopupMode(QToolButton::InstantPopup);
    m_add->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* menu = new QMenu(m_add);
    menu->addAction(tr("发起群聊"), this, &ConversationListView::showNewGroup);
    menu->addAction(tr("添加朋友"), this, &ConversationListView::showNewConversation);
    m_add->setMenu(menu);
    headerRow->addWidget(m_add);
    column->addWidget(header);
    column->addWidget(new ConnectionNotice(model, false, true));

    m_empty = makeEmptyState([this] { showNewConversation(); });
    m_content->addWidget(m_empty);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setModel(m_rows);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setResizeMode(QListView::Adjust);
    // The view keeps no selection of its own. The delegate asks the model which conversation is
    // selected, through the function passed to it below.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // All message hits share a single row, which can be taller than the others; scrolling by item
    // would jump over it in one step.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setMouseTracking(false);
    // Neither the list nor its viewport fills itself, so the background painted by the pane shows
    // through.
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setAccessibleName(tr("会话列表"));
    m_delegate = new ConversationRowDelegate(
        m_list, m_avatars,
        [this](const ConversationID& id) { return m_model && m_model->selectedConversation() == id; }, this);
    m_list->setItemDelegate(m_delegate);
    m_content->addWidget(m_list);
    column->addWidget(m_content, 1);

    // Applies the stored fold state before modelReset is connected; the relayout() at the end of
    // the constructor covers this reset.
    m_rows->setCollapsedPinned(collapsedPinned());
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { activateRow(index.row()); });
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_list->indexAt(pos);
        if (!index.isValid())
            return;
        // The menu comes without a parent. Handing its own window flags to setParent() keeps it a
        // popup, since the one-argument form would clear them, and it is deleted on closing.
        QMenu* menu = contextMenuFor(index.row());
        if (!menu)
            return;
        // Popped up, not run: a list refresh while it is open must not return into a deleted row.
        menu->setParent(m_list->viewport(), menu->windowFlags());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_list->viewport()->mapToGlobal(pos));
    });
    // Connected after setModel(), so the view's own handling of the reset runs first. The other
    // way round, the view would throw away the section just installed.
    connect(m_rows, &QAbstractItemModel::modelReset, this, &ConversationListView::installSearchSection);
    connect(m_avatars, &ConversationAvatarSource::changed, m_list->viewport(), qOverload<>(&QWidget::update));
    // The conversation rows follow the text at once from the copies already read; message hits are
    // taken in when SearchModel reports a change.
    connect(m_search, &SearchField::edited, this, [this](const QString& text) {
        m_rows->setQuery(text);
        if (m_model)
            m_model->search().search(text);
        relayout();
    });
    connect(m_search, &SearchField::cleared, this, [this] {
        if (m_model)
            m_model->search().clear();
        m_rows->setQuery({});
        relayout();
    });
    if (m_model) {
        // Each of these can alter a title or the set of conversations, so the rows are read again
        // in full.
        connect(m_model, &AppModel::conversationsChanged, this, &ConversationListView::reload);
        connect(m_model, &AppModel::contactsChanged, this, &ConversationListView::reload);
        // A peer who is no contact is titled by the name the directory gave, once it gave one.
        connect(m_model, &AppModel::directoryNamesChanged, this, &ConversationListView::reload);
        // The own id decides which conversation gets the title for the chat with oneself.
        connect(m_model, &AppModel::identityChanged, this, &ConversationListView::reload);
        // Selection alters only how rows are drawn, so a repaint is enough.
        connect(m_model, &AppModel::selectedConversationChanged, m_list->viewport(), qOverload<>(&QWidget::update));
        // Queued: the message hits' section rebuilds on the same signal, and its new height counts.
        connect(&m_model->search(), &SearchModel::changed, this, [this] {
            // The search model's query wins over the field, so a query set elsewhere shows up
            // here; the field is written only when the two differ.
            const QString query = m_model->search().query();
            if (query != m_search->lineEdit()->text())
                m_search->setText(query);
            m_rows->setQuery(m_search->lineEdit()->text());
            // setQuery() does nothing when the query is unchanged, yet the hits or the searching
            // state may have changed, which decides whether the no-match line appears.
            m_rows->relayout();
            relayout();
        }, Qt::QueuedConnection);
        // Takes over a query the search model already holds, so a newly built pane starts with the
        // same search.
        m_search->setText(m_model->search().query());
        m_rows->setQuery(m_model->search().query());
    }
    relayout();
}

bool ConversationListView::collapsedPinned() const
{
    // Read from the settings on each call; the flag in the rows object is a copy that
    // toggleCollapsedPinned() keeps equal to it.
    return QSettings().value(InstanceLocation::defaultsKey(QLatin1String(collapsedPinnedKey)), false).toBool();
}

bool ConversationListView::showsEmptyState() const
{
    return m_content->currentWidget() == m_empty;
}

void ConversationListView::reload()
{
    // The rows come first, since relayout() reads their empty state and their search row.
    m_rows->reload();
    relayout();
    // A section the reload kept names its hits' conversations as they were named before it.
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        // Rows without a widget give null, which the cast passes on, so only the hits' section is
        // touched.
        if (auto* section = qobject_cast<SearchResultsSection*>(m_list->indexWidget(m_rows->index(row))))
            section->refreshTitles();
    }
}

void ConversationListView::relayout()
{
    // The empty state depends on there being no conversations and no query, so a search without
    // results stays on the list. The cast gives both branches a common type.
    m_content->setCurrentWidget(m_rows->isEmptyState() ? m_empty : static_cast<QWidget*>(m_list));
    // The section has to be in place before the layout below measures the rows.
    installSearchSection();
    m_list->doItemsLayout();
    m_list->viewport()->update();
}

// May be called at any time and as often as needed: it does nothing when there is no search row or
// when that row already has its widget. entries() adds at most one such row, so the loop can stop
// at the first.
void ConversationListView::installSearchSection()
{
    if (!m_model)
        return;
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        if (m_rows->entry(row).kind != ConversationListRows::Kind::searchResults)
            continue;
        const QModelIndex index = m_rows->index(row);
        if (m_list->indexWidget(index))
            return;
        // The title function holds a guarded pointer of its own and gives an empty title once the
        // model is gone.
        QPointer<AppModel> model = m_model;
        auto* section = new SearchResultsSection(
            &m_model->search(), [this](const MessageRecord& message) { chooseMessage(message); },
            [model](const ConversationID& id) { return model ? model->conversationTitle(id) : QString(); });
        m_list->setIndexWidget(index, section);
        return;
    }
}

void ConversationListView::chooseMessage(const MessageRecord& message)
{
    // The model is told which message to go to before the callback runs, so whoever reacts to the
    // callback finds the target already set.
    if (m_model)
        m_model->locateMessage(message);
    if (m_onOpenConversation)
        m_onOpenConversation();
}

void ConversationListView::activateRow(int row)
{
    // Also guards callers other than the view, which may pass a row that no longer exists.
    if (row < 0 || row >= m_rows->rowCount())
        return;
    const ConversationListRows::Entry& entry = m_rows->entry(row);
    // Toggling can replace the rows that entry refers to, so it must not be read after this call.
    if (entry.kind == ConversationListRows::Kind::foldRow) {
        toggleCollapsedPinned();
        return;
    }
    // Headers, the no-match line and the hits' section ignore the click; a hit reports its choice
    // through chooseMessage().
    if (entry.kind != ConversationListRows::Kind::conversation || !m_model)
        return;
    m_model->setSelectedConversation(m_rows->conversation(entry.conversation).convID);
    if (m_onOpenConversation)
        m_onOpenConversation();
}

void ConversationListView::toggleCollapsedPinned()
{
    // The new state is the opposite of the stored one and is saved before the rows change, so
    // collapsedPinned() and the rows agree when relayout() runs.
    const bool collapsed = !collapsedPinned();
    QSettings().setValue(InstanceLocation::defaultsKey(QLatin1String(collapsedPinnedKey)), collapsed);
    m_rows->setCollapsedPinned(collapsed);
    relayout();
}

QMenu* ConversationListView::contextMenuFor(int row)
{
    if (row < 0 || row >= m_rows->rowCount() || !m_model)
        return nullptr;
    const ConversationListRows::Entry& entry = m_rows->entry(row);
    if (entry.kind != ConversationListRows::Kind::conversation)
        return nullptr;
    // The texts follow the record the row was drawn from.
    const ConversationRecord record = m_rows->conversation(entry.conversation);
    // The menu can stay open across a reload or the end of the model, so its actions hold a copy
    // of the conversation id and a guarded pointer, not the row.
    QPointer<AppModel> model = m_model;
    auto* menu = new QMenu;
    menu->addAction(record.pinned ? tr("取消置顶") : tr("置顶"), [model, id = record.convID] {
        if (model)
            model->toggleConversationPinned(id);
    });
    menu->addAction(record.muted ? tr("取消免打扰") : tr("消息免打扰"), [model, id = record.convID] {
        if (model)
            model->toggleConversationMuted(id);
    });
    return menu;
}

void ConversationListView::showNewConversation()
{
    // The sheet belongs to the window and deletes itself on closing. m_sheet is a QPointer and
    // turns null then, so presentedSheet() never returns a deleted sheet.
    auto* sheet = new NewConversationSheet(m_model, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

void ConversationListView::showNewGroup()
{
    // Without a model the sheet still opens, with no candidates to choose from.
    std::vector<ContactRecord> contacts;
    std::optional<UserID> me;
    if (m_model) {
        for (const ContactRecord& contact : m_model->contacts())
            contacts.push_back(contact);
        if (m_model->identity())
            me = m_model->identity()->userID;
    }
    // Copied so that the callback does not reach through this pane: the sheet is a child of the
    // window and may outlive it. The check inside is needed because calling an empty std::function
    // throws.
    auto createGroup = m_services.createGroup;
    auto* sheet = new NewGroupSheet(m_avatarStore, groupCandidates(contacts, me), NewGroupSheet::Mode::create, {},
                                    [createGroup](const QString& name, const QList<UserID>& members) {
                                        if (createGroup)
                                            createGroup(name, members);
                                    },
                                    window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet = sheet;
    sheet->open();
}

} // namespace tessarin
