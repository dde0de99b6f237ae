/*
 * Opens a post's detail page in a dialog over the fixture's model and checks its header buttons,
 * where it reads its post from and what it shows after a deletion. A test stores posts, calls
 * open() and then waits on the page's shownState() or on the session's recorded calls, because the
 * page loads on its own once it is on screen. The session is scripted beforehand with held calls,
 * failures and effects, which fixes both the answer and its timing. Each open() overwrites the
 * shared sheet and page pointers, so a test that opens twice deletes the first sheet itself.
 */
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Moments/MomentCellController.h"
#include "Tessarin/Moments/MomentDetailView.h"
#include "Tessarin/Moments/MomentsFeedList.h"
#include "tests/model/MomentsFixture.h"

#include "TessarinKit/API/APIError.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QVBoxLayout>

namespace tessarin::test {
namespace {

// A detail page in a sheet of its own, as its creators show it.
class MomentDetailViewTest : public MomentsFixture {
protected:
    LocalImageThumbnailLoader thumbnails; // first: it ends after the screens that wait for it
    void TearDown() override
    {
        // The page holds pointers to the model and to thumbnails, so it goes before either. A test
        // that has already deleted its sheet leaves this QPointer null, and deleting null does
        // nothing.
        delete sheet;
        // A refresh begun by the page can still be running after the page is gone; the fixture is
        // taken down only once it has ended.
        EXPECT_TRUE(waitUntil([&] { return !moments().momentsLoading(); }));
        MomentsFixture::TearDown();
    }
    // The page is a child of the sheet and is deleted with it. Leaving out onBack passes an empty
    // function, which gives the page a closing button in place of the back button.
    MomentDetailView* open(const PostID& postID, bool allowsOwnerDeletion, std::function<void()> onBack = {})
    {
        sheet = new QDialog;
        auto* layout = new QVBoxLayout(sheet);
        page = new MomentDetailView(model.get(), postID.hex(), allowsOwnerDeletion, &thumbnails, nullptr, std::move(onBack), sheet);
        layout->addWidget(page);
        sheet->resize(620, 560);
        sheet->show();
        return page;
    }
    MomentCell* shownCell(const PostID& postID) { return page->list()->cell(postID.hex()); }
    bool settled(const QString& state)
    {
        // Both halves are needed: the page can show "post" from the store while the feed is still
        // loading.
        return waitUntil([&] { return !moments().momentsLoading() && page->shownState() == state; });
    }
    // Asks the cell to delete its post and confirms in its dialog.
    void confirmDeletion(MomentCell* cell)
    {
        // This only opens the dialog; the deletion starts with the click on its button below.
        cell->controller()->requestDeletion();
        // A failed ASSERT returns from this helper alone, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(cell->controller()->deletionDialog());
        QAbstractButton* remove = nullptr;
        for (QAbstractButton* button : cell->controller()->deletionDialog()->buttons())
            if (button->text() == QString::fromUtf8("删除"))
                remove = button;
        ASSERT_TRUE(remove) << "the dialog offers deletion";
        remove->click();
    }

    QPointer<QDialog> sheet;
    QPointer<MomentDetailView> page;
};

TEST_F(MomentDetailViewTest, TheHeaderGoesBackOrClosesTheWindowThatHoldsThePage)
{
    const MomentPostRecord shown = post(me(), 1'000);
    struct Case {
        const char* what;
        bool withBack;
        QString leading;
        // Whether there is a second button that closes the window; without a way back the leading
        // button already does that.
        bool closeButton;
    };
    const Case cases[] = {
        {"inside another screen", true, QString::fromUtf8("返回"), true},
        {"on its own", false, QString::fromUtf8("关闭"), false},
    };
    for (const Case& c : cases) {
        int backs = 0;
        open(shown.postID, false, c.withBack ? std::function<void()>([&] { ++backs; }) : std::function<void()>());
        EXPECT_EQ(page->leadingButton()->text(), c.leading) << c.what;
        EXPECT_EQ(page->closeButton() != nullptr, c.closeButton) << c.what;
        page->leadingButton()->click();
        EXPECT_EQ(backs, c.withBack ? 1 : 0) << c.what;
        EXPECT_EQ(sheet->isVisible(), c.withBack) << c.what << ": only the leading close closes the window";
        if (page->closeButton()) {
            page->closeButton()->click();
            EXPECT_FALSE(sheet->isVisible()) << c.what;
        }
        // The refresh of this case must end before the next case opens its page, or the two would
        // overlap.
        ASSERT_TRUE(waitUntil([&] { return !moments().momentsLoading(); }));
        delete sheet;
    }
}

TEST_F(MomentDetailViewTest, OpeningRefreshesTheFeedAndAPostOutsideItIsReadFromTheStore)
{
    const MomentPostRecord stored = post(me(), 1'000);
    // Held before open(), since showing the page is what starts this call.
    session().hold(QStringLiteral("timeline"));
    open(stored.postID, true);
    ASSERT_TRUE(waitUntil([&] { return session().running(QStringLiteral("timeline")) == 1; }))
        << "the page refreshes the feed when it comes on screen";
    // The feed's first load has not ended, yet the store's copy shows.
    ASSERT_TRUE(waitUntil([&] { return page->shownState() == QStringLiteral("post"); }));
    EXPECT_TRUE(moments().momentsLoading());
    ASSERT_TRUE(shownCell(stored.postID));
    EXPECT_TRUE(shownCell(stored.postID)->showsDeleteControl());
    session().release(QStringLiteral("timeline"));

    // A like raises the revision, which reads the post again.
    const quint64 before = page->cacheRevision();
    shownCell(stored.postID)->controller()->toggleActions();
    shownCell(stored.postID)->controller()->like();
    ASSERT_TRUE(waitUntil([&] { return page->cacheRevision() == before + 1; }));
    EXPECT_TRUE(session().calls.contains(QStringLiteral("like %1 1").arg(stored.postID.hex())));
}

TEST_F(MomentDetailViewTest, AConfirmedDeletionLeavesTheNoticeAndAFailedOneKeepsThePost)
{
    const MomentPostRecord kept = post(me(), 1'000);
    const MomentPostRecord removed = post(me(), 2'000);
    // Puts both posts into the feed, so that item() can later tell the kept one from the removed
    // one.
    runTask(moments().refreshMoments());

    // The server refuses: the post stays, the cell says so, the model's banner says why.
    open(kept.postID, true);
    ASSERT_TRUE(settled(QStringLiteral("post")));
    session().failures.insert(QStringLiteral("deletePost"),
                              std::make_exception_ptr(APIClient::APIError::http(500, QStringLiteral("boom"), {})));
    ASSERT_NO_FATAL_FAILURE(confirmDeletion(shownCell(kept.postID)));
    // The cell is looked up again at each poll and checked for null, rather than kept across the
    // failed deletion.
    ASSERT_TRUE(waitUntil([&] { return shownCell(kept.postID) && shownCell(kept.postID)->controller()->postDeletionError(); }));
    EXPECT_EQ(*shownCell(kept.postID)->controller()->postDeletionError(), QString::fromUtf8("删除失败，请重试。"));
    EXPECT_EQ(bannerText(), QString::fromUtf8("动态删除失败，请稍后重试"));
    EXPECT_EQ(page->shownState(), QStringLiteral("post"));
    EXPECT_TRUE(item(kept.postID));
    delete sheet;

    // Deleted: the page stays open on its notice, also after the feed is loaded again.
    session().failures.clear();
    // Takes the post out of the store when the call is made, so the reload further down cannot
    // bring it back.
    session().effects.insert(QStringLiteral("deletePost"), [&] { store().removeMomentPost(removed.postID); });
    open(removed.postID, true);
    ASSERT_TRUE(settled(QStringLiteral("post")));
    ASSERT_NO_FATAL_FAILURE(confirmDeletion(shownCell(removed.postID)));
    ASSERT_TRUE(settled(QStringLiteral("deleted")));
    EXPECT_TRUE(session().calls.contains(QStringLiteral("deletePost ") + removed.postID.hex()));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(item(removed.postID));
    runTask(moments().refreshMoments());
    EXPECT_TRUE(settled(QStringLiteral("deleted")));
}

} // namespace
} // namespace tessarin::test
