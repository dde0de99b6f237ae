/*
 * Checks the emoji table, its search and the JSON text that lists of emoji are stored as, then the
 * store that keeps recent and favourite emoji in settings. Expected results are written as 1-based
 * row numbers of the catalogue: rowsOf turns items into numbers and row turns a number into its
 * symbol. The store tests work on a settings file in a temporary folder, so nothing carries over
 * between them.
 */
#include "Tessarin/Design/Emoji/EmojiCatalogue.h"
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "tests/support/TempFolder.h"

#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

// indexOf gives -1 for an item the catalogue lacks, so such an item comes out as 0 and can match
// no expected row.
QList<int> rowsOf(const QList<EmojiPickerItem>& items)
{
    QList<int> rows;
    for (const auto& item : items)
        rows.append(int(EmojiCatalogue::catalog().indexOf(item)) + 1);
    return rows;
}

// The number must lie from 1 to 130, as it indexes the list directly: row(31) reads index 30.
QString row(int number) { return EmojiCatalogue::catalog()[number - 1].symbol; }

TEST(EmojiCatalogue, RowsAndExactCodePoints)
{
    const auto& catalog = EmojiCatalogue::catalog();
    ASSERT_EQ(catalog.size(), 130);
    // Sets drop duplicates, so 130 entries left from 130 items prove that no symbol and no name
    // occurs twice.
    QSet<QString> symbols, names;
    for (const auto& item : catalog) {
        symbols.insert(item.symbol);
        names.insert(item.name);
    }
    EXPECT_EQ(symbols.size(), 130);
    EXPECT_EQ(names.size(), 130);
    // Compared by code point because lookalikes differ here: a heart stored as U+2764 without
    // U+FE0F may look the same but would not equal row 91.
    EXPECT_EQ(row(31), QString::fromUcs4(U"\U0001F635\u200D\U0001F4AB"));
    EXPECT_EQ(row(42), QString::fromUcs4(U"\U0001F62E\u200D\U0001F4A8"));
    EXPECT_EQ(row(91), QString::fromUcs4(U"\u2764\uFE0F"));
    EXPECT_EQ(row(117), QString::fromUcs4(U"\U0001F327\uFE0F"));
    EXPECT_EQ(catalog[129].name, "奖杯");
}

TEST(EmojiCatalogue, Search)
{
    // Rows come back in catalogue order, and the two spellings of "love" must agree, so letter
    // case does not matter.
    const struct {
        const char* query;
        QList<int> rows;
    } cases[] = {
        {"开心", {1, 14, 20, 21, 39, 44, 50, 53}},
        {"love", {3, 58, 80, 84, 91}},
        {"LOVE", {3, 58, 80, 84, 91}},
        {"花", {100, 101, 102, 111, 120}},
        {"🙂", {1}},
        {"没有这个", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowsOf(EmojiCatalogue::search(EmojiCatalogue::catalog(), QString::fromUtf8(c.query))), c.rows) << c.query;
    // A query of nothing but white space counts as no query and returns the whole catalogue.
    EXPECT_EQ(EmojiCatalogue::search(EmojiCatalogue::catalog(), " \n ").size(), 130);
}

TEST(EmojiCatalogue, DecodingNormalises)
{
    // Repeats and text that is no catalogue symbol are dropped, and JSON of another shape gives an
    // empty list. The bare U+2764 is dropped too, since row 91 carries the variation selector,
    // which leaves row 2.
    const struct {
        QString stored;
        QList<int> rows;
    } cases[] = {
        {EmojiCatalogue::encodeEmojiList({row(1), row(1), "abc"}), {1}},
        {"", {}},
        {"{}", {}},
        {"[1, 2]", {}},
        {EmojiCatalogue::encodeEmojiList({QString::fromUcs4(U"\u2764"), row(2)}), {2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowsOf(EmojiCatalogue::decodeEmojiList(c.stored)), c.rows) << c.stored.toStdString();
    EXPECT_EQ(EmojiCatalogue::encodeEmojiList({row(1), row(2)}), QString("[\"🙂\",\"🥺\"]"));
}

// The order of the members matters: the store uses the settings and the settings use a file in the
// folder, and destruction runs in reverse, so the folder goes last.
struct StoreFixture : ::testing::Test {
    test::TempFolder folder;
    QSettings settings{folder.filePath("settings.ini"), QSettings::IniFormat};
    EmojiListStore store{&settings};
};

TEST_F(StoreFixture, RecentListMovesToFrontAndKeepsTen)
{
    // Written past the store, straight into its key, so recordRecent has to tidy what it reads:
    // rows 1, 1 and "abc" become row 1, and row 2 goes in front.
    settings.setValue(EmojiListStore::recentKey, EmojiCatalogue::encodeEmojiList({row(1), row(1), "abc"}));
    store.recordRecent(row(2));
    EXPECT_EQ(store.recentStorage(), EmojiCatalogue::encodeEmojiList({row(2), row(1)}));
    // Row 1 is already listed, so it moves to the front instead of appearing twice: 2, 1 becomes
    // 1, 2.
    store.recordRecent(row(1));
    EXPECT_EQ(rowsOf(store.recent()), (QList<int>{1, 2}));
    // Ten new rows push out both old ones, leaving the newest first.
    for (int i = 3; i <= 12; ++i)
        store.recordRecent(row(i));
    EXPECT_EQ(rowsOf(store.recent()), (QList<int>{12, 11, 10, 9, 8, 7, 6, 5, 4, 3}));
}

TEST_F(StoreFixture, FavouritesToggleAndNotify)
{
    QSignalSpy changed(&store, &EmojiListStore::changed);
    EXPECT_FALSE(store.isFavorite(row(5)));
    // Row 5 is added, row 7 is added, row 5 is removed and then added again. It returns at the end
    // and not in its old place, giving 7, 5, with one signal for each of the four toggles.
    store.toggleFavorite(row(5));
    store.toggleFavorite(row(7));
    store.toggleFavorite(row(5));
    store.toggleFavorite(row(5));
    EXPECT_EQ(rowsOf(store.favorites()), (QList<int>{7, 5}));
    EXPECT_TRUE(store.isFavorite(row(5)));
    EXPECT_EQ(changed.count(), 4);
    // Search works on the list it is handed: here it looks through the two favourites and not the
    // whole catalogue.
    EXPECT_EQ(rowsOf(EmojiCatalogue::search(store.favorites(), "生气")), QList<int>{});
    EXPECT_EQ(rowsOf(EmojiCatalogue::search(store.favorites(), "放松")), QList<int>{7});
}

} // namespace
