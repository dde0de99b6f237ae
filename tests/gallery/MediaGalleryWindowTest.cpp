/*
 * Drives the media gallery window in two ways: through a hook that reacts to the model's gallery
 * selection, and through a window object that is shown directly. The fixture supplies the model
 * and a list of three images, and each test then reads the outcome from the controller, its view
 * or its context: title, index, geometry, revision. Keys and actions go to the view or its
 * toolbar. Loading takes time, so tests that depend on a loaded item wait for the view's state
 * before they act on it.
 */
#include "tests/gallery/GalleryFixture.h"

#include "Tessarin/Media/MacMediaGalleryContext.h"
#include "Tessarin/Media/MacMediaGalleryToolbar.h"
#include "Tessarin/Media/MacMediaGalleryView.h"
#include "Tessarin/Media/MediaGalleryWindowController.h"
#include "Tessarin/Media/MediaGalleryWindowHook.h"
#include "Tessarin/Media/MediaViewerState.h"

#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace tessarin::test {
namespace {

class MediaGalleryWindowTest : public GalleryFixture {
protected:
    // The order of the names matters: tests pick items by index and expect the title to follow it,
    // so b.png is items[1] and shows as "2 / 3".
    void SetUp() override
    {
        GalleryFixture::SetUp();
        for (const char* name : {"a.png", "b.png", "c.png"})
            items.append(attachment(QString::fromLatin1(name)));
    }

    // Goes through the model and never touches a window, so a window opens from it just when the
    // test keeps a MediaGalleryWindowHook alive.
    void publish(const QString& selectedID)
    {
        model->setAttachmentMediaGallery(MediaGallerySelection::make(items, selectedID));
    }

    QList<MediaGalleryItem> items;
};

TEST_F(MediaGalleryWindowTest, OpensOnceAndTakesEveryNewSelectionIntoTheSameWindow)
{
    MediaGalleryWindowHook hook(model.get(), {});
    publish(items[1].id);
    MediaGalleryWindowController* controller = hook.window().current();
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(controller->windowTitle(), QStringLiteral("2 / 3"));
    // The default size, as far as the screen has room for it.
    EXPECT_EQ(controller->size(),
              MediaGalleryWindowController::defaultSize.boundedTo(controller->screen()->availableGeometry().size()));
    EXPECT_EQ(controller->view()->currentIndex(), 1);
    // The shell takes the selection, so the same gallery opened again shows again.
    EXPECT_FALSE(model->attachmentMediaGallery());

    const QRect frame = controller->geometry();
    // Attached after the first publish, so the count covers the two later ones and not the opening
    // of the window.
    QSignalSpy revisions(controller->context(), &MacMediaGalleryContext::revisionChanged);
    publish(items[2].id);
    EXPECT_EQ(hook.window().current(), controller);
    EXPECT_EQ(controller->context()->revision(), 1);
    EXPECT_EQ(controller->windowTitle(), QStringLiteral("3 / 3"));
    EXPECT_EQ(controller->view()->currentIndex(), 2);
    // Nothing else new: the view still loads again.
    publish(items[2].id);
    // Both later publishes count, although the second names the item already shown: a repeated
    // selection is still a new revision.
    EXPECT_EQ(revisions.count(), 2);
    EXPECT_EQ(controller->geometry(), frame);
}

TEST_F(MediaGalleryWindowTest, AClosedWindowsFrameIsWhereTheNextOneOpens)
{
    MediaGalleryWindow window;
    window.show(items, QStringLiteral("no such item"), model.get());
    // A QPointer turns null when its object is destroyed, which lets the test see the end of the
    // first controller without owning it.
    QPointer<MediaGalleryWindowController> first = window.current();
    ASSERT_TRUE(first);
    // An unknown id opens the first item.
    EXPECT_EQ(first->windowTitle(), QStringLiteral("1 / 3"));
    EXPECT_EQ(first->view()->currentIndex(), 0);
    const QRect moved(QPoint(40, 50), QSize(700, 500));
    first->setGeometry(moved);
    first->close();
    // current() has to be empty as soon as close() returns, while the controller object may live a
    // little longer. That is why its destruction is awaited separately below.
    EXPECT_FALSE(window.current());
    EXPECT_EQ(window.lastFrame(), moved);
    ASSERT_TRUE(waitUntil([&] { return !first; }));

    window.show(items, items[0].id, model.get());
    ASSERT_TRUE(window.current());
    EXPECT_EQ(window.current()->geometry(), moved);
    // A revision of 0 shows that this is a new controller: one reused for a second selection would
    // have counted up, as in the hook test.
    EXPECT_EQ(window.current()->context()->revision(), 0);
}

TEST_F(MediaGalleryWindowTest, EscAndCtrlWCloseAndCtrlZoomKeysGoToTheView)
{
    MediaGalleryWindow window;
    window.show(items, items[0].id, model.get());
    MediaGalleryWindowController* controller = window.current();
    ASSERT_TRUE(controller);
    MacMediaGalleryView* view = controller->view();
    // Zoom keys act on the image pane, so the test first waits until that pane is chosen and its
    // viewer has stopped loading.
    ASSERT_TRUE(waitUntil([&] { return view->pane() == MacMediaGalleryView::Pane::image; }));
    ASSERT_TRUE(waitUntil([&] { return !view->viewer().loading(); }));

    // The rows share one viewer and run in order, so each zoom is the state left by all rows so
    // far: the first key gives 1.25, the second must not change it, the third returns to 1.0, and
    // the last two must leave it there. Reordering the rows changes the expected values.
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double zoom;
    } keys[] = {
        {"Ctrl+= zooms in", Qt::Key_Equal, Qt::ControlModifier, 1.25},
        {"Ctrl+Shift+= is left to the window", Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier, 1.25},
        {"Ctrl+- zooms out", Qt::Key_Minus, Qt::ControlModifier, 1.0},
        {"Ctrl+Alt+- is left to the window", Qt::Key_Minus, Qt::ControlModifier | Qt::AltModifier, 1.0},
        {"- alone is no shortcut", Qt::Key_Minus, Qt::NoModifier, 1.0},
    };
    for (const auto& k : keys) {
        // The key goes to the toolbar, not the view, so the shortcut has to work while a child of
        // the window receives the keys.
        QTest::keyClick(view->toolbar(), k.key, k.modifiers);
        EXPECT_DOUBLE_EQ(view->viewer().zoom(), k.zoom) << k.what;
    }
    // A false result means the key was not taken as a shortcut.
    EXPECT_FALSE(controller->handleShortcut(QStringLiteral("k")));
    ASSERT_TRUE(waitUntil([&] { return view->isCurrentLoaded(); }));
    QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(view->viewer().actualPixels());

    // An extra Shift makes it a different shortcut, so the window has to stay open until plain
    // Ctrl+W arrives.
    QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(window.current());
    QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.current());

    window.show(items, items[0].id, model.get());
    ASSERT_TRUE(window.current());
    QTest::keyClick(window.current()->view(), Qt::Key_Escape);
    EXPECT_FALSE(window.current());
}

// 转发 hands the item's message to whoever made the gallery; a gallery without a receiver
// keeps 转发 off.
TEST_F(MediaGalleryWindowTest, ForwardGoesToWhoeverMadeTheGallery)
{
    // Stays empty until the receiver runs, so has_value() tells that the message arrived, and the
    // value tells which one.
    std::optional<MessageID> forwarded;
    MediaGalleryWindowHook hook(model.get(), [&forwarded](const MessageRecord& message) { forwarded = message.msgID; });
    publish(items[1].id);
    MediaGalleryWindowController* controller = hook.window().current();
    ASSERT_TRUE(controller);
    MacMediaGalleryView* view = controller->view();
    ASSERT_TRUE(waitUntil([&] { return view->isCurrentLoaded(); }));
    EXPECT_TRUE(view->toolbar()->inputs().canForward);
    view->perform(MacMediaGalleryAction::forward);
    ASSERT_TRUE(waitUntil([&] { return forwarded.has_value(); }));
    EXPECT_EQ(forwarded, items[1].msgID);

    MediaGalleryWindow without;
    without.show(items, items[0].id, model.get());
    ASSERT_TRUE(without.current());
    EXPECT_FALSE(without.current()->view()->toolbar()->inputs().canForward);
}

TEST_F(MediaGalleryWindowTest, PinningFloatsTheWindowAboveOthers)
{
    MediaGalleryWindow window;
    window.show(items, items[0].id, model.get());
    MediaGalleryWindowController* controller = window.current();
    ASSERT_TRUE(controller);
    // The same action switches both ways: the first call pins the window, the second one releases
    // it.
    controller->view()->perform(MacMediaGalleryAction::pin);
    EXPECT_TRUE(controller->isFloating());
    // Changing the window flags of a Qt widget hides it until it is shown again, so visibility is
    // checked along with the floating state.
    EXPECT_TRUE(controller->isVisible());
    controller->view()->perform(MacMediaGalleryAction::pin);
    EXPECT_FALSE(controller->isFloating());
}

} // namespace
} // namespace tessarin::test
