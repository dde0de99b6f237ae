/*
 * Follows a post's link to its in-app page from the places where a post is shown: the own card
 * opened from a chat bubble, the discover feed and the post's detail sheet, besides one direct
 * call to the opener. The tests store a post with a link first, wait until a list has its cell,
 * then click the centre of the link's rectangle. They check which window the page lies over, that
 * its button saves the post, and that signing out removes it. The preference for the default
 * browser is switched off where a click is tested, since the page would not open in the app
 * otherwise.
 */
#include "Tessarin/Account/ProfileView.h"
#include "Tessarin/App/AppFeatureSections.h"
#include "Tessarin/Chat/Bubbles/MessageBubbleInputs.h"
#include "Tessarin/Design/CachedSectionView.h"
#include "Tessarin/Moments/DiscoverView.h"
#include "Tessarin/Moments/MomentDetailView.h"
#include "Tessarin/Moments/MomentLinkOpener.h"
#include "Tessarin/Moments/MomentLinkPreview.h"
#include "Tessarin/Moments/MomentsFeedList.h"
#include "Tessarin/Moments/MomentsView.h"
#include "Tessarin/Moments/OwnProfileMomentsView.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Shell/RootView.h"
#include "tests/model/MomentsFixture.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSettings>

namespace tessarin::test {
namespace {

// Adds to the moments fixture a way to find the page that a click has opened.
class MomentPostLinkTest : public MomentsFixture {
protected:
    // A click on a cell returns no window, so the page is looked for among the application's
    // top-level widgets, where a parented window is listed too. Hidden ones are passed over
    // because a closed window can exist until it is deleted. With two visible, either could be
    // returned, so a test closes one before opening the next.
    static MomentLinkPreview* shownPreview()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<MomentLinkPreview*>(top); found && found->isVisible())
                return found;
        return nullptr;
    }
};

// The own card that a chat bubble's avatar opens gives its sheet the application's link action:
// with links kept in the app, a post's link opens the in-app page of that post, whose favorite
// button saves the post.
TEST_F(MomentPostLinkTest, TheCardFromAChatBubbleOpensAPostsLinkInASheetThatSavesThePost)
{
    const QString address = QStringLiteral("http://127.0.0.1:9/page");
    const MomentPostRecord shown = post(me(), 1'000, QStringLiteral("hi"), linkPayload(address));
    // The settings live in a file in the fixture's folder, so the user's own preferences are
    // neither read nor changed.
    QSettings settings(folder.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
    AppPreferences preferences(&settings, std::nullopt);
    preferences.update([](AppPreferenceValues& values) { values.useDefaultBrowser = false; });
    MessageBubbleEnvironment environment;
    environment.model = model.get();
    environment.preferences = &preferences;
    QWidget window;
    auto* avatar = new QWidget(&window);
    window.show();
    // An outgoing message from the signed-in user makes the avatar open the own card, the one that
    // leads to the own moments sheet.
    MessageRecord outgoing;
    outgoing.outgoing = true;
    outgoing.senderUserID = me();
    // Only the model and the preferences were set above; completed() supplies the profile service,
    // and with it the link action under test.
    environment.completed().services.showProfile(avatar, outgoing, std::nullopt);
    auto* card = window.findChild<ProfileView*>();
    ASSERT_TRUE(card);
    card->openMoments();
    OwnProfileMomentsView* sheet = card->ownMomentsSheet();
    ASSERT_TRUE(sheet);
    // The cell appears once the post is listed, but a load may still be running. Waiting for its
    // end as well means that the cell pointer and its layout are taken from a settled list.
    ASSERT_TRUE(waitUntil([&] { return sheet->list()->cell(shown.postID.hex()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !moments().momentsLoading(); }));
    MomentCell* cell = sheet->list()->cell(shown.postID.hex());
    // The link's rectangle is laid out for a width of 600, and the click must be given the same
    // width for its point to fall on the link.
    const MomentCellLayout box = cell->layout(600);
    ASSERT_TRUE(box.link);
    EXPECT_EQ(cell->toolTip(MomentCell::Target::link), QStringLiteral("在应用内打开链接"));
    cell->click(box.link->center(), 600);
    MomentLinkPreview* preview = shownPreview();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->url(), QUrl(address));
    EXPECT_EQ(preview->size(), QSize(800, 620));
    ASSERT_TRUE(preview->favoriteButton());
    preview->favoriteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return preview->favoriteButton()->text() == QStringLiteral("已收藏"); }));
    // Reads the store itself: the button's text alone would not show that exactly one favorite, of
    // the moment kind, was written.
    const std::vector<FavoriteRecord> saved = model->store().fetchFavorites(std::nullopt, 10);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front().kind, FavoriteKind::moment);
    preview->close();
    EXPECT_TRUE(model->externalPageURL().isEmpty());
}

// A post's link sheet lies window-modal over the main window: signing out closes it, so the
// sign-in page is not left under it.
TEST_F(MomentPostLinkTest, SigningOutClosesAPostsLinkSheet)
{
    const MomentPostRecord shown =
        post(me(), 1'000, QStringLiteral("hi"), linkPayload(QStringLiteral("http://127.0.0.1:9/page")));
    QWidget window;
    window.show();
    // The QPointer turns null when the widget is destroyed, so the last wait of this test asks for
    // the sheet's deletion, not just for its being hidden.
    QPointer<MomentLinkPreview> sheet =
        presentMomentPostLink(model.get(), QUrl(QStringLiteral("http://127.0.0.1:9/page")), shown.postID.hex(), &window);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->parentWidget(), &window);
    // The logout task is run to its end first; the sheet may go only when later events are
    // handled, hence the wait below.
    runTask(model->performLogout({}));
    ASSERT_FALSE(model->identity());
    EXPECT_TRUE(waitUntil([&] { return !sheet; }));
}

// The discover section's links open their post's page over the window they were clicked in:
// the feed's over the main window, the detail sheet's over that sheet, which otherwise could
// come in front of the page.
TEST_F(MomentPostLinkTest, ADiscoverLinkOpensOverTheWindowItWasClickedIn)
{
    const MomentPostRecord shown =
        post(me(), 1'000, QStringLiteral("hi"), linkPayload(QStringLiteral("http://127.0.0.1:9/page")));
    QSettings settings(folder.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
    AppPreferences preferences(&settings, std::nullopt);
    preferences.update([](AppPreferenceValues& values) { values.useDefaultBrowser = false; });
    RootView root(model.get(), &preferences, appFeatureSections({.model = model.get(), .preferences = &preferences}),
                  nullptr, nullptr, nullptr);
    root.resize(1000, 720);
    root.show();
    registerReady();
    root.setSection(RootSection::discover);
    auto* discover = qobject_cast<DiscoverView*>(root.sections()->host(QStringLiteral("discover")));
    ASSERT_TRUE(discover);
    ASSERT_TRUE(waitUntil([&] { return discover->feed()->list()->cell(shown.postID.hex()) != nullptr; }));
    // The detail sheet is opened before the loop and stays open through both rounds, so the feed's
    // link is clicked while another window of the section exists and the choice of parent matters.
    discover->openDetail(shown.postID.hex());
    MomentDetailView* detail = discover->detail();
    ASSERT_TRUE(detail);
    ASSERT_TRUE(waitUntil([&] { return detail->shownState() == QStringLiteral("post"); }));

    // Both lists show the same post, so one post ID finds the cell in either; only the expected
    // parent window differs.
    const struct {
        const char* place;
        MomentsFeedList* list;
        QWidget* window;
    } places[] = {
        {"feed", discover->feed()->list(), root.window()},
        {"detail sheet", detail->list(), detail->window()},
    };
    for (const auto& [place, list, window] : places) {
        SCOPED_TRACE(place);
        // The click should come from the window that is active, as it would for a user, so
        // activation is awaited first.
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));
        MomentCell* cell = list->cell(shown.postID.hex());
        ASSERT_TRUE(cell);
        const MomentCellLayout box = cell->layout(600);
        ASSERT_TRUE(box.link);
        cell->click(box.link->center(), 600);
        MomentLinkPreview* preview = shownPreview();
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->parentWidget(), window);
        preview->close();
        // Without this wait the second round could find the page of the first and check the wrong
        // parent.
        ASSERT_TRUE(waitUntil([&] { return shownPreview() == nullptr; }));
    }
    detail->window()->close();
    // Waits for a running load to end before the root view, the preferences and the settings go
    // out of scope.
    EXPECT_TRUE(waitUntil([&] { return !moments().momentsLoading(); }));
}

} // namespace
} // namespace tessarin::test
