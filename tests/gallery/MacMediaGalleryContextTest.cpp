/*
 * Checks when a gallery context signals its observers, counting emissions with spies. Setting an
 * equal selection or the same model stays silent, while raising the revision is announced.
 */
#include "Tessarin/Media/MacMediaGalleryContext.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tessarin::test {
namespace {

TEST(MacMediaGalleryContextTest, TellsObserversOfRealChangesAndOfEveryNewRevision)
{
    MediaGalleryItem a;
    a.id = QStringLiteral("a");
    MacMediaGalleryContext context(MediaGallerySelection{{a}, QStringLiteral("a")}, nullptr);
    QSignalSpy selections(&context, &MacMediaGalleryContext::selectionChanged);
    QSignalSpy models(&context, &MacMediaGalleryContext::modelChanged);
    QSignalSpy revisions(&context, &MacMediaGalleryContext::revisionChanged);
    context.setSelection(MediaGallerySelection{{a}, QStringLiteral("a")});
    context.setModel(nullptr);
    context.increaseRevision();
    EXPECT_EQ(selections.count(), 0);
    EXPECT_EQ(models.count(), 0);
    EXPECT_EQ(revisions.count(), 1);
    // Only the file name changes; the id and the selected item stay as they were. That is enough
    // for the selection to count as different.
    a.fileName = QStringLiteral("a.png");
    context.setSelection(MediaGallerySelection{{a}, QStringLiteral("a")});
    EXPECT_EQ(selections.count(), 1);
    EXPECT_EQ(context.revision(), 1);
}

} // namespace
} // namespace tessarin::test
