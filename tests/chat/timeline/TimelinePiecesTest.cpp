#include "Tessarin/Chat/Timeline/MyersDifference.h"
#include "Tessarin/Chat/Timeline/RowHeightIndex.h"

#include <gtest/gtest.h>

#include <random>

namespace tessarin {
namespace {

QList<QString> letters(const char* text)
{
    QList<QString> out;
    for (const char* c = text; *c; ++c)
        out.append(QString(QChar(*c)));
    return out;
}

// Applying the script to the old list must give the new one.
QList<QString> applyScript(const QList<QString>& from, const QList<QString>& to, const ListDifference& d)
{
    QList<QString> out = from;
    for (auto it = d.removals.crbegin(); it != d.removals.crend(); ++it)
        out.removeAt(*it);
    for (int offset : d.insertions)
        out.insert(offset, to[offset]);
    return out;
}

TEST(MyersDifferenceTest, GivesAMinimalScriptThatTurnsOneListIntoTheOther)
{
    struct Case {
        const char* from;
        const char* to;
        int edits;
    };
    const Case cases[] = {
        {"", "abc", 3},        {"abc", "", 3},          {"abc", "abc", 0},     {"abc", "abcdef", 3},
        {"def", "abcdef", 3},  {"abcabba", "cbabac", 5}, {"ab", "ba", 2},       {"abc", "xyz", 6},
        {"abcdefgh", "abxdefhy", 4},
    };
    for (const Case& c : cases) {
        const auto from = letters(c.from), to = letters(c.to);
        const ListDifference d = myersDifference(from, to);
        EXPECT_EQ(d.removals.size() + d.insertions.size(), c.edits) << c.from << " → " << c.to;
        EXPECT_EQ(applyScript(from, to, d), to) << c.from << " → " << c.to;
        EXPECT_TRUE(std::is_sorted(d.removals.begin(), d.removals.end()));
        EXPECT_TRUE(std::is_sorted(d.insertions.begin(), d.insertions.end()));
    }
}

TEST(MyersDifferenceTest, RandomListsRoundTrip)
{
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        QList<QString> from, to;
        for (int i = 0; i < int(random() % 30); ++i)
            from.append(QString::number(random() % 12));
        for (int i = 0; i < int(random() % 30); ++i)
            to.append(QString::number(random() % 12));
        EXPECT_EQ(applyScript(from, to, myersDifference(from, to)), to);
    }
}

TEST(RowHeightIndexTest, FindsRowsAndTopsAfterChanges)
{
    RowHeightIndex index;
    index.assign({10, 20, 30, 40, 50});
    EXPECT_EQ(index.total(), 150);
    EXPECT_EQ(index.top(3), 60);
    EXPECT_EQ(index.rowAt(0), 0);
    EXPECT_EQ(index.rowAt(9.9), 0);
    EXPECT_EQ(index.rowAt(10), 1);
    EXPECT_EQ(index.rowAt(59), 2);
    EXPECT_EQ(index.rowAt(60), 3);
    EXPECT_EQ(index.rowAt(1000), 4);
    index.set(1, 5);
    EXPECT_EQ(index.total(), 135);
    EXPECT_EQ(index.top(2), 15);
    EXPECT_EQ(index.rowAt(15), 2);
    RowHeightIndex empty;
    empty.assign({});
    EXPECT_EQ(empty.rowAt(0), -1);
    EXPECT_EQ(empty.total(), 0);
}

} // namespace
} // namespace tessarin
