#include "Tessarin/Account/OwnProfileMomentsView.h"
#include "Tessarin/Account/ProfileView.h"
#include "Tessarin/App/AppPreferences.h"
#include "Tessarin/Chat/Bubbles/MessageBubbleInputs.h"
#include "Tessarin/Moments/MomentLinkPreview.h"
#include "Tessarin/Moments/MomentsFeedList.h"
#include "tests/model/MomentsFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QSettings>

namespace tessarin::test {
namespace {

class MomentPostLinkTest : public MomentsFixture {};

// The own card that a chat bubble's avatar opens gives its sheet the application's link action:
// with links kept in the app, a post's link opens the in-app page of that post, whose favorite
// button saves the post.
TEST_F(MomentPostLinkTest, TheCardFromAChatBubbleOpensAPostsLinkInASheetThatSavesThePost)
{
    const QString address = QStringLiteral("http://127.0.0.1:9/page");
    const MomentPostRecord shown = post(me(), 1'000, QStringLiteral("hi"), linkPayload(address));
    QSettings settings(folder.filePath(QStringLiteral("preferences.ini")), QSettings::IniFormat);
    AppPreferences preferences(&settings, std::nullopt);
    preferences.update([](AppPreferenceValues& values) { values.useDefaultBrowser = false; });
    MessageBubbleEnvironment environment;
    environment.model = model.get();
    environment.preferences = &preferences;
    QWidget window;
    auto* avatar = new QWidget(&window);
    window.show();
    MessageRecord outgoing;
    outgoing.outgoing = true;
    outgoing.senderUserID = me();
    environment.completed().services.showProfile(avatar, outgoing, std::nullopt);
    auto* card = window.findChild<ProfileView*>();
    ASSERT_TRUE(card);
    card->openMoments();
    OwnProfileMomentsView* sheet = card->ownMomentsSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->list()->cell(shown.postID.hex()) != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !moments().momentsLoading(); }));
    MomentCell* cell = sheet->list()->cell(shown.postID.hex());
    const MomentCellLayout box = cell->layout(600);
    ASSERT_TRUE(box.link);
    EXPECT_EQ(cell->toolTip(MomentCell::Target::link), QStringLiteral("在应用内打开链接"));
    cell->click(box.link->center(), 600);
    MomentLinkPreview* preview = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<MomentLinkPreview*>(top); found && found->isVisible())
            preview = found;
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->url(), QUrl(address));
    EXPECT_EQ(preview->size(), QSize(800, 620));
    ASSERT_TRUE(preview->favoriteButton());
    preview->favoriteButton()->click();
    ASSERT_TRUE(waitUntil([&] { return preview->favoriteButton()->text() == QStringLiteral("已收藏"); }));
    const std::vector<FavoriteRecord> saved = model->store().fetchFavorites(std::nullopt, 10);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front().kind, FavoriteKind::moment);
    preview->close();
    EXPECT_TRUE(model->externalPageURL().isEmpty());
}

} // namespace
} // namespace tessarin::test
