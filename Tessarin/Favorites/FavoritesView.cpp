/*
 * Builds the favorites page from a sidebar of kinds and a results column and keeps both in step
 * with the model. Typing in either search field only writes the model's query; the change signal
 * then updates the fields and runs reload(), which filters and fills the rows. Choosing a kind
 * changes local state and runs the same reload(). Moment snapshots are read off the main thread,
 * stopped when the page hides, and stored in a map that the filter and the card delegate both use.
 * refresh() applies the compact or wide layout and must follow a change of either the compact
 * state or m_compactNavigation.
 */
#include "Tessarin/Favorites/FavoritesView.h"

#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/CompactBackButton.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/SearchField.h"
#include "Tessarin/Design/SectionState.h"
#include "Tessarin/Design/SeparatorLine.h"
#include "Tessarin/Design/TokenBackground.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Favorites/FavoriteCardDelegate.h"
#include "Tessarin/Favorites/FavoriteDeleteConfirmation.h"
#include "Tessarin/Favorites/FavoriteDetailView.h"
#include "Tessarin/Favorites/FavoriteKindEntry.h"
#include "Tessarin/Favorites/FavoriteLocalMediaThumbnail.h"
#include "Tessarin/Favorites/FavoriteNoteEditor.h"
#include "Tessarin/Favorites/FavoriteResultsModel.h"
#include "Tessarin/Favorites/FavoriteResultsView.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinKit/Moments/MomentFavoriteArchive.h"
#include "TessarinKit/Session/OffMainThread.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tessarin {

namespace {

// One sidebar entry: its glyph and title, white on green while it is the chosen one.
class KindButton : public QAbstractButton {
public:
    KindButton(const FavoriteKindEntry& entry) : m_entry(entry)
    {
        setText(favoriteKindTitle(entry.kind));
        setAccessibleName(text());
        setCheckable(true);
        setFixedHeight(41);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return {FavoritesView::sidebarWidth, 41}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        if (selected)
            p.fillRect(rect(), DesignTokens::accentGreen().in(this));
        const QColor color = selected ? QColor(Qt::white) : DesignTokens::primaryLabel().in(this);
        // The 20 pixel icon sits in the middle of a 22 pixel slot starting at 18, hence the extra
        // 1. The text starts at 18 + 22 + 10 = 50 and leaves 18 free on the right, so at the
        // sidebar's 210 pixels it has 142.
        const QRectF icon(18 + 1, (height() - 20) / 2.0, 20, 20);
        AppIconView::paint(p, icon, m_entry.icon, AppIconVariant::outline, color);
        p.setFont(Typography::systemFont(15));
        p.setPen(color);
        p.drawText(QRectF(18 + 22 + 10, 0, width() - 18 - 22 - 10 - 18, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    FavoriteKindEntry m_entry;
};

SearchField* makeSearchField(const ColorToken& fill)
{
    auto* field = new SearchField({15, &fill, 6, FavoritesView::tr("搜索收藏"),
                                   FavoritesView::tr("搜索收藏"), FavoritesView::tr("清除收藏搜索")});
    field->lineEdit()->setFont(Typography::systemFont(12));
    field->setFixedHeight(27);
    return field;
}

} // namespace

// The delegate receives the addresses of m_momentSnapshots and m_selectedID, so a change to either
// needs a repaint, not a new delegate. m_seenReset starts at the current count, so resets from
// before this page existed don't count as new. A null `state` means a wide window.
FavoritesView::FavoritesView(AppModel* model, const SectionState* state, LocalImageThumbnailLoader* thumbnails,
                             ProfileAvatarStore* avatarStore, OnOpen onOpen, OnDelete onDelete, QWidget* parent)
    : SectionContent(parent), m_model(model), m_state(state), m_thumbnails(thumbnails), m_avatarStore(avatarStore),
      m_onOpen(std::move(onOpen)),
      m_onDelete(std::move(onDelete)), m_seenReset(state ? state->compactNavigationReset : 0),
      m_pictures(new FavoriteLocalMediaThumbnail(thumbnails, this)), m_rows(new FavoriteResultsModel(this)),
      m_delegate(new FavoriteCardDelegate({model, &m_momentSnapshots, &m_selectedID, m_pictures}, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = makeSidebar();
    row->addWidget(m_sidebar);
    m_divider = separatorLine(Qt::Vertical);
    row->addWidget(m_divider);
    m_results = makeResults();
    row->addWidget(m_results, 1);
    // Needs both columns built: it touches m_newNote from the sidebar and m_emptyIcon from the
    // results.
    followAppearance();

    connect(m_pictures, &FavoriteLocalMediaThumbnail::changed, m_resultsView->viewport(), qOverload<>(&QWidget::update));
    if (m_model) {
        connect(m_model, &AppModel::favoritesChanged, this, [this] {
            reload();
            // A hidden page starts no read here; showEvent() compares the keys again and catches
            // up.
            if (isVisible())
                ensureMomentSnapshots();
        });
        connect(m_model, &AppModel::favoriteQueryChanged, this, [this] {
            updateQueryViews();
            reload();
        });
        connect(m_model, &AppModel::identityChanged, this, &FavoritesView::reload);
        connect(m_model, &AppModel::contactsChanged, m_resultsView->viewport(), qOverload<>(&QWidget::update));
    }
    updateKindButtons();
    updateQueryViews();
    reload();
    refresh();
}

FavoritesView::~FavoritesView()
{
    // Stops a read that is still running. Its coroutine can resume after the view is gone, which
    // it notices through its own QPointer.
    cancelMomentSnapshots();
}

QWidget* FavoritesView::makeSidebar()
{
    auto* sidebar = new TokenBackground(DesignTokens::cardSurface());
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* searchBar = new QWidget;
    searchBar->setFixedHeight(52);
    auto* searchRow = new QHBoxLayout(searchBar);
    searchRow->setContentsMargins(12, 0, 12, 0);
    m_search = makeSearchField(DesignTokens::contentBackground());
    searchRow->addWidget(m_search);
    column->addWidget(searchBar);

    m_newNote = new QPushButton(tr("写笔记"));
    setTokenIcon(m_newNote, AppIcon::note, AppIconVariant::outline, 15, DesignTokens::primaryLabel());
    m_newNote->setFont(Typography::systemFont(15));
    m_newNote->setFixedHeight(36);
    m_newNote->setFlat(true);
    auto* noteRow = new QHBoxLayout;
    noteRow->setContentsMargins(12, 0, 12, 16);
    noteRow->addWidget(m_newNote);
    column->addLayout(noteRow);
    connect(m_newNote, &QPushButton::clicked, this, &FavoritesView::showNewNote);

    for (const FavoriteKindEntry& entry : favoriteKindEntries()) {
        auto* button = new KindButton(entry);
        const std::optional<FavoriteKind> kind = entry.kind;
        // A click has already toggled the checkable button when this runs. updateKindButtons()
        // then sets every button from m_selectedKind, so clicking the chosen kind again leaves it
        // checked.
        connect(button, &QAbstractButton::clicked, this, [this, kind] { selectKind(kind); });
        m_kindButtons.append(button);
        column->addWidget(button);
    }
    column->addStretch(1);
    m_count = plainLabel({}, Typography::font(Typography::Style::caption), QColor());
    setTokenColor(m_count, QPalette::WindowText, DesignTokens::primaryLabel(), nullptr, 0.5);
    m_count->setAlignment(Qt::AlignCenter);
    m_count->setContentsMargins(0, 0, 0, 18);
    column->addWidget(m_count);

    const auto edited = [this](const QString& text) {
        if (m_model)
            m_model->setFavoriteQuery(text);
    };
    connect(m_search, &SearchField::edited, this, edited);
    connect(m_search, &SearchField::cleared, this, [edited] { edited({}); });
    // Only a compact window changes visibly here, going from the sidebar to the results. In a wide
    // one the flag is kept and decides which column shows once the window narrows.
    connect(m_search->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        m_compactNavigation.resultsOpened = true;
        refresh();
    });
    return sidebar;
}

QWidget* FavoritesView::makeResults()
{
    auto* results = new TokenBackground(DesignTokens::contentBackground());
    auto* column = new QVBoxLayout(results);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget;
    m_header->setFixedHeight(52);
    // The side margins are left to refresh(), because they depend on the compact state.
    auto* header = new QHBoxLayout(m_header);
    header->setSpacing(10);
    auto* back = new CompactBackButton(tr("返回收藏分类"));
    back->setAccessibleName(tr("返回收藏分类"));
    connect(back, &QAbstractButton::clicked, this, [this] {
        m_compactNavigation.resultsOpened = false;
        refresh();
    });
    m_back = back;
    header->addWidget(back);
    m_title = plainLabel({}, Typography::systemFont(15, QFont::DemiBold), DesignTokens::primaryLabel());
    header->addWidget(m_title);
    header->addStretch(1);
    m_resultCount = plainLabel({}, Typography::font(Typography::Style::caption), DesignTokens::secondaryLabel());
    header->addWidget(m_resultCount);
    column->addWidget(m_header);

    m_compactSearchRow = new QWidget;
    auto* searchRow = new QHBoxLayout(m_compactSearchRow);
    searchRow->setContentsMargins(16, 0, 16, 10);
    // The results column has the sidebar field's fill as its background: the card surface shows the field.
    m_compactSearch = makeSearchField(DesignTokens::cardSurface());
    searchRow->addWidget(m_compactSearch);
    column->addWidget(m_compactSearchRow);
    connect(m_compactSearch, &SearchField::edited, this, [this](const QString& text) {
        if (m_model)
            m_model->setFavoriteQuery(text);
    });
    connect(m_compactSearch, &SearchField::cleared, this, [this] {
        if (m_model)
            m_model->setFavoriteQuery({});
    });
    column->addWidget(separatorLine());

    m_resultStack = new QStackedWidget;
    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(12);
    emptyColumn->addStretch(1);
    m_emptyIcon = new AppIconView(AppIcon::favorites, AppIconVariant::outline, 44);
    emptyColumn->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    m_emptyText = plainLabel({}, Typography::font(Typography::Style::callout), DesignTokens::secondaryLabel());
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch(1);
    // The empty state is page 0 and the list added below is page 1; reload() and showsEmptyState()
    // count on this order.
    m_resultStack->addWidget(empty);

    m_resultsView = new FavoriteResultsView(m_delegate);
    m_resultsView->setModel(m_rows);
    m_resultsView->setAccessibleName(tr("收藏"));
    connect(m_resultsView, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            selectFavorite(m_rows->favorite(index.row()));
    });
    connect(m_resultsView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_resultsView->indexAt(at);
        if (!index.isValid())
            return;
        // popup() returns at once, so the menu lives on the heap and is set to delete itself on
        // closing.
        QMenu* menu = favoriteMenu(m_rows->favorite(index.row()), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_resultsView->viewport()->mapToGlobal(at));
    });
    m_resultStack->addWidget(m_resultsView);
    column->addWidget(m_resultStack, 1);
    return results;
}

// Snapshots take part in the filter, so the result can change when a read finishes even though
// favorites, kind and query stayed the same.
std::vector<FavoriteRecord> FavoritesView::filteredFavorites() const
{
    if (!m_model)
        return {};
    return FavoriteFilter::filtered(m_model->filteredFavorites(), m_selectedKind, m_model->favoriteQuery(),
                                    m_momentSnapshots);
}

bool FavoritesView::matchesSelectedKind(const FavoriteRecord& favorite) const
{
    return FavoriteFilter::matchesKind(favorite, m_selectedKind, m_momentSnapshots);
}

bool FavoritesView::showsEmptyState() const
{
    return m_resultStack->currentIndex() == 0;
}

// Recomputes everything that depends on the filtered list. The two counts differ: with 40
// favorites, 5 of them shown for the chosen kind and query, the sidebar says 40 and the header
// says 5, the latter visible only while there is a query.
void FavoritesView::reload()
{
    const std::vector<FavoriteRecord> shown = filteredFavorites();
    m_rows->setFavorites(shown);
    const QString query = m_model ? m_model->favoriteQuery() : QString();
    m_emptyText->setText(query.isEmpty() ? tr("暂无收藏") : tr("没有找到相关收藏"));
    m_resultStack->setCurrentIndex(shown.empty() ? 0 : 1);
    m_resultCount->setText(tr("%n 项结果", nullptr, int(shown.size())));
    m_resultCount->setVisible(!query.isEmpty());
    m_count->setText(tr("%n 项收藏", nullptr, m_model ? int(m_model->favorites().size()) : 0));
    // The delegate also draws from the snapshots and the selection, which are not part of the
    // rows, so the repaint is asked for explicitly.
    m_resultsView->viewport()->update();
}

// The comparison is by text, not by focus. Skipping an equal text matters because setting a line
// edit's text moves its cursor to the end, which would disturb typing in the middle of a word.
void FavoritesView::updateQueryViews()
{
    const QString query = m_model ? m_model->favoriteQuery() : QString();
    // Both fields edit the same text; only the one not being typed in follows.
    if (m_search->lineEdit()->text() != query)
        m_search->setText(query);
    if (m_compactSearch->lineEdit()->text() != query)
        m_compactSearch->setText(query);
}

void FavoritesView::updateKindButtons()
{
    const QList<FavoriteKindEntry>& entries = favoriteKindEntries();
    // Buttons and entries are matched by index, which holds because makeSidebar() adds one button
    // per entry in the same order. An entry with an empty kind is the checked one while
    // m_selectedKind is empty.
    for (int i = 0; i < m_kindButtons.size(); ++i)
        m_kindButtons[i]->setChecked(entries[i].kind == m_selectedKind);
    m_title->setText(favoriteKindTitle(m_selectedKind));
    m_resultsView->setForm(m_selectedKind == FavoriteKind::image, m_state && m_state->compact);
}

// Can be called repeatedly: it derives all visibility, widths and margins from the compact state
// and resultsOpened. A wide window shows both columns; a compact one shows the results if opened,
// else the sidebar.
void FavoritesView::refresh()
{
    const bool compact = m_state && m_state->compact;
    if (m_state && m_state->compactNavigationReset != m_seenReset) {
        // The reset is marked as seen in a wide window too, so it does not close the results later
        // when the window becomes compact.
        m_seenReset = m_state->compactNavigationReset;
        if (compact)
            m_compactNavigation.resultsOpened = false;
    }
    const bool opened = m_compactNavigation.resultsOpened;
    m_sidebar->setVisible(!compact || !opened);
    if (compact) {
        // Undoes setFixedWidth(), which pins both minimum and maximum; otherwise the sidebar would
        // stay 210 wide in a compact window.
        m_sidebar->setMinimumWidth(0);
        m_sidebar->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        m_sidebar->setFixedWidth(sidebarWidth);
    }
    static_cast<QBoxLayout*>(layout())->setStretchFactor(m_sidebar, compact ? 1 : 0);
    m_divider->setVisible(!compact);
    m_results->setVisible(!compact || opened);
    m_back->setVisible(compact);
    // The sidebar's search field is hidden while compact results show, so the results column
    // brings its own.
    m_compactSearchRow->setVisible(compact);
    m_header->layout()->setContentsMargins(compact ? 16 : 24, 0, compact ? 16 : 24, 0);
    // Repeated from updateKindButtons(), since a change of compactness arrives here without a
    // change of kind.
    m_resultsView->setForm(m_selectedKind == FavoriteKind::image, compact);
}

// The selection is dropped because the old favorite may not belong to the new kind. m_selectedKind
// has to be set before the three updates, which all work from it or from the state set with it.
void FavoritesView::selectKind(std::optional<FavoriteKind> kind)
{
    m_selectedKind = kind;
    m_selectedID.reset();
    m_compactNavigation.resultsOpened = true;
    updateKindButtons();
    reload();
    refresh();
}

void FavoritesView::selectFavorite(const FavoriteRecord& favorite)
{
    m_selectedID = favorite.favID;
    m_compactNavigation.resultsOpened = true;
    m_preview = favorite;
    // The rows are unchanged, but the delegate reads m_selectedID while painting, so the highlight
    // moves only with a repaint.
    m_resultsView->viewport()->update();
    refresh();
    presentPreview();
}

void FavoritesView::openFavorite(const FavoriteRecord& favorite)
{
    m_compactNavigation.resultsOpened = true;
    m_preview = favorite;
    refresh();
    presentPreview();
}

void FavoritesView::presentPreview()
{
    if (!m_preview)
        return;
    if (m_sheet)
        m_sheet->close();
    auto* detail = new FavoriteDetailView(m_model, *m_preview, m_thumbnails, m_avatarStore, m_onOpen, m_onDelete, window());
    detail->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FavoriteDetailView> shown(detail);
    connect(detail, &QDialog::finished, this, [this, shown] {
        if (m_sheet == shown)
            m_preview.reset();
    });
    m_sheet = detail;
    // open() shows the sheet modal to its window and returns at once; what depends on its closing
    // belongs in the finished handler.
    detail->open();
}

// Uses the same m_sheet as the detail, so an open detail is closed before the editor appears.
void FavoritesView::showNewNote()
{
    if (m_sheet)
        m_sheet->close();
    auto* editor = new FavoriteNoteEditor(m_model, std::nullopt, window());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FavoriteNoteEditor> shown(editor);
    connect(editor, &QDialog::finished, this, [this, shown] {
        if (m_sheet == shown)
            m_showingNewNote = false;
    });
    // Set after the close above, because closing an earlier editor can emit finished, whose
    // handler clears this flag.
    m_showingNewNote = true;
    m_sheet = editor;
    editor->open();
}

// Only asks; the deletion itself is the host's m_onDelete. The callbacks hold a QPointer, as the
// answer may come after the view is gone, and the first carries just the ID.
void FavoritesView::requestDelete(const FavoriteRecord& favorite)
{
    if (m_confirmation)
        m_confirmation->close();
    // Stored after the old question is closed, so that if closing runs its second callback, that
    // clears the old value and not this one.
    m_pendingDelete = favorite;
    const SyncItemID favID = favorite.favID;
    QPointer<FavoritesView> self(this);
    m_confirmation = askToDeleteFavorite(
        this,
        [self, favID] {
            // An empty std::function throws when called, so a host that passed no handler gets no
            // call.
            if (self && self->m_onDelete)
                self->m_onDelete(favID);
        },
        [self] {
            if (self)
                self->m_pendingDelete.reset();
        });
}

// The body wins whenever it is present, even as an empty string; the title is used only when there
// is no body, and an empty text when both are absent.
void FavoritesView::copyFavoriteText(const FavoriteRecord& favorite)
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(favorite.body.value_or(favorite.title.value_or(QString())));
}

// Each action captures its own copy of the record, so it still works on the favorite that was
// clicked if the list changes while the menu is open.
QMenu* FavoritesView::favoriteMenu(const FavoriteRecord& favorite, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QPointer<FavoritesView> self(this);
    menu->addAction(tr("打开"), this, [self, favorite] {
        if (self)
            self->openFavorite(favorite);
    });
    if (favorite.kind == FavoriteKind::text || favorite.kind == FavoriteKind::link)
        menu->addAction(tr("复制"), this, [favorite] { copyFavoriteText(favorite); });
    menu->addAction(tr("删除"), this, [self, favorite] {
        if (self)
            self->requestDelete(favorite);
    });
    return menu;
}

// Taken from all of the model's favorites, not the filtered ones, so switching kind or searching
// does not start a new read.
QList<SnapshotKey> FavoritesView::momentSnapshotKeys() const
{
    return m_model ? FavoriteMomentSnapshots::keys(m_model->favorites()) : QList<SnapshotKey>();
}

void FavoritesView::showEvent(QShowEvent* event)
{
    SectionContent::showEvent(event);
    ensureMomentSnapshots();
}

// m_loadedKeys and the finished snapshots survive hiding, so showing the page again reads only if
// the keys have changed or the last read was stopped before finishing.
void FavoritesView::hideEvent(QHideEvent* event)
{
    SectionContent::hideEvent(event);
    cancelMomentSnapshots();
}

void FavoritesView::changeEvent(QEvent* event)
{
    SectionContent::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        followAppearance();
}

// The style sheet and the icon hold plain colours that don't follow the palette, so they are
// resolved again on each palette change. name() gives the colour as #RRGGBB, without alpha.
void FavoritesView::followAppearance()
{
    m_newNote->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 6px; }")
                                 .arg(DesignTokens::contentBackground().in(this).name()));
    QColor tertiary = DesignTokens::primaryLabel().in(this);
    tertiary.setAlphaF(0.5);
    m_emptyIcon->setColor(tertiary);
}

void FavoritesView::ensureMomentSnapshots()
{
    const QList<SnapshotKey> keys = momentSnapshotKeys();
    // A running read is judged by the keys it is loading, an idle page by those last loaded. With
    // A loaded and A, B loading, a return to A alone stops the read and starts one for A. Before
    // the first finished read m_loadedKeys is empty as an optional and equals no list, not even an
    // empty one.
    if (m_snapshotLoad ? keys == m_loadingKeys : keys == m_loadedKeys)
        return;
    cancelMomentSnapshots();
    m_loadingKeys = keys;
    // Every read gets a new flag object. The pointer doubles as the read's identity, so it must be
    // in place before the coroutine starts.
    m_snapshotLoad = std::make_shared<std::atomic<bool>>(false);
    loadMomentSnapshots(keys, m_snapshotLoad);
}

void FavoritesView::cancelMomentSnapshots()
{
    // The worker shares ownership of the flag, so it can still check it after the member is reset.
    if (m_snapshotLoad)
        m_snapshotLoad->store(true);
    m_snapshotLoad.reset();
}

// Both parameters are taken by value: the coroutine outlives the call that started it, and
// references to the caller's keys or flag could dangle after the first suspension.
QCoro::Task<void> FavoritesView::loadMomentSnapshots(QList<SnapshotKey> keys, std::shared_ptr<std::atomic<bool>> cancelled)
{
    QPointer<FavoritesView> self(this);
    if (!m_model)
        co_return;
    // Records and archive root are copied out before leaving the main thread, so the worker never
    // touches the model.
    std::vector<FavoriteRecord> moments = FavoriteMomentSnapshots::moments(m_model->favorites());
    const MomentFavoriteArchive archive(m_model->favoritesArchiveRoot());
    auto read = [moments = std::move(moments), archive, cancelled] {
        return FavoriteMomentSnapshots::read(moments, archive, *cancelled);
    };
    QCoro::Task<MomentSnapshotMap> reading = offMainThread(std::move(read));
    MomentSnapshotMap snapshots = co_await std::move(reading);
    // A superseded or abandoned read is dropped whole.
    if (!self || cancelled->load() || self->m_snapshotLoad != cancelled)
        co_return;
    // Marks the page idle, so the next ensureMomentSnapshots() compares against m_loadedKeys, set
    // here together with the map it describes.
    self->m_snapshotLoad.reset();
    self->m_loadedKeys = keys;
    self->m_momentSnapshots = std::move(snapshots);
    // Filters again and not just repaints, because kind and search matches may depend on the new
    // snapshots.
    self->reload();
}

} // namespace tessarin
