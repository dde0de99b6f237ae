/*
 * Drives the emoji panel through its buttons, its hover state and its accessibility interface, and
 * reads back titles, cell frames and pixels. Cells are addressed by an ID made of a section prefix
 * and the symbol, because one emoji can stand in both the recent and the main section. A click
 * goes through the panel into the store, and panels on that store lay themselves out again from
 * it.
 */
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Design/Emoji/EmojiPicker.h"
#include "Tessarin/Design/HoverScrollView.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

// Numbers are 1-based, so 1 is the first item of the catalogue.
const EmojiPickerItem& catalogueItem(int number) { return EmojiCatalogue::catalog()[number - 1]; }
QString mainCell(int number) { return "main:" + catalogueItem(number).symbol; }

// The picker is declared last because it works on the store: it is destroyed first, while the
// store and settings still exist.
struct PickerFixture : ::testing::Test {
    test::TempFolder folder;
    QSettings settings{folder.filePath("settings.ini"), QSettings::IniFormat};
    EmojiListStore store{&settings};
    EmojiPicker picker{store};

    // Shown before any test body runs, so the tests can ask for cell frames straight away.
    PickerFixture() { picker.show(); }

    // Builds a new menu at each call, since the title tells the state at the time the menu was
    // made. The caller owns the menu, and the text is copied out before the pointer deletes it.
    QString menuTitle(int number)
    {
        std::unique_ptr<QMenu> menu(picker.contextMenu(catalogueItem(number), nullptr));
        return menu->actions().value(0)->text();
    }
};

TEST_F(PickerFixture, SectionTitlesAndEmptyStates)
{
    // The favourite field says whether row 1 is a favourite during the case. The recent section
    // goes with the "all" category and a blank query; a query that finds nothing and an empty
    // favourites list have different notices.
    const struct {
        EmojiCatalogue::Category category;
        const char* query;
        bool favourite;
        const char* title;
        const char* empty;
        bool recent;
    } cases[] = {
        {EmojiCatalogue::Category::all, "", false, "所有表情", nullptr, true},
        {EmojiCatalogue::Category::all, "   ", false, "所有表情", nullptr, true},
        {EmojiCatalogue::Category::all, "zzz", false, "搜索结果", "没有找到相关表情", false},
        {EmojiCatalogue::Category::favorites, "", false, "收藏的表情", "右键表情，添加到收藏", false},
        {EmojiCatalogue::Category::favorites, "zzz", true, "搜索结果", "没有找到相关表情", false},
        {EmojiCatalogue::Category::favorites, "", true, "收藏的表情", nullptr, false},
    };
    // With one recent emoji on record, a missing recent section must come from the category or the
    // query and not from an empty list.
    store.recordRecent(catalogueItem(3).symbol);
    for (const auto& c : cases) {
        // The cases share one store, so the favourite is toggled only where the last case left it
        // in the other state.
        if (store.isFavorite(catalogueItem(1).symbol) != c.favourite)
            store.toggleFavorite(catalogueItem(1).symbol);
        picker.setCategory(c.category);
        picker.setQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(picker.mainSectionTitle(), QString::fromUtf8(c.title)) << c.query;
        // No notice is nullopt, which differs from a notice with empty text.
        EXPECT_EQ(picker.emptyStateText(), c.empty ? std::optional(QString::fromUtf8(c.empty)) : std::nullopt) << c.query;
        EXPECT_EQ(picker.showsRecentSection(), c.recent) << c.query;
        // The button goes by the raw query: three spaces show it, although the title and the
        // sections treat them as no query. isHidden asks about the button itself, whatever its
        // parents show.
        EXPECT_EQ(!picker.clearButton()->isHidden(), !QString(c.query).isEmpty());
    }
}

TEST_F(PickerFixture, SearchBarButtons)
{
    // The first tab button opens and closes the search. Clearing empties the query but keeps the
    // search open, while closing it by the tab or by cancel also drops the query, so no hidden
    // filter stays behind.
    picker.tabButtons()[0]->click();
    EXPECT_TRUE(picker.isSearching());
    picker.setQuery("开心");
    picker.clearButton()->click();
    EXPECT_TRUE(picker.isSearching());
    EXPECT_TRUE(picker.query().isEmpty());
    picker.setQuery("开心");
    picker.tabButtons()[0]->click();
    EXPECT_FALSE(picker.isSearching());
    EXPECT_TRUE(picker.query().isEmpty());
    picker.toggleSearch();
    picker.setQuery("x");
    picker.cancelButton()->click();
    EXPECT_FALSE(picker.isSearching());
    EXPECT_TRUE(picker.query().isEmpty());
    picker.tabButtons()[2]->click();
    EXPECT_EQ(picker.category(), EmojiCatalogue::Category::favorites);
}

TEST_F(PickerFixture, ClickRecordsAndReportsOnce)
{
    QSignalSpy selected(&picker, &EmojiPicker::selected);
    // Hovered first so that the test can see the click take the hover away; recordRecent is the
    // call that both stores the emoji and emits selected.
    picker.setHoveredID(mainCell(5));
    picker.recordRecent(catalogueItem(5));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toString(), catalogueItem(5).symbol);
    EXPECT_FALSE(picker.hoveredID());
    EXPECT_EQ(store.recent().value(0), catalogueItem(5));
    // The recent section appears above the main one, so row 5 now has two cells.
    EXPECT_TRUE(picker.cellFrame("recent:" + catalogueItem(5).symbol));
    EXPECT_TRUE(picker.cellFrame(mainCell(5)));
}

TEST_F(PickerFixture, FavouriteMenuToggles)
{
    EXPECT_EQ(menuTitle(9), "添加到收藏");
    // The temporary pointer lives to the end of the full expression, so the menu still exists
    // while its action runs.
    std::unique_ptr<QMenu>(picker.contextMenu(catalogueItem(9), nullptr))->actions()[0]->trigger();
    EXPECT_EQ(menuTitle(9), "取消收藏");
    store.toggleFavorite(catalogueItem(2).symbol);
    picker.setCategory(EmojiCatalogue::Category::favorites);
    // Favourites keep the order they were added in: row 9 comes before row 2, against the
    // catalogue's order.
    EXPECT_EQ(picker.filteredItems(), (QList<EmojiPickerItem>{catalogueItem(9), catalogueItem(2)}));
}

TEST_F(PickerFixture, PreviewPlacement)
{
    // First row: no room above, so the preview goes below the cell; first column clamps at 8.
    picker.setHoveredID(mainCell(1));
    // Both frames are optional, and the assertion below must come before they are read. They are
    // asked for again after each change of hover, as they describe the layout of that moment.
    auto cell = picker.cellFrame(mainCell(1));
    auto preview = picker.previewFrame();
    ASSERT_TRUE(cell && preview);
    EXPECT_DOUBLE_EQ(preview->top(), cell->bottom() + 6);
    EXPECT_DOUBLE_EQ(preview->left(), 8);
    // Last column clamps at the right edge; a lower row shows the preview above the cell.
    picker.setHoveredID(mainCell(50));
    cell = picker.cellFrame(mainCell(50));
    preview = picker.previewFrame();
    ASSERT_TRUE(cell && preview);
    EXPECT_DOUBLE_EQ(preview->left(), 340);
    EXPECT_DOUBLE_EQ(preview->bottom(), cell->top() - 6);
    // Behind the bottom bar: no preview.
    picker.setHoveredID(mainCell(130));
    EXPECT_FALSE(picker.previewFrame());
    // While searching, cells above 58 points show none.
    picker.toggleSearch();
    picker.emojiArea()->verticalScrollBar()->setValue(60);
    picker.setHoveredID(mainCell(1));
    // Makes sure the scroll really brought the cell above 58; otherwise a missing preview would
    // prove nothing about the rule.
    ASSERT_LT(picker.cellFrame(mainCell(1))->top(), 58);
    EXPECT_FALSE(picker.previewFrame());
    // Scrolling by one point removes the hover.
    picker.setHoveredID(mainCell(11));
    picker.emojiArea()->verticalScrollBar()->setValue(1);
    EXPECT_FALSE(picker.hoveredID());
}

TEST_F(PickerFixture, PanelsOnOneStoreFollowEachOther)
{
    // The second panel is built before the click, so it has to follow the store's change and
    // cannot just read the list when it is made.
    EmojiPicker other(store);
    EXPECT_FALSE(other.showsRecentSection());
    picker.recordRecent(catalogueItem(7));
    EXPECT_TRUE(other.showsRecentSection());
    EXPECT_TRUE(other.cellFrame("recent:" + catalogueItem(7).symbol));
}

// The whole panel is one grey: in the dark appearance the emoji area was drawn in the darker
// window colour, a block apart from the search and bottom bars around it.
TEST(EmojiPickerLook, TheEmojiAreaLiesOnThePanelsGrey)
{
    // Declared outside the loop so that it lives through both switches of the appearance.
    test::AppearanceRestore restore;
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        switchAppearance(appearance);
        test::TempFolder folder;
        QSettings settings(folder.filePath("settings.ini"), QSettings::IniFormat);
        EmojiListStore store(&settings);
        // Made after the switch, with a folder and a store of its own, so no recent or favourite
        // list alters the picture.
        EmojiPicker picker(store);
        picker.show();
        const QImage drawn = picker.grab().toImage();
        // The picture is of the whole picker, so a point inside this child has to be mapped to the
        // picker's coordinates before its pixel is read.
        const QWidget* area = picker.grids();
        // The area's top-left corner lies in its padding, clear of titles and cells.
        const QPoint inArea = area->mapTo(&picker, QPoint(4, 4));
        const QPoint inBottomBar(picker.width() - 4, picker.height() - 4);
        EXPECT_EQ(drawn.pixelColor(inArea), drawn.pixelColor(inBottomBar));
    }
}

} // namespace

TEST_F(PickerFixture, CellsAreNamedButtonsForAssistiveTechnology)
{
    store.recordRecent(catalogueItem(4).symbol);
    // The same interface is used before and after the click below, so it has to answer from the
    // current layout.
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(picker.grids());
    ASSERT_NE(grid, nullptr);
    // The recent cell first, then the main section's 130.
    ASSERT_EQ(grid->childCount(), 1 + EmojiCatalogue::catalog().size());
    // Pairs of child index and catalogue row. Row 4 appears twice: as the recent cell at index 0
    // and in the main section at index 4, since one recent cell shifts row n from index n - 1 to
    // n.
    for (const auto& [index, number] : {std::pair{0, 4}, std::pair{1, 1}, std::pair{4, 4}}) {
        QAccessibleInterface* cell = grid->child(index);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->role(), QAccessible::Button);
        EXPECT_EQ(cell->text(QAccessible::Name), catalogueItem(number).name);
        EXPECT_EQ(cell->text(QAccessible::Description), "插入" + catalogueItem(number).symbol + "，右键可收藏");
        // indexOfChild must undo child, also for the two cells that share one emoji.
        EXPECT_EQ(grid->indexOfChild(cell), index);
    }
    // Pressing a cell is a click on it.
    QSignalSpy selected(&picker, &EmojiPicker::selected);
    // Index 2 is row 2: index 0 is the recent cell and index 1 is row 1. The press also makes row
    // 2 the newest recent, so index 0 changes its name from row 4's to row 2's.
    grid->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toString(), catalogueItem(2).symbol);
    // After the new layout the grid answers for the new cells.
    EXPECT_EQ(grid->child(0)->text(QAccessible::Name), catalogueItem(2).name);
}
