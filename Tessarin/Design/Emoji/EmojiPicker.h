#pragma once

#include "Tessarin/Design/Emoji/EmojiCatalogue.h"

#include <QRectF>
#include <QWidget>

#include <optional>

class QLineEdit;
class QMenu;
class QAbstractButton;

namespace tessarin {

class EmojiListStore;
class EmojiPickerGrid;
class HoverScrollView;

// The one emoji panel (460 by 460): a search bar on demand, the recent and main sections as
// grids, a bottom bar switching search, all emoji and favourites, and a floating preview of the
// hovered emoji. A click reports the symbol through `selected`; the panel never closes itself.
class EmojiPicker : public QWidget {
    Q_OBJECT
public:
    using Category = EmojiCatalogue::Category;
    static constexpr int panelWidth = 460;
    static constexpr int panelHeight = 460;

    // `lists` must outlive the panel; every panel on the same store follows its changes.
    explicit EmojiPicker(EmojiListStore& lists, QWidget* parent = nullptr);
    // A panel alone in a popup window of `owner`, sized, that deletes itself when it closes; the
    // caller connects `selected`, places `window()` and shows it.
    static EmojiPicker* inPopup(EmojiListStore& lists, QWidget* owner);

    Category category() const { return m_category; }
    void setCategory(Category category);
    bool isSearching() const { return m_searching; }
    // The search tab button: shows the bar and focuses it, or hides it and empties the query.
    void toggleSearch();
    QString query() const;
    void setQuery(const QString& query);
    std::optional<QString> hoveredID() const { return m_hoveredID; }
    void setHoveredID(const std::optional<QString>& id);

    // The rows of the main section after the search.
    QList<EmojiPickerItem> filteredItems() const;
    bool showsRecentSection() const;
    QString mainSectionTitle() const;
    // The empty state's text, or nothing while the main section has rows.
    std::optional<QString> emptyStateText() const;

    // A cell's frame in the panel's coordinates ("recent:🙂", "main:🙂"); none when not laid out.
    std::optional<QRectF> cellFrame(const QString& id) const;
    // Where the hover preview stands, or nothing when it is not shown.
    std::optional<QRectF> previewFrame() const;
    // A click on a cell: records the emoji as recent, clears the hover, reports it.
    void recordRecent(const EmojiPickerItem& item);
    // A cell's menu: "添加到收藏" or "取消收藏".
    QMenu* contextMenu(const EmojiPickerItem& item, QWidget* parent);
    void toggleFavorite(const EmojiPickerItem& item);

    QLineEdit* searchField() const { return m_searchField; }
    QAbstractButton* clearButton() const { return m_clearButton; }
    QAbstractButton* cancelButton() const { return m_cancelButton; }
    QList<QAbstractButton*> tabButtons() const { return m_tabs; }
    HoverScrollView* emojiArea() const { return m_area; }
    // The painted grids; their cells are its accessibility children.
    QWidget* grids() const;

signals:
    void selected(const QString& symbol);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Preview;
    void refresh();
    void placePreview();

    EmojiListStore& m_lists;
    Category m_category = Category::all;
    bool m_searching = false;
    std::optional<QString> m_hoveredID;
    QWidget* m_searchBar;
    QLineEdit* m_searchField;
    QAbstractButton* m_clearButton;
    QAbstractButton* m_cancelButton;
    HoverScrollView* m_area;
    EmojiPickerGrid* m_content;
    Preview* m_preview;
    QList<QAbstractButton*> m_tabs;
};

} // namespace tessarin
