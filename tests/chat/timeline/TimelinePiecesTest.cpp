/*
 * Checks four containers behind the chat timeline by comparing them with results worked out
 * independently: a list difference, an index of row heights, a hash keyed by row id and a list of
 * items edited at its ends. Small hand-computed tables pin exact answers, while the longer tests
 * apply each edit to the container and to a plain Qt or standard one, then compare what both hold.
 * In those longer tests one pair of containers lives through the whole run, so a step starts from
 * what earlier steps left and its place in the order matters. Random input comes from generators
 * with fixed seeds, so a failing run can be repeated.
 */
#include "Tessarin/Chat/Timeline/MyersDifference.h"
#include "Tessarin/Chat/Timeline/RowHeightIndex.h"
#include "Tessarin/Chat/Timeline/RowIdHash.h"
#include "Tessarin/Chat/Timeline/TimelineItemList.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace tessarin {
namespace {

QList<QString> letters(const char* text)
{
    QList<QString> out;
    // Each char becomes one element, so the text must be plain ASCII; an empty text gives an empty
    // list.
    for (const char* c = text; *c; ++c)
        out.append(QString(QChar(*c)));
    return out;
}

// Applying the script to the old list must give the new one.
QList<QString> applyScript(const QList<QString>& from, const QList<QString>& to, const ListDifference& d)
{
    QList<QString> out = from;
    // Removals are positions in the old list, so they are taken from the highest down: removing a
    // low one first would shift those still to come.
    for (auto it = d.removals.crbegin(); it != d.removals.crend(); ++it)
        out.removeAt(*it);
    // Insertions are positions in the new list and must run upwards, so that everything before an
    // offset is already final when it is filled. For "ab" to "ba", removing 0 leaves "b", and
    // inserting to[1] at 1 gives "ba".
    for (int offset : d.insertions)
        out.insert(offset, to[offset]);
    return out;
}

TEST(MyersDifferenceTest, GivesAMinimalScriptThatTurnsOneListIntoTheOther)
{
    struct Case {
        const char* from;
        const char* to;
        // Removals and insertions together, which at the minimum is both lengths less twice the
        // longest common subsequence: "abcabba" and "cbabac" share four letters, so 7 + 6 - 8 = 5.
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
        // Ascending order is part of the contract: applyScript walks both lists relying on it.
        EXPECT_TRUE(std::is_sorted(d.removals.begin(), d.removals.end()));
        EXPECT_TRUE(std::is_sorted(d.insertions.begin(), d.insertions.end()));
    }
}

TEST(MyersDifferenceTest, RandomListsRoundTrip)
{
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        // Values come from only twelve numbers, so the lists share elements and repeat them, which
        // makes many alignments possible. Only the round trip is checked here, not that the script
        // is minimal.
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
    // A row covers its top but not its bottom edge: 9.9 is still row 0, while 10 is already row 1.
    // Positions past the end give the last row.
    EXPECT_EQ(index.rowAt(0), 0);
    EXPECT_EQ(index.rowAt(9.9), 0);
    EXPECT_EQ(index.rowAt(10), 1);
    EXPECT_EQ(index.rowAt(59), 2);
    EXPECT_EQ(index.rowAt(60), 3);
    EXPECT_EQ(index.rowAt(1000), 4);
    index.set(1, 5);
    // Row 1 went from 20 to 5, so the total falls by 15 and row 2 now starts at 10 + 5.
    EXPECT_EQ(index.total(), 135);
    EXPECT_EQ(index.top(2), 15);
    EXPECT_EQ(index.rowAt(15), 2);
    RowHeightIndex empty;
    empty.assign({});
    // With no rows there is nothing to clamp to, so the answer is -1 instead of a row.
    EXPECT_EQ(empty.rowAt(0), -1);
    EXPECT_EQ(empty.total(), 0);
}

// Rows put at and taken from both ends, with heights changed between, against a plain list: every
// top, every row found at a top and just below it, the total.
TEST(RowHeightIndexTest, PrefixSumsFollowRowsAddedAndRemovedAtBothEnds)
{
    struct Step {
        const char* name;
        std::function<void(RowHeightIndex&, std::vector<double>&)> apply;
    };
    std::mt19937 random(11);
    // Heights are whole or half points, which doubles add exactly at these sizes, so sums can be
    // compared for equality. None is below 1, so a point 0.25 above a row's bottom edge is still
    // inside that row.
    auto heights = [&](int count) {
        std::vector<double> out;
        for (int i = 0; i < count; ++i)
            out.push_back(double(1 + random() % 90) + (random() % 2 ? 0.5 : 0.0));
        return out;
    };
    auto prepend = [&](int count) {
        // The count is captured by value because the returned function outlives this call. The
        // heights are drawn only when the step runs, so the random sequence follows the order of
        // the steps.
        return [&, count](RowHeightIndex& index, std::vector<double>& plain) {
            const std::vector<double> added = heights(count);
            index.prepend(added);
            plain.insert(plain.begin(), added.begin(), added.end());
        };
    };
    auto append = [&](int count) {
        return [&, count](RowHeightIndex& index, std::vector<double>& plain) {
            const std::vector<double> added = heights(count);
            index.append(added);
            plain.insert(plain.end(), added.begin(), added.end());
        };
    };
    auto removeFront = [](int count) {
        return [count](RowHeightIndex& index, std::vector<double>& plain) {
            index.removeFront(count);
            // The plain vector needs the clamp, since erasing past its end is undefined.
            plain.erase(plain.begin(), plain.begin() + std::min<size_t>(size_t(count), plain.size()));
        };
    };
    auto removeBack = [](int count) {
        return [count](RowHeightIndex& index, std::vector<double>& plain) {
            index.removeBack(count);
            plain.erase(plain.end() - std::min<ptrdiff_t>(count, ptrdiff_t(plain.size())), plain.end());
        };
    };
    auto setEvery = [&](int stride) {
        return [&, stride](RowHeightIndex& index, std::vector<double>& plain) {
            for (size_t row = 0; row < plain.size(); row += size_t(stride)) {
                plain[row] = double(1 + random() % 200);
                index.set(int(row), plain[row]);
            }
        };
    };
    const Step steps[] = {
        {"into an empty index", prepend(3)},
        {"a page in front, past the free room", prepend(100)},
        {"pages in front within the room", prepend(40)},
        {"again", prepend(40)},
        {"a row behind", append(1)},
        {"a page behind, past the free room", append(150)},
        {"heights changed", setEvery(7)},
        {"first rows removed", removeFront(5)},
        {"last rows removed", removeBack(9)},
        {"a page in front after removals", prepend(100)},
        {"heights changed again", setEvery(3)},
        {"a long run in front", prepend(700)},
        {"all but one removed from the front", [&](RowHeightIndex& index, std::vector<double>& plain) {
             // The count depends on how many rows are held when the step runs, so it can't be
             // fixed while the table is built.
             removeFront(int(plain.size()) - 1)(index, plain);
         }},
        {"the last removed", removeBack(1)},
        {"a page in front of none", prepend(10)},
        {"a page behind", append(10)},
    };
    RowHeightIndex index;
    index.assign({});
    std::vector<double> plain;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.apply(index, plain);
        // Stops the test on a wrong count, because the loop below reads the index by the plain
        // list's rows.
        ASSERT_EQ(index.count(), int(plain.size()));
        double top = 0;
        for (int row = 0; row < int(plain.size()); ++row) {
            ASSERT_EQ(index.height(row), plain[size_t(row)]) << row;
            ASSERT_EQ(index.top(row), top) << row;
            ASSERT_EQ(index.rowAt(top), row) << row;
            ASSERT_EQ(index.rowAt(top + plain[size_t(row)] - 0.25), row) << row;
            top += plain[size_t(row)];
        }
        EXPECT_EQ(index.total(), top);
        // Positions above the first row clamp to row 0, as those below the last clamp to the last
        // row.
        EXPECT_EQ(index.rowAt(-1), plain.empty() ? -1 : 0);
        EXPECT_EQ(index.rowAt(top + 100), plain.empty() ? -1 : int(plain.size()) - 1);
    }
}

// Inserts, overwrites and removals of present and absent ids, and a change of every value,
// against one plain hash: the same entries, the same size and emptiness after each step.
TEST(RowIdHashTest, HoldsWhatOnePlainHashHolds)
{
    RowIdHash<int> table;
    QHash<QString, int> plain;
    std::mt19937 random(7);
    auto agree = [&] {
        // Equal sizes are needed as well as the walk below: the walk finds missing or wrong
        // entries, but only the size shows an entry the plain hash lacks.
        if (table.size() != plain.size() || table.isEmpty() != plain.isEmpty())
            return false;
        for (auto it = plain.cbegin(); it != plain.cend(); ++it) {
            const int* found = table.find(it.key());
            if (!found || *found != it.value() || !table.contains(it.key()) || table.value(it.key(), -1) != it.value())
                return false;
        }
        return true;
    };
    for (int step = 0; step < 20'000; ++step) {
        // 20,000 steps over 3,000 ids make ids come back often, so inserts also overwrite and
        // removals meet both present and absent ids.
        const QString id = QStringLiteral("m:%1").arg(random() % 3'000);
        switch (random() % 3) {
        case 0:
        case 1: {
            const int value = int(random() % 1'000);
            table.insert(id, value);
            plain.insert(id, value);
            break;
        }
        case 2:
            table.remove(id);
            plain.remove(id);
            break;
        }
        // Comparing walks the whole hash, so it is done once in a thousand steps.
        if (step % 1'000 == 0) {
            ASSERT_TRUE(agree()) << "step " << step;
        }
    }
    table.changeEach([](int& value) { value += 5; });
    for (int& value : plain)
        value += 5;
    EXPECT_TRUE(agree());
    EXPECT_FALSE(table.contains(QStringLiteral("absent")));
    EXPECT_EQ(table.find(QStringLiteral("absent")), nullptr);
    EXPECT_EQ(table.value(QStringLiteral("absent"), -1), -1);
    for (const QString& id : plain.keys())
        table.remove(id);
    EXPECT_TRUE(table.isEmpty());
}

// Whole lists and joins at both ends, dropping rows within a page and across pages: the items
// read by row, in order and as one list, are those of one plain list edited the same way.
TEST(TimelineItemListTest, HoldsWhatOnePlainListEditedTheSameWayHolds)
{
    // Numbers are never reused, so an item left over from an earlier step can't pass for a new
    // one.
    int next = 0;
    auto fresh = [&](int count) {
        QList<TimelineItem> items;
        for (int i = 0; i < count; ++i) {
            TimelineItem item;
            item.id = QStringLiteral("i%1").arg(next++);
            items.append(item);
        }
        return items;
    };
    struct Step {
        const char* edit;
        int wholeList = -1; // a new whole list of that many items, else a join
        int older = 0, droppedFront = 0, newer = 0;
    };
    // Sizes carry over from step to step. The drop of 6 meets ten items: three left of the four
    // joined in front, five from the whole list and two joined behind. It takes the first three
    // and three of the five, and with two new in front six remain.
    const Step steps[] = {
        {"a page into an empty list", -1, 3, 0, 0},
        {"a whole list", 5},
        {"pages at both ends", -1, 4, 0, 2},
        {"a drop within the first page", -1, 0, 1, 0},
        {"a page in front dropping across two pages", -1, 2, 6, 0},
        {"a drop of everything held, then a page", -1, 3, 100, 0},
        {"a page behind", -1, 0, 0, 3},
        {"an empty join", -1, 0, 0, 0},
        {"an empty whole list", 0},
        {"a page after nothing", -1, 0, 0, 2},
    };
    TimelineItemList list;
    QList<TimelineItem> expected;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.edit);
        // Zero counts as a whole list, an empty one; only -1 means a join.
        if (step.wholeList >= 0) {
            expected = fresh(step.wholeList);
            list.assign(expected);
        } else {
            // Braces evaluate their parts from left to right, so the older items get their ids
            // before the newer ones.
            const TimelineItemJoin join{fresh(step.older), step.droppedFront, fresh(step.newer)};
            list.join(join);
            // The drop applies to the items already held, before the older ones go in front; the
            // other way round it would eat the new page. A drop of 100 from six items just empties
            // the list.
            expected.remove(0, std::min<qsizetype>(step.droppedFront, expected.size()));
            expected = join.older + expected + join.newer;
        }
        // Three ways of reading are compared separately: by row, through forEach and as the copied
        // list.
        QList<QString> ids, expectedIds, listed;
        for (qsizetype row = 0; row < list.size(); ++row)
            ids.append(list[row].id);
        for (const TimelineItem& item : std::as_const(expected))
            expectedIds.append(item.id);
        list.forEach([&](const TimelineItem& item) { listed.append(item.id); });
        EXPECT_EQ(ids, expectedIds);
        EXPECT_EQ(listed, expectedIds);
        QList<QString> copied;
        for (const TimelineItem& item : list.toList())
            copied.append(item.id);
        EXPECT_EQ(copied, expectedIds);
    }
}

} // namespace
} // namespace tessarin
