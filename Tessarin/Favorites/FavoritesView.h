#pragma once

#include "Tessarin/Design/CachedSectionView.h"
#include "Tessarin/Favorites/FavoriteMomentSnapshots.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;

class QLabel;
class QMenu;

class QPushButton;
class QStackedWidget;

namespace tessarin {

class AppIconView;
class AppModel;
class FavoriteCardDelegate;
class FavoriteLocalMediaThumbnail;
class FavoriteResultsModel;
class FavoriteResultsView;
class LocalImageThumbnailLoader;
class ProfileAvatarStore;
class SearchField;
struct SectionState;

// Compact-window navigation of the favorites page: the kind list, or the results of one kind.
struct FavoritesCompactNavigation {
    bool resultsOpened = false;
};

// The favorites section: a sidebar of kinds with search, a new-note button and the count of
// all favorites, beside the results of the chosen kind (rows, or tiles for pictures) or an
// empty state. A favorite opens in its detail sheet; deleting asks first. In a compact window
// either the sidebar or the results show. The list, the search text and every action belong
// to the model and the host.
class FavoritesView : public SectionContent {
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 210;
    using OnOpen = std::function<void(const FavoriteRecord&)>;
    using OnDelete = std::function<void(const SyncItemID&)>;

    // `thumbnails` decodes the cards' and the detail's pictures; `avatarStore` holds the pictures
    // of the chats a favorite is sent to.
    FavoritesView(AppModel* model, const SectionState* state, LocalImageThumbnailLoader* thumbnails,
                  ProfileAvatarStore* avatarStore, OnOpen onOpen, OnDelete onDelete, QWidget* parent = nullptr);
    ~FavoritesView() override;

    void refresh() override;

    // The favorites listed: the model's favorites for its query, narrowed again to the chosen
    // kind and the trimmed query, newest first.
    std::vector<FavoriteRecord> filteredFavorites() const;
    bool matchesSelectedKind(const FavoriteRecord& favorite) const;
    void selectKind(std::optional<FavoriteKind> kind);
    void selectFavorite(const FavoriteRecord& favorite);
    // The menu's "打开": shows the detail without moving the selection.
    void openFavorite(const FavoriteRecord& favorite);
    void requestDelete(const FavoriteRecord& favorite);
    void showNewNote();
    static void copyFavoriteText(const FavoriteRecord& favorite);
    // The context menu of a listed favorite (the caller owns it).
    QMenu* favoriteMenu(const FavoriteRecord& favorite, QWidget* parent);

    std::optional<FavoriteKind> selectedKind() const { return m_selectedKind; }
    std::optional<SyncItemID> selectedID() const { return m_selectedID; }
    const FavoritesCompactNavigation& compactNavigation() const { return m_compactNavigation; }
    const std::optional<FavoriteRecord>& preview() const { return m_preview; }
    const std::optional<FavoriteRecord>& pendingDelete() const { return m_pendingDelete; }
    bool showingNewNote() const { return m_showingNewNote; }
    const MomentSnapshotMap& momentSnapshots() const { return m_momentSnapshots; }
    QList<SnapshotKey> momentSnapshotKeys() const;
    // True while a snapshot load runs.
    bool loadingMomentSnapshots() const { return m_snapshotLoad != nullptr; }

    QWidget* sidebar() const { return m_sidebar; }
    QWidget* resultsColumn() const { return m_results; }
    SearchField* searchField() const { return m_search; }
    SearchField* compactSearchField() const { return m_compactSearch; }
    QAbstractButton* kindButton(int entry) const { return m_kindButtons.value(entry); }
    QPushButton* newNoteButton() const { return m_newNote; }
    QAbstractButton* backButton() const { return m_back; }
    QLabel* countLabel() const { return m_count; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* resultCountLabel() const { return m_resultCount; }
    QLabel* emptyLabel() const { return m_emptyText; }
    bool showsEmptyState() const;
    FavoriteResultsView* resultsView() const { return m_resultsView; }
    FavoriteResultsModel* results() const { return m_rows; }
    QDialog* presentedSheet() const { return m_sheet; }
    QMessageBox* deleteConfirmation() const { return m_confirmation; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The colours a style sheet or an icon holds resolved, in the appearance the page is drawn in.
    void followAppearance();
    QWidget* makeSidebar();
    QWidget* makeResults();
    void reload();
    void updateKindButtons();
    void updateQueryViews();
    void presentPreview();
    void ensureMomentSnapshots();
    void cancelMomentSnapshots();
    QCoro::Task<void> loadMomentSnapshots(QList<SnapshotKey> keys, std::shared_ptr<std::atomic<bool>> cancelled);

    QPointer<AppModel> m_model;
    const SectionState* m_state;
    LocalImageThumbnailLoader* m_thumbnails;
    ProfileAvatarStore* m_avatarStore;
    OnOpen m_onOpen;
    OnDelete m_onDelete;
    qint64 m_seenReset = 0;

    std::optional<FavoriteKind> m_selectedKind;
    FavoritesCompactNavigation m_compactNavigation;
    std::optional<SyncItemID> m_selectedID;
    std::optional<FavoriteRecord> m_preview;
    std::optional<FavoriteRecord> m_pendingDelete;
    bool m_showingNewNote = false;
    MomentSnapshotMap m_momentSnapshots;

    // The keys the snapshots were last read for, and the running read's keys and stop flag.
    std::optional<QList<SnapshotKey>> m_loadedKeys;
    QList<SnapshotKey> m_loadingKeys;
    std::shared_ptr<std::atomic<bool>> m_snapshotLoad;

    FavoriteLocalMediaThumbnail* m_pictures;
    FavoriteResultsModel* m_rows;
    FavoriteCardDelegate* m_delegate;
    QWidget* m_sidebar = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_results = nullptr;
    SearchField* m_search = nullptr;
    SearchField* m_compactSearch = nullptr;
    QWidget* m_compactSearchRow = nullptr;
    QPushButton* m_newNote = nullptr;
    QList<QAbstractButton*> m_kindButtons;
    QLabel* m_count = nullptr;
    QAbstractButton* m_back = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_resultCount = nullptr;
    QStackedWidget* m_resultStack = nullptr;
    QLabel* m_emptyText = nullptr;
    AppIconView* m_emptyIcon = nullptr;
    FavoriteResultsView* m_resultsView = nullptr;
    QPointer<QDialog> m_sheet;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace tessarin
