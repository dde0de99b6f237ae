/*
 * Walks the moments feed through a fixed run of states and hands a named widget to shoot for each
 * picture. Publishing, liking and commenting go through the models' coroutines, which await turns
 * into plain sequential steps by waiting on a flag. Later steps lean on earlier ones: the picture
 * post and the own post are looked up once by id and used again further down. The odd cases, such
 * as an unverified signature or huge texts, are records written straight into the store, loaded by
 * reload and removed after their picture. Without a friend model the steps that need one are
 * skipped.
 */
#include "tools/screenshot-tour/MomentsTour.h"

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/App/MainWindow.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/CompactBackButton.h"
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Design/HoverScrollView.h"
#include "Tessarin/Design/SectionState.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/DiscoverMomentsRow.h"
#include "Tessarin/Moments/DiscoverView.h"
#include "Tessarin/Moments/MomentActivityPopover.h"
#include "Tessarin/Moments/MomentCellController.h"
#include "Tessarin/Moments/MomentCommentBar.h"
#include "Tessarin/Moments/MomentCommentManagePopover.h"
#include "Tessarin/Moments/MomentDetailView.h"
#include "Tessarin/Moments/MomentsFeedList.h"
#include "Tessarin/Moments/MomentsView.h"
#include "Tessarin/Shell/NavigationRail.h"
#include "Tessarin/Shell/RootView.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tools/screenshot-tour/TourClip.h"
#include "tools/screenshot-tour/TourPhoto.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QDir>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

namespace tessarin {
namespace {

// Text, images and link are taken by value because a coroutine keeps its parameters in its own
// frame, while a reference to a caller's temporary would dangle after the first suspension.
QCoro::Task<void> publish(AppModel* model, QString text, QList<QUrl> images, std::optional<MomentLinkPayload> link,
                          bool* done, std::optional<QUrl> video = std::nullopt)
{
    // Exceptions are swallowed so that done is set on failure too. A failed publish ends the wait
    // at once and shows up later as a post that is absent from the feed.
    try {
        co_await model->moments().publishMoment(text, images, video, link, std::nullopt);
    } catch (...) {
    }
    *done = true;
}

// Follows the same pattern as publish: done means that the attempt has ended, not that the like
// was accepted.
QCoro::Task<void> like(AppModel* model, QString postID, bool* done)
{
    try {
        co_await model->moments().setMomentLiked(postID, true);
    } catch (...) {
    }
    *done = true;
}

// An empty replyTo makes a plain comment; an id makes the text a reply to that comment.
QCoro::Task<void> comment(AppModel* model, QString postID, QString text, std::optional<QString> replyTo, bool* done)
{
    try {
        co_await model->moments().commentOnMoment(postID, text, replyTo);
    } catch (...) {
    }
    *done = true;
}

// Brings in what the other account has done since the last refresh, so it has to be awaited before
// this model's items are searched for a new post or comment.
QCoro::Task<void> refresh(AppModel* model, bool* done)
{
    try {
        co_await model->moments().refreshMoments();
    } catch (...) {
    }
    *done = true;
}

// The callbacks drop the task they start. QCoro starts a task at once and lets a dropped one run
// on, so the flag is what tells that the work has ended. The wait gives up at its limit and the
// tour goes on with whatever state it has.
void await(const std::function<void(bool*)>& start)
{
    bool done = false;
    start(&done);
    tourWaitUntil([&] { return done; }, 30000);
}

// The scroll bar bounds the offset to its own range, so a value past either end lands at that end.
// The condition that follows can't become true, which makes the wait a fixed pause of its full
// limit after the move.
void scrollTo(MomentsView* feed, int offset)
{
    feed->scrollView()->verticalScrollBar()->setValue(offset);
    tourWaitUntil([] { return false; }, 300);
}

} // namespace

void shootMomentsScreens(const TourShot& shoot, MainWindow* window, AppModel* model, AppModel* friendModel)
{
    {
        // Declared first and so destroyed last: the directory must still exist while the model
        // that keeps its data there is torn down.
        QTemporaryDir root;
        AppModelEnvironment environment;
        environment.dataRoot = root.path();
        environment.keychain = std::make_shared<MemoryKeychainBackend>();
        AppModel signedOut(QUrl(QStringLiteral("http://127.0.0.1:9")), environment);
        SectionState state;
        DiscoverView empty(&signedOut, &state, nullptr, nullptr, nullptr);
        empty.resize(1000, 720);
        empty.show();
        // Without this wait the picture could catch the loading state in place of the empty one.
        tourWaitUntil([&] { return !signedOut.moments().momentsLoading(); }, 3000);
        shoot(QStringLiteral("moments-01-empty"), &empty);
        MomentActivityPopover noActivity(&signedOut, nullptr, nullptr, [](PostID) {});
        noActivity.show();
        shoot(QStringLiteral("moments-15-activity-empty"), &noActivity);
    }

    // Lives until the function returns, because the video clip near the end is written to the same
    // folder as these pictures.
    QTemporaryDir pictures;
    const QDir folder(pictures.path());
    if (friendModel) {
        await([&](bool* done) { publish(friendModel, QStringLiteral("今天的晚霞特别好看，分享给大家。\n你们那边天气怎么样？"), {}, std::nullopt, done); });
        // The wait for arrived pictures further down looks for a post with exactly three image
        // paths, so the number of images here and the number there must change together.
        const QList<QUrl> images{tourPhoto(folder, QStringLiteral("a.jpg"), QColor(255, 140, 90), QColor(120, 60, 160)),
                                 tourPhoto(folder, QStringLiteral("b.jpg"), QColor(60, 170, 220), QColor(20, 60, 120)),
                                 tourPhoto(folder, QStringLiteral("c.jpg"), QColor(120, 200, 120), QColor(30, 100, 60))};
        await([&](bool* done) { publish(friendModel, QStringLiteral("周末去爬山，风景很好。"), images, std::nullopt, done); });
    }
    MomentLinkPayload link;
    link.url = QStringLiteral("https://example.org/articles/spring");
    link.title = QStringLiteral("春天的第一场旅行");
    // The user's own post, which carries a link and no pictures. The refresh after it lets this
    // model see the friend's posts as well.
    await([&](bool* done) { publish(model, QStringLiteral("推荐一篇文章"), {}, link, done); });
    await([&](bool* done) { refresh(model, done); });

    RootView* root = window->rootView();
    root->rail()->select(RootSection::discover);
    auto* discover = qobject_cast<DiscoverView*>(root->sections()->host(QStringLiteral("discover")));
    // The cast gives null when the host is missing or is another type of widget, and then no feed
    // exists to photograph, so the remaining screens are left out.
    if (!discover)
        return;
    MomentsView* feed = discover->feed();
    // Three is the friend's two posts plus the user's link post. Without a friend just one post is
    // published here, so unless the account already has others the wait runs to its limit.
    tourWaitUntil([&] { return feed->list()->postIDs().size() >= 3 && !model->moments().momentsLoading(); }, 20000);
    // The pictures arrive from the friend's post in the background.
    tourWaitUntil([&] {
        for (const MomentItem& item : model->moments().momentItems())
            if (item.imagePaths.size() == 3)
                return true;
        return false;
    }, 20000);
    tourWaitUntil([] { return false; }, 500);
    shoot(QStringLiteral("moments-02-feed"), window);

    scrollTo(feed, 240);
    shoot(QStringLiteral("moments-03-feed-scrolled"), window);

    // The like and comment menu, then the comment input, on the friend's picture post.
    QString picturePost;
    // There is no break, so the last match in the model's order wins. Posts with pending images
    // count too, so the post is found even if its pictures have not arrived.
    for (const MomentItem& item : model->moments().momentItems())
        if (!item.imagePaths.isEmpty() || item.pendingImages > 0)
            picturePost = item.id;
    if (MomentCell* cell = feed->list()->cell(picturePost)) {
        // The row's top is relative to the list, so the list's own y is added to get a scroll
        // offset. Taking off 120 leaves that much room above the row: top 500 and y 200 give 580,
        // while top 50 and y 30 would give -40 and become 0.
        scrollTo(feed, std::max(feed->list()->rowRect(picturePost).top() + feed->list()->y() - 120, 0));
        cell->controller()->toggleActions();
        shoot(QStringLiteral("moments-04-menu"), window);
        cell->controller()->startComment(nullptr);
        shoot(QStringLiteral("moments-05-comment"), window);
        // Closes the comment input, which would otherwise still be open in the pictures that
        // follow.
        feed->closeInteraction();
    }

    // Likes and comments on the user's own post: the friend likes and comments, the user replies.
    QString ownPost;
    // As with the picture post, the last match wins, here among the posts written by the user.
    for (const MomentItem& item : model->moments().momentItems())
        if (item.authorIsMe)
            ownPost = item.id;
    if (friendModel && !ownPost.isEmpty()) {
        // The order matters: the friend's model has to fetch the post before it can like it or
        // comment on it, and the user's model has to fetch the friend's comment before it can
        // reply to it.
        await([&](bool* done) { refresh(friendModel, done); });
        await([&](bool* done) { like(friendModel, ownPost, done); });
        await([&](bool* done) { comment(friendModel, ownPost, QStringLiteral("写得真好，周末一起去？"), std::nullopt, done); });
        await([&](bool* done) { refresh(model, done); });
        // Stays empty if the friend's comment has not arrived, and then the answer below is sent
        // as a plain comment and not as a reply.
        std::optional<QString> friendsComment;
        for (const MomentItem& item : model->moments().momentItems())
            if (item.id == ownPost && !item.comments.isEmpty())
                friendsComment = item.comments.first().id;
        await([&](bool* done) { comment(model, ownPost, QStringLiteral("好呀，周六见"), friendsComment, done); });
        await([&](bool* done) { comment(model, ownPost, QStringLiteral("记得带相机"), std::nullopt, done); });
        await([&](bool* done) { like(model, ownPost, done); });
        await([&](bool* done) { refresh(model, done); });
    }
    if (MomentCell* cell = feed->list()->cell(ownPost)) {
        scrollTo(feed, 0);
        // The row's position is read after the move to the top and its pause, since arguments are
        // evaluated when this second call is made.
        scrollTo(feed, std::max(feed->list()->rowRect(ownPost).top() + feed->list()->y() - 60, 0));
        shoot(QStringLiteral("moments-10-comments"), window);

        // A copy of the list, so the iterators found below stay valid even if the cell gets a new
        // item while its comments are being selected.
        const QList<MomentCommentItem> comments = cell->item().comments;
        const auto friends = std::find_if(comments.begin(), comments.end(), [](const MomentCommentItem& c) { return !c.authorIsMe; });
        if (friends != comments.end()) {
            // Selecting another person's comment leads to the reply bar, while selecting an own
            // comment, further down, leads to the manage popover. Both are checked for null before
            // use, so a picture is left out if its widget did not open.
            cell->controller()->selectComment(*friends);
            if (MomentCommentBar* bar = feed->list()->commentBar())
                bar->editor()->insertPlainText(QStringLiteral("好的，"));
            shoot(QStringLiteral("moments-11-reply-bar"), window);
            feed->closeInteraction();
        }
        const auto own = std::find_if(comments.begin(), comments.end(), [](const MomentCommentItem& c) { return c.authorIsMe; });
        if (own != comments.end()) {
            cell->controller()->selectComment(*own);
            if (MomentCommentManagePopover* popover = cell->controller()->managePopover()) {
                shoot(QStringLiteral("moments-13-comment-manage"), popover);
                popover->close();
            }
        }

        // The interactions on the user's posts, behind the bell of the top bar.
        feed->showActivity();
        if (MomentActivityPopover* popover = feed->activityPopover()) {
            // Gives the popover a moment to fill before its picture is taken.
            tourWaitUntil([] { return false; }, 300);
            shoot(QStringLiteral("moments-14-activity"), popover);
            popover->close();
        }
    }
    {
        // A send that failed, while the next one runs.
        QSettings settings;
        // The settings, the store and the bar are declared in the order in which they depend on
        // each other, so they are destroyed in reverse and nothing outlives what it points to.
        EmojiListStore emojiLists(&settings);
        MomentCommentBar bar(emojiLists);
        bar.setReplyToName(QStringLiteral("小李"));
        bar.setText(QStringLiteral("周六见"));
        bar.setErrorMessage(QStringLiteral("评论发送失败，请重试"));
        bar.setSending(true);
        // The height is worked out from the same width and the same error text that the bar gets;
        // a change to one of them here has to be made in both places.
        bar.resize(420, MomentCommentBar::heightFor(420, QStringLiteral("评论发送失败，请重试")));
        bar.show();
        shoot(QStringLiteral("moments-12-bar-error-sending"), &bar);
    }

    // A post whose signature did not verify stays visible, marked red.
    if (friendModel && friendModel->identity()) {
        // Saved directly to the store and not published, since the verification result has to be
        // set by hand to false.
        MomentPostRecord forged;
        forged.postID = PostID::random();
        forged.authorUserID = friendModel->identity()->userID;
        forged.createdAt = QDateTime::currentMSecsSinceEpoch();
        forged.text = QStringLiteral("这条动态的签名无法验证。");
        forged.payload = QByteArray("{}");
        forged.sigVerified = false;
        // The feed shows the model's items, not the store, so each record saved or removed below
        // needs a reload before the change can appear on screen.
        const auto reload = [&] {
            await([&](bool* done) {
                // The inner lambda captures nothing and takes the model and the flag as
                // parameters. Captures live in the lambda object, which is gone at the end of this
                // statement, while parameters are copied into the coroutine's frame and survive
                // its suspensions.
                [](AppModel* m, bool* finished) -> QCoro::Task<void> {
                    co_await m->moments().reloadMomentItems(0, true);
                    *finished = true;
                }(model, done);
            });
        };
        model->store().saveMomentPost(forged);
        reload();
        scrollTo(feed, 0);
        scrollTo(feed, feed->list()->rowRect(forged.postID.hex()).top() + feed->list()->y() - 60);
        shoot(QStringLiteral("moments-06-unverified"), window);
        // This changes the store alone. The reload made for the next record also takes this row
        // out of the feed.
        model->store().removeMomentPost(forged.postID);

        // A text of 400,000 characters is cut to the shown length, ending in an ellipsis.
        MomentPostRecord huge = forged;
        // The copy keeps the author, payload and time of the record before it, so it needs an id
        // of its own to be a separate post, and its signature flag set back to true to lose the
        // red mark.
        huge.postID = PostID::random();
        huge.sigVerified = true;
        huge.text = QString(400'000, QChar(0x6587));
        model->store().saveMomentPost(huge);
        reload();
        scrollTo(feed, 0);
        const QRect row = feed->list()->rowRect(huge.postID.hex());
        // Aims at the end of the row and puts it 420 below the top of the view. With a row top of
        // 300, a list y of 200 and a height of 1000 the row ends at 1500, so the offset is 1080.
        scrollTo(feed, row.top() + feed->list()->y() + row.height() - 420);
        shoot(QStringLiteral("moments-17-huge-text-end"), window);
        model->store().removeMomentPost(huge.postID);

        // Words of a sentence stay whole; one word of 400,000 letters wraps anywhere.
        MomentPostRecord sentence = huge;
        sentence.postID = PostID::random();
        // One millisecond later than the post with the long word, which keeps the time copied from
        // huge, so the order of the two does not rest on a tie.
        sentence.createdAt = huge.createdAt + 1;
        sentence.text = QStringLiteral("Every word of this English sentence stays whole at the end of its line, "
                                       "however narrow the column becomes.");
        MomentPostRecord word = huge;
        word.postID = PostID::random();
        word.text = QString(400'000, u'w');
        model->store().saveMomentPost(sentence);
        model->store().saveMomentPost(word);
        reload();
        scrollTo(feed, 0);
        scrollTo(feed, feed->list()->rowRect(sentence.postID.hex()).top() + feed->list()->y() - 60);
        shoot(QStringLiteral("moments-18-words-and-one-long-word"), window);
        // A feed made in the dark, and the page on screen switched to it.
        switchAppearance(Appearance::dark);
        shoot(QStringLiteral("moments-20-words-and-one-long-word-switched-dark"), window);
        {
            // Declared before the view that holds a pointer to it, so that it outlives the view.
            LocalImageThumbnailLoader thumbnails;
            MomentsView dark(model, &thumbnails, nullptr);
            dark.resize(720, 720);
            // This view stands outside the window, so it gets the model's current items by hand;
            // the pause after show comes before its row positions are read.
            dark.setItems(model->moments().momentItems());
            dark.show();
            tourWaitUntil([] { return false; }, 150);
            scrollTo(&dark, dark.list()->rowRect(sentence.postID.hex()).top() + dark.list()->y() - 60);
            shoot(QStringLiteral("moments-19-words-and-one-long-word-dark"), &dark);
        }
        // Restores the light look, which the pictures after this block depend on.
        switchAppearance(Appearance::light);
        model->store().removeMomentPost(sentence.postID);
        model->store().removeMomentPost(word.postID);

        // A friend's post of 1,000 comments of 10,000 characters, opened in the middle of them.
        MomentPostRecord busy = huge;
        busy.postID = PostID::random();
        busy.text = QStringLiteral("评论很多的一条动态");
        model->store().saveMomentPost(busy);
        // The phrase has 26 characters, so 400 repeats give 10,400 and the cut leaves exactly
        // 10,000. A shorter phrase needs more repeats to reach that length.
        const QString long1 = QStringLiteral("一条很长的评论，with words in it. ").repeated(400).left(10'000);
        for (int i = 0; i < 1000; ++i) {
            MomentCommentRecord comment;
            comment.commentID = CommentID::random();
            comment.postID = busy.postID;
            comment.commenterUserID = friendModel->identity()->userID;
            // Each comment is one millisecond later than the one before, which gives the thousand
            // comments a definite order that matches the numbers in their text.
            comment.createdAt = busy.createdAt + i;
            comment.text = QStringLiteral("第 %1 条：").arg(i + 1) + long1;
            comment.sigVerified = true;
            comment.attested = true;
            model->store().saveMomentComment(comment);
        }
        reload();
        // Takes the page and the photographed widget separately, because the feed is shown inside
        // the whole window while the dark page is photographed by itself.
        const auto shootBusy = [&](MomentsView* page, const QString& name, QWidget* shown) {
            scrollTo(page, 0);
            const QRect busyRow = page->list()->rowRect(busy.postID.hex());
            const int middle = busyRow.top() + busyRow.height() / 2;
            scrollTo(page, middle + page->list()->y());
            // The start of the next comment, a little below the top.
            const MomentCellLayout box = page->list()->cell(busy.postID.hex())->layout(busyRow.width());
            for (const MomentCellLayout::CommentRow& comment : box.commentRows) {
                // Comment positions are relative to the row. With a row top of 200 and a height of
                // 9000 the middle is 4700: a comment at 4450 lies at 4650 and is passed over, the
                // next at 4560 lies at 4760 and is taken. With a list y of 100 the page then
                // scrolls to 4620. If no comment starts past the middle, the page stays there.
                if (busyRow.top() + comment.rect.top() >= middle) {
                    scrollTo(page, busyRow.top() + comment.rect.top() + page->list()->y() - 240);
                    break;
                }
            }
            shoot(name, shown);
        };
        shootBusy(feed, QStringLiteral("moments-21-many-long-comments"), window);
        switchAppearance(Appearance::dark);
        {
            LocalImageThumbnailLoader thumbnails;
            MomentsView dark(model, &thumbnails, nullptr);
            dark.resize(720, 720);
            dark.setItems(model->moments().momentItems());
            dark.show();
            tourWaitUntil([] { return false; }, 150);
            shootBusy(&dark, QStringLiteral("moments-22-many-long-comments-dark"), &dark);
        }
        switchAppearance(Appearance::light);
        model->store().removeMomentPost(busy.postID);
        // Reloads once more so that the enormous row is out of the feed before the compact
        // pictures.
        reload();
    }

    window->resize(700, 720);
    scrollTo(feed, 0);
    shoot(QStringLiteral("moments-07-compact-feed"), window);
    // The button's visibility tells whether the narrow window really switched to the compact
    // layout. If so, the tour steps back to the entry list and returns to the feed through its
    // row, waiting for the refresh to end.
    if (feed->backButton()->isVisible()) {
        feed->backButton()->click();
        shoot(QStringLiteral("moments-08-compact-entry"), window);
        discover->momentsRow()->click();
        tourWaitUntil([&] { return !discover->refreshingToLatest(); }, 10000);
    }
    // Everything after this, the detail page and the video tile included, is taken with the window
    // back at its default size.
    window->resize(MainWindow::defaultWidth, MainWindow::defaultHeight);

    if (!picturePost.isEmpty()) {
        discover->openDetail(picturePost);
        if (MomentDetailView* detail = discover->detail()) {
            // The detail page may still be loading when it opens, so the picture waits for its
            // post state or for the limit.
            tourWaitUntil([&] { return detail->shownState() == QStringLiteral("post"); }, 5000);
            shoot(QStringLiteral("moments-09-detail"), detail->window());
            detail->window()->close();
        }
    }

    // A friend's landscape video: a square tile with its poster, the play glyph and its length.
    if (friendModel) {
        const QUrl clip = tourClip(folder, QStringLiteral("clip.webm"), 640, 360);
        await([&](bool* done) { publish(friendModel, QStringLiteral("海边的日落"), {}, std::nullopt, done, clip); });
        await([&](bool* done) { refresh(model, done); });
        // Both the poster and the local video file must be there, because either can arrive
        // without the other and the tile would then be incomplete.
        tourWaitUntil([&] {
            for (const MomentItem& item : model->moments().momentItems())
                if (item.video && item.video->posterURL && item.video->localURL)
                    return true;
            return false;
        }, 20000);
        scrollTo(feed, 0);
        tourWaitUntil([] { return false; }, 500);
        shoot(QStringLiteral("moments-16-video"), window);
    }
    // Leaves the window on the chats section, whichever of the optional steps above were run.
    root->rail()->select(RootSection::chats);
}

} // namespace tessarin
