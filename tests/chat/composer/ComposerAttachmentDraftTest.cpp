/*
 * Checks the list of files attached to a message being composed: which URLs it accepts, what it
 * records about each and how removal affects the selection. URLs go in through one batch call that
 * returns how many were taken, so the tests compare that count with the stored items. Most paths
 * name files that need not exist, since a missing file is accepted too.
 */
#include "Tessarin/Chat/Composer/ComposerAttachmentDraft.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

struct DraftFixture : ::testing::Test {
    test::TempFolder folder;

    // The local QFile closes on return, which flushes the bytes before a caller adds the URL and
    // has its size read.
    QUrl file(const QString& name, int bytes = 0)
    {
        QFile out(folder.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(QByteArray(bytes, 'x'));
        return QUrl::fromLocalFile(folder.filePath(name));
    }
};

TEST_F(DraftFixture, SameFileThroughAnyPathFormIsAddedOnce)
{
    // The folder must exist for "sub/../a.txt" to resolve on disk; otherwise that path would count
    // as a missing file and not as a second route to a.txt.
    QDir(folder.path()).mkdir("sub");
    const QUrl a = file("a.txt", 5);
    QFile::link(folder.filePath("a.txt"), folder.filePath("link.txt"));
    ComposerAttachmentDraft draft;
    // Duplicates are dropped within one batch as well as against items already held.
    EXPECT_EQ(draft.add({a, a}), 1);
    EXPECT_EQ(draft.add({QUrl::fromLocalFile(folder.path() + "/sub/../a.txt"),
                         QUrl::fromLocalFile(folder.path() + "/./a.txt"),
                         QUrl::fromLocalFile(folder.filePath("link.txt"))}),
              0);
    ASSERT_EQ(draft.items.size(), 1);
    // The first form added is the one kept; later spellings and the link do not replace it.
    EXPECT_EQ(draft.items[0].url, a);
    EXPECT_EQ(draft.items[0].name, "a.txt");
    EXPECT_EQ(draft.items[0].sizeBytes, 5);
}

TEST_F(DraftFixture, TwoMissingFilesStayApartAndHaveNoSize)
{
    ComposerAttachmentDraft draft;
    // Qt reports an empty canonical path for a file that does not exist, so comparing canonical
    // paths alone would merge these two into one item.
    EXPECT_EQ(draft.add({QUrl::fromLocalFile(folder.filePath("gone1.png")),
                         QUrl::fromLocalFile(folder.filePath("gone2.png"))}),
              2);
    EXPECT_EQ(draft.items[0].sizeBytes, 0);
    EXPECT_TRUE(draft.items[0].isImage);
}

TEST_F(DraftFixture, CapOfNinetyNineItems)
{
    ComposerAttachmentDraft draft;
    QList<QUrl> first;
    for (int i = 0; i < 98; ++i)
        first.append(QUrl::fromLocalFile(folder.filePath(QString("f%1").arg(i))));
    EXPECT_EQ(draft.add(first), 98);
    // With 98 held, a batch of three is cut short and not refused whole: one item goes in, making
    // 99, and two are dropped.
    EXPECT_EQ(draft.add({QUrl::fromLocalFile(folder.filePath("x1")), QUrl::fromLocalFile(folder.filePath("x2")),
                         QUrl::fromLocalFile(folder.filePath("x3"))}),
              1);
    EXPECT_EQ(draft.items.size(), 99);
    EXPECT_EQ(draft.add({QUrl::fromLocalFile(folder.filePath("x4"))}), 0);
}

TEST(ComposerAttachmentDraft, ImageExtensions)
{
    // The extension alone decides, in any letter case, since nothing under these paths is read.
    // Note that "tiff" counts as an image and "tif" does not.
    const struct {
        const char* name;
        bool image;
    } cases[] = {{"a.JPG", true}, {"a.TIFF", true}, {"a.webp", true}, {"a.heic", true},
                 {"a.tif", false}, {"a.mov", false}, {"README", false}};
    for (const auto& c : cases) {
        ComposerAttachmentDraft draft;
        draft.add({QUrl::fromLocalFile(QString("/nowhere/") + c.name)});
        EXPECT_EQ(draft.items[0].isImage, c.image) << c.name;
    }
}

TEST(ComposerAttachmentDraft, RemoveAndBackspaceTargets)
{
    ComposerAttachmentDraft draft;
    EXPECT_TRUE(draft.backspaceTargets().isEmpty());
    EXPECT_TRUE(draft.urls().isEmpty());
    EXPECT_TRUE(draft.selectedItems().isEmpty());
    draft.add({QUrl::fromLocalFile("/n/a"), QUrl::fromLocalFile("/n/b"), QUrl::fromLocalFile("/n/c")});
    const QUuid a = draft.items[0].id, b = draft.items[1].id, c = draft.items[2].id;
    // With nothing selected, backspace aims at the last item; once there is a selection, it aims
    // at exactly that.
    EXPECT_EQ(draft.backspaceTargets(), QSet<QUuid>{c});
    draft.selection = {a, b};
    EXPECT_EQ(draft.backspaceTargets(), (QSet<QUuid>{a, b}));

    // An unknown id must leave items and selection alike untouched, hence the comparison with a
    // full copy.
    const ComposerAttachmentDraft before = draft;
    draft.remove({QUuid::createUuid()});
    EXPECT_EQ(draft, before);

    // The selection was {a, b}. Removing b also takes it out of the selection, so no selected id
    // is left without an item.
    draft.remove({b});
    EXPECT_EQ(draft.urls(), (QList<QUrl>{QUrl::fromLocalFile("/n/a"), QUrl::fromLocalFile("/n/c")}));
    EXPECT_EQ(draft.selection, QSet<QUuid>{a});
    EXPECT_EQ(draft.selectedItems().size(), 1);
}

} // namespace
