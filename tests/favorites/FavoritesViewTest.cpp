/*
 * Drives a favorites page through its own widgets and checks what it shows and what reaches the
 * model and store behind it. Each page test fills the store, builds a page with makeView, acts on
 * buttons, menus, scroll bars, the model or the store, then reads labels, rows and sheets back.
 * Moment copies, decoded pictures and some store changes arrive later than the call that causes
 * them, so those tests wait with waitUntil before comparing. The page shares one SectionState with
 * the test, and a change to it is followed by refresh().
 */
#include "tests/favorites/FavoritesFixture.h"

#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/SearchField.h"
#include "Tessarin/Design/SectionState.h"
#include "Tessarin/Favorites/FavoriteCardDelegate.h"
#include "Tessarin/Favorites/FavoriteDetailView.h"
#include "Tessarin/Favorites/FavoriteKindEntry.h"
#include "Tessarin/Favorites/FavoriteNoteEditor.h"
#include "Tessarin/Favorites/FavoriteResultsModel.h"
#include "Tessarin/Favorites/FavoriteResultsView.h"
#include "Tessarin/Favorites/FavoriteThumbnail.h"
#include "Tessarin/Favorites/FavoritesView.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Preferences/AppInterfaceLanguage.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/ThreadPoolHold.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace tessarin::test {
namespace {

using MediaKind = MomentFavoriteSnapshot::Media::Kind;

// Compares display titles, not stored ones, so a record saved without a title still has text: the
// untitled picture in the first test reads 图片与视频.
QStringList titles(const std::vector<FavoriteRecord>& favorites)
{
    QStringList out;
    for (const FavoriteRecord& favorite : favorites)
        out.append(favoriteDisplayTitle(favorite));
    return out;
}

// Owns what a page borrows by pointer. The page is a local of each test, so it is gone before
// these members and the callbacks into them end.
class FavoritesViewTest : public FavoritesFixture {
protected:
    LocalImageThumbnailLoader thumbnails; // first: it ends after the screens that wait for it
    // The page comes back sized but not shown, since several tests change its size or the shared
    // state first. Its callbacks capture this fixture, so it must not outlive the test.
    std::unique_ptr<FavoritesView> makeView()
    {
        auto view = std::make_unique<FavoritesView>(
            model.get(), &state, &thumbnails, nullptr, [this](const FavoriteRecord& f) { opened.append(f.favID); },
            [this](const SyncItemID& id) {
                // Recorded before the model is called, so the list holds exactly what the page
                // asked to delete, whatever the model then does.
                deleted.append(id);
                model->deleteFavorite(id);
            });
        view->resize(900, 600);
        return view;
    }

    // The page keeps a pointer to this. A test that changes it afterwards has to call refresh()
    // for the page to follow.
    SectionState state;
    QList<SyncItemID> opened, deleted;
};

TEST_F(FavoritesViewTest, ListsEachKindWithCountsAndEmptyStates)
{
    auto view = makeView();
    view->show();
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->emptyLabel()->text(), QStringLiteral("暂无收藏"));
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("0 项收藏"));

    // The last argument is the time the list sorts by, newest first: 5000, 4000, 3000, 1000 puts
    // link, picture, note, file in that order, unlike the order they are stored in.
    const FavoriteRecord note = favorite(FavoriteKind::text, QStringLiteral("购物清单"), QStringLiteral("牛奶\n面包"), 3000);
    const FavoriteRecord link = favorite(FavoriteKind::link, QStringLiteral("文档"), QStringLiteral("https://example.org"), 5000);
    const FavoriteRecord picture = favorite(FavoriteKind::image, std::nullopt, std::nullopt, 4000);
    const FavoriteRecord file = favorite(FavoriteKind::file, QStringLiteral("报告.pdf"), std::nullopt, 1000);
    store({note, link, picture, file});
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("4 项收藏"));
    EXPECT_FALSE(view->showsEmptyState());
    EXPECT_EQ(titles(view->results()->favorites()), (QStringList{"文档", "图片与视频", "购物清单", "报告.pdf"}));
    EXPECT_EQ(view->titleLabel()->text(), QStringLiteral("全部收藏"));

    // One number serves both as the button's position and as the index into favoriteKindEntries(),
    // so the two must keep the same order.
    struct Case {
        int entry;
        QStringList shown;
        bool grid;
    };
    // Entries 3 and 6 match no stored record and so check the empty state of a chosen kind. Entry
    // 0 comes last, so the search below starts from all four favorites.
    const std::vector<Case> cases{
        {1, {"文档"}, false}, {2, {"图片与视频"}, true}, {3, {}, false},
        {4, {"购物清单"}, false}, {5, {"报告.pdf"}, false}, {6, {}, false}, {0, {"文档", "图片与视频", "购物清单", "报告.pdf"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        view->kindButton(c.entry)->click();
        EXPECT_TRUE(view->kindButton(c.entry)->isChecked());
        EXPECT_EQ(view->titleLabel()->text(), favoriteKindTitle(favoriteKindEntries()[c.entry].kind));
        EXPECT_EQ(titles(view->results()->favorites()), c.shown);
        EXPECT_EQ(view->resultsView()->isGrid(), c.grid);
        EXPECT_EQ(view->showsEmptyState(), c.shown.isEmpty());
    }

    // The search is the model's; typing narrows the list, the sidebar still counts everything.
    view->searchField()->lineEdit()->insert(QStringLiteral("面包"));
    EXPECT_EQ(model->favoriteQuery(), QStringLiteral("面包"));
    // The note matches through its body, 牛奶\n面包; its title does not contain the typed word.
    EXPECT_EQ(titles(view->results()->favorites()), QStringList{"购物清单"});
    EXPECT_EQ(view->compactSearchField()->lineEdit()->text(), QStringLiteral("面包"));
    EXPECT_FALSE(view->resultCountLabel()->isHidden());
    EXPECT_EQ(view->resultCountLabel()->text(), QStringLiteral("1 项结果"));
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("4 项收藏"));
    // Set on the model instead of typed, so the page has to follow a query it did not start. The
    // empty label differs from the one for an empty store.
    model->setFavoriteQuery(QStringLiteral("没有这个"));
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->emptyLabel()->text(), QStringLiteral("没有找到相关收藏"));
    // Spaces only: every favorite, but counted as a search.
    model->setFavoriteQuery(QStringLiteral("  "));
    EXPECT_EQ(view->results()->favorites().size(), 4u);
    EXPECT_EQ(view->resultCountLabel()->text(), QStringLiteral("4 项结果"));
    // Clearing leaves an empty query, which hides the result count, whereas the two spaces above
    // kept it in view.
    view->searchField()->clearButton()->click();
    EXPECT_EQ(model->favoriteQuery(), QString());
    EXPECT_TRUE(view->resultCountLabel()->isHidden());
}

// Compares a page that lived through a switch with one built after it, pixel by pixel. A colour or
// picture fixed at construction and not renewed on the switch would make the two differ.
TEST_F(FavoritesViewTest, APageSwitchedToAnAppearanceLooksLikeOneMadeInIt)
{
    const AppearanceRestore restore;
    // Picked by the icon it draws, since the page may hold other icon views. Null when none
    // matches, which the assertion in the loop reports before anything is grabbed.
    const auto emptyIcon = [](FavoritesView* view) -> QWidget* {
        for (AppIconView* icon : view->findChildren<AppIconView*>())
            if (icon->icon() == AppIcon::favorites)
                return icon;
        return nullptr;
    };
    const struct {
        const char* name;
        std::function<QWidget*(FavoritesView*)> part;
    } parts[] = {
        {"note button", [](FavoritesView* view) { return view->newNoteButton(); }},
        {"count", [](FavoritesView* view) { return view->countLabel(); }},
        {"empty icon", emptyIcon},
    };
    // Both directions run, so a part that happens to look right in one appearance is still checked
    // in the other.
    for (const auto& [from, to] : {std::pair{Appearance::light, Appearance::dark}, {Appearance::dark, Appearance::light}}) {
        switchAppearance(from);
        auto switched = makeView();
        switched->show();
        switchAppearance(to);
        auto made = makeView();
        made->show();
        for (const auto& [name, part] : parts) {
            QWidget* a = part(switched.get());
            QWidget* b = part(made.get());
            ASSERT_TRUE(a && b) << name;
            // Image equality covers size as well as pixels; both pages get the same size from
            // makeView, so only their look can differ.
            EXPECT_EQ(a->grab().toImage(), b->grab().toImage()) << name << " after a switch to " << int(to);
        }
    }
}

TEST_F(FavoritesViewTest, EnglishCountsAgreeWithTheirNumber)
{
    ASSERT_TRUE(InterfaceLanguage::apply(AppInterfaceLanguage::english));
    // Runs on every way out, a failed assertion included, because the other tests compare Chinese
    // text. Declared before the page, it runs after the page is destroyed.
    const auto chinese = qScopeGuard([] { InterfaceLanguage::apply(AppInterfaceLanguage::simplifiedChinese); });
    auto view = makeView();
    view->show();
    store({favorite(FavoriteKind::text, QStringLiteral("购物清单"), QStringLiteral("牛奶"), 3000)});
    model->setFavoriteQuery(QStringLiteral("牛奶"));
    EXPECT_EQ(view->resultCountLabel()->text(), QStringLiteral("1 result"));
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("1 favorite"));
    // Adds to the first note and leaves it in place. The new body 牛奶面包 also matches the query
    // still set, so both counts go from 1 to 2 without a new search.
    store({favorite(FavoriteKind::text, QStringLiteral("早餐"), QStringLiteral("牛奶面包"), 4000)});
    EXPECT_EQ(view->resultCountLabel()->text(), QStringLiteral("2 results"));
    EXPECT_EQ(view->countLabel()->text(), QStringLiteral("2 favorites"));
}

TEST_F(FavoritesViewTest, DeletingAsksFirstAndReachesTheModel)
{
    const FavoriteRecord note = favorite(FavoriteKind::text, QStringLiteral("便签"), QStringLiteral("正文"));
    const FavoriteRecord picture = favorite(FavoriteKind::image, QStringLiteral("照片"));
    store({note, picture});
    auto view = makeView();
    view->show();

    // The page is the menu's parent, yet the test deletes the menu itself. That is fine in Qt as
    // long as the menu goes first, because a deleted child leaves its parent's list.
    const auto menuTexts = [&](const FavoriteRecord& record) {
        std::unique_ptr<QMenu> menu(view->favoriteMenu(record, view.get()));
        QStringList texts;
        for (QAction* action : menu->actions())
            texts.append(action->text());
        return texts;
    };
    EXPECT_EQ(menuTexts(note), (QStringList{"打开", "复制", "删除"}));
    // The picture has no body and gets no copy action, so the position of delete varies; the test
    // takes it as the last action.
    EXPECT_EQ(menuTexts(picture), (QStringList{"打开", "删除"}));

    std::unique_ptr<QMenu> menu(view->favoriteMenu(note, view.get()));
    menu->actions().last()->trigger();
    ASSERT_TRUE(view->deleteConfirmation());
    // The record stays pending while the question is open. Either answer clears it, but only the
    // confirming button reaches the delete callback.
    EXPECT_EQ(view->pendingDelete(), note);
    EXPECT_EQ(view->deleteConfirmation()->text(), QStringLiteral("删除这条收藏？"));
    EXPECT_EQ(view->deleteConfirmation()->informativeText(), QStringLiteral("删除后无法恢复，聊天中的原消息会保留。"));
    clickButton(view->deleteConfirmation(), QStringLiteral("取消"));
    EXPECT_FALSE(view->pendingDelete());
    EXPECT_TRUE(deleted.isEmpty());

    // Enters below the menu, whose path to the same question was checked above.
    view->requestDelete(note);
    clickButton(view->deleteConfirmation(), QStringLiteral("删除收藏"));
    EXPECT_FALSE(view->pendingDelete());
    EXPECT_EQ(deleted, QList<SyncItemID>{note.favID});
    // The callback has already run at the click, but the model drops the record later, so the
    // model's list is awaited before the engine's record and the page's rows are read.
    ASSERT_TRUE(waitUntil([&] { return model->favorites().size() == 1; }));
    EXPECT_EQ(fake->deletedFavorites, QList<SyncItemID>{note.favID});
    EXPECT_EQ(titles(view->results()->favorites()), QStringList{"照片"});
}

TEST_F(FavoritesViewTest, OpeningSelectsAndShowsTheDetailOrANewNote)
{
    const FavoriteRecord first = favorite(FavoriteKind::text, QStringLiteral("一"), QStringLiteral("1"), 2000);
    const FavoriteRecord second = favorite(FavoriteKind::text, QStringLiteral("二"), QStringLiteral("2"), 1000);
    store({first, second});
    auto view = makeView();
    view->show();
    // Row rectangles and mouse events need a window that is really on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    // Row 1 is the second note, since 2000 sorts above 1000. The rectangle is in viewport
    // coordinates, which is why the click goes to the viewport and not to the list.
    const QRect row = view->resultsView()->visualRect(view->results()->index(1));
    QTest::mouseClick(view->resultsView()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(view->selectedID(), second.favID);
    EXPECT_EQ(view->preview(), second);
    // The cast gives null when another kind of sheet, or none, is up, so it is asserted before
    // use.
    auto* detail = qobject_cast<FavoriteDetailView*>(view->presentedSheet());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->titleLabel()->text(), QStringLiteral("二"));
    EXPECT_EQ(view->results()->data(view->results()->index(1), Qt::AccessibleTextRole).toString(),
              QStringLiteral("打开收藏：二"));
    // Dismissing the sheet has to clear the preview too, or the page would still count the
    // favorite as open.
    detail->reject();
    EXPECT_FALSE(view->preview());

    // The menu's open leaves the selection where it was.
    std::unique_ptr<QMenu> menu(view->favoriteMenu(first, view.get()));
    menu->actions().first()->trigger();
    EXPECT_EQ(view->preview(), first);
    EXPECT_EQ(view->selectedID(), second.favID);
    view->presentedSheet()->reject();

    view->newNoteButton()->click();
    EXPECT_TRUE(view->showingNewNote());
    auto* editor = qobject_cast<FavoriteNoteEditor*>(view->presentedSheet());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("写笔记"));
    editor->cancel();
    EXPECT_FALSE(view->showingNewNote());
}

TEST_F(FavoritesViewTest, CompactWindowShowsKindsOrResults)
{
    // Set before the page is built, so it opens compact without a refresh.
    state.compact = true;
    store({favorite(FavoriteKind::text, QStringLiteral("便签"), QStringLiteral("x"))});
    auto view = makeView();
    view->resize(420, 600);
    view->show();
    // isVisible() is true only when the parents are shown as well, so this works only after
    // show().
    const auto shows = [&](bool sidebar, bool results) {
        EXPECT_EQ(view->sidebar()->isVisible(), sidebar);
        EXPECT_EQ(view->resultsColumn()->isVisible(), results);
    };
    shows(true, false);
    view->kindButton(4)->click();
    shows(false, true);
    EXPECT_TRUE(view->backButton()->isVisible());
    EXPECT_TRUE(view->compactSearchField()->isVisible());
    view->backButton()->click();
    shows(true, false);
    // Return in the search field leads to the results just as choosing a kind does.
    QTest::keyClick(view->searchField()->lineEdit(), Qt::Key_Return);
    shows(false, true);
    EXPECT_EQ(view->selectedKind(), FavoriteKind::text); // Return keeps the chosen kind
    // In compact form a raised counter, once refreshed, brings the kinds back.
    ++state.compactNavigationReset;
    view->refresh();
    shows(true, false);

    // A wide window ignores the reset; going compact again shows what the flag last held.
    view->kindButton(0)->click();
    state.compact = false;
    ++state.compactNavigationReset;
    view->refresh();
    shows(true, true);
    EXPECT_FALSE(view->backButton()->isVisible());
    state.compact = true;
    view->refresh();
    // Results show because the click on entry 0 led to them. The counter raised while the window
    // was wide is not saved up and applied now.
    shows(false, true);
}

TEST_F(FavoritesViewTest, SavedMomentsAreReadForTheirThumbnailAndKinds)
{
    const FavoriteRecord withLink = savedMoment({medium(QStringLiteral("clip.mp4"), MediaKind::video, QStringLiteral("poster.png"))},
                                                MomentFavoriteSnapshot::Link(QUrl(QStringLiteral("https://example.org")),
                                                                            QStringLiteral("例子"), std::nullopt));
    FavoriteRecord broken = favorite(FavoriteKind::moment, QStringLiteral("坏的"));
    // This path climbs out of its folder, so no copy is read for the record and it never enters
    // the map. That is why the wait below expects one copy for two moments.
    broken.localPath = QStringLiteral("../../snapshot.json");
    store({withLink, broken});
    auto view = makeView();
    view->show();
    ASSERT_TRUE(waitUntil([&] { return !view->loadingMomentSnapshots() && view->momentSnapshots().size() == 1; }));
    ASSERT_TRUE(view->momentSnapshots().contains(withLink.favID));

    // The first medium is shown: a video through its poster.
    const std::optional<FavoriteLocalMedia> shown =
        FavoriteThumbnail::media(*model, withLink, &*view->momentSnapshots().constFind(withLink.favID));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind, MediaKind::video);
    ASSERT_TRUE(shown->posterURL);
    EXPECT_TRUE(QFileInfo::exists(shown->posterURL->toLocalFile()));
    EXPECT_EQ(FavoriteLocalMediaThumbnail::pictureSource(*shown), shown->posterURL);
    EXPECT_FALSE(FavoriteThumbnail::media(*model, broken, nullptr));

    // Both records are of the moment kind; it is the content of the copy that lists one under
    // links and pictures as well. The broken one has no copy and appears under neither.
    view->kindButton(1)->click(); // links: the copy holds one
    EXPECT_EQ(titles(view->results()->favorites()), QStringList{"小林的朋友圈"});
    view->kindButton(2)->click(); // pictures: the copy has media
    EXPECT_EQ(titles(view->results()->favorites()), QStringList{"小林的朋友圈"});

    // A new update time reads the copies again; a change of another field does not.
    const QString manifest = model->favoritesArchiveRoot() + QLatin1Char('/') + *withLink.localPath;
    // Has another text, so a second read of the file can be told from the first.
    const MomentFavoriteSnapshot rewritten(QStringLiteral("小林"), 1, QStringLiteral("改过"), std::nullopt, {});
    QFile file(manifest);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(rewritten.toJson());
    // Closed before the store changes, so a read started by that change finds the whole file.
    file.close();
    // Same update time, new title. The file on disk already differs, so finding the old text
    // afterwards shows that it was not read again.
    FavoriteRecord retitled = withLink;
    retitled.title = QStringLiteral("新标题");
    store({retitled});
    ASSERT_TRUE(waitUntil([&] { return !view->loadingMomentSnapshots(); }));
    EXPECT_EQ(view->momentSnapshots().constFind(withLink.favID)->text(), QStringLiteral("山顶的日出"));
    FavoriteRecord edited = retitled;
    // One step is enough, since any difference in the update time calls for a new read.
    edited.updatedAt += 1;
    store({edited});
    ASSERT_TRUE(waitUntil([&] {
        return !view->loadingMomentSnapshots() && view->momentSnapshots().constFind(withLink.favID)->text() == QStringLiteral("改过");
    }));
    // A removed moment leaves the map.
    model->store().deleteFavorite(withLink.favID);
    // One favorite is left, the broken moment. With no copy to offer a link, it leaves the links
    // entry empty below.
    ASSERT_TRUE(waitUntil([&] { return !view->loadingMomentSnapshots() && view->momentSnapshots().isEmpty()
                                       && model->favorites().size() == 1; }));
    view->kindButton(1)->click();
    EXPECT_TRUE(view->showsEmptyState());
}

TEST_F(FavoritesViewTest, ThumbnailMediaByKind)
{
    // This file is written and gone.png is not, so the two image records differ only in whether
    // their file exists.
    const QString path = vaultFile(QStringLiteral("favorites/pic.png"));
    FavoriteRecord picture = favorite(FavoriteKind::image, QStringLiteral("照片"));
    picture.localPath = QStringLiteral("favorites/pic.png");
    FavoriteRecord gone = picture;
    gone.localPath = QStringLiteral("favorites/gone.png");
    FavoriteRecord moment = favorite(FavoriteKind::moment, QStringLiteral("m"));
    // Media of a copy are looked up beside this manifest. This test writes no m0.png, so a copy's
    // medium is resolved from names alone, unlike the file of a plain picture.
    moment.localPath = QStringLiteral("%1/%2/snapshot.json").arg(QString(32, QLatin1Char('a')), QString(32, QLatin1Char('b')));
    FavoriteRecord unsaved = moment;
    unsaved.localPath.reset();
    const MomentFavoriteSnapshot copy(QStringLiteral("a"), 1, QString(), std::nullopt,
                                      {MomentFavoriteSnapshot::Media(MediaKind::image, QStringLiteral("m0.png"),
                                                                     QStringLiteral("../p.png"), std::nullopt, 1, 1)});
    // A separator inside the name is enough to refuse the medium, while the copy above has a good
    // name and only its poster leads elsewhere.
    const MomentFavoriteSnapshot badFirst(QStringLiteral("a"), 1, QString(), std::nullopt,
                                          {MomentFavoriteSnapshot::Media(MediaKind::image, QStringLiteral("a/b.png"),
                                                                         std::nullopt, std::nullopt, 1, 1)});
    const MomentFavoriteSnapshot empty(QStringLiteral("a"), 1, QString(), std::nullopt, {});

    EXPECT_EQ(FavoriteThumbnail::media(*model, picture, nullptr),
              (FavoriteLocalMedia{QUrl::fromLocalFile(path), MediaKind::image, std::nullopt}));
    EXPECT_FALSE(FavoriteThumbnail::media(*model, gone, nullptr));
    EXPECT_FALSE(FavoriteThumbnail::media(*model, favorite(FavoriteKind::text, QStringLiteral("t")), nullptr));
    // A refused poster only drops the poster; a refused medium, no copy or no path: the glyph.
    const std::optional<FavoriteLocalMedia> first = FavoriteThumbnail::media(*model, moment, &copy);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->url.toLocalFile().endsWith(QStringLiteral("/m0.png")));
    EXPECT_FALSE(first->posterURL);
    EXPECT_FALSE(FavoriteThumbnail::media(*model, moment, &badFirst));
    EXPECT_FALSE(FavoriteThumbnail::media(*model, moment, &empty));
    EXPECT_FALSE(FavoriteThumbnail::media(*model, moment, nullptr));
    EXPECT_FALSE(FavoriteThumbnail::media(*model, unsaved, &copy));

    // A scale below 1 counts as 1, giving 440; above that the size grows with it, 1.5 × 440 = 660.
    EXPECT_EQ(FavoriteLocalMediaThumbnail::maximumPixelSize(0.5), 440);
    EXPECT_EQ(FavoriteLocalMediaThumbnail::maximumPixelSize(1.5), 660);
    // A video without a poster offers no still picture, even when its own file exists.
    EXPECT_FALSE(FavoriteLocalMediaThumbnail::pictureSource({QUrl::fromLocalFile(path), MediaKind::video, std::nullopt}));
}

// Cards scrolled past, and a page that hides, take back the pictures they asked for: none is left
// waiting for the decoder.
TEST_F(FavoritesViewTest, CardsScrolledPastOrHiddenTakeBackThePicturesTheyAskedFor)
{
    std::vector<FavoriteRecord> records;
    // Each card gets a file of its own, so no two cards share a request.
    for (int i = 0; i < 60; ++i) {
        FavoriteRecord picture = favorite(FavoriteKind::image, QStringLiteral("照片%1").arg(i), {}, 1'700'000'000'000 + i);
        picture.localPath = QStringLiteral("favorites/%1.png").arg(i);
        vaultFile(*picture.localPath);
        records.push_back(picture);
    }
    store(records);
    auto view = makeView();
    view->show();
    FavoriteResultsView* list = view->resultsView();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 60 && list->verticalScrollBar()->maximum() > 0; }));
    // The first cards' pictures are loaded.
    list->viewport()->grab();
    // With nothing left to decode from the top of the list, the counts below come only from cards
    // scrolled to later.
    ASSERT_TRUE(waitUntil([&] { return thumbnails.decodingCount() == 0; }));

    const struct {
        const char* name;
        std::function<void()> leave;
    } cases[] = {
        {"scrolled back", [&] { list->verticalScrollBar()->setValue(0); }},
        {"page hidden", [&] { view->hide(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->show();
        {
            // Held, the decoders return nothing the cards asked for before the cards leave.
            ThreadPoolHold hold(&thumbnails.decoders());
            // Goes to cards whose pictures are not loaded yet. Requests taken back in the first
            // case were never decoded, so the same cards ask again in the second.
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
            // Paints at once without waiting for the event loop, so the cards in view ask for
            // their pictures before they are counted.
            list->viewport()->grab();
            // Without a request waiting here, the zero after leaving would prove nothing.
            ASSERT_GT(thumbnails.decodingCount(), 0);
            c.leave();
            // Read while the decoders are still held, so the count can fall only by requests being
            // taken back, not by decoding that finished.
            EXPECT_EQ(thumbnails.decodingCount(), 0);
        }
        ASSERT_TRUE(waitUntil([&] { return thumbnails.decodingCount() == 0; }));
        list->verticalScrollBar()->setValue(0);
    }
}

// The rows from the first card in view to the last, each with where the list put it and how tall
// its card is laid out: a card shows whole only where the list left it its laid-out height.
struct ShownCard {
    int row;
    // Viewport coordinates, so the first card may start above the view with a negative value.
    int top;
    int nextTop;
    int height;
};
// Sets the room the list gave each card, from its top to the next card's top, beside the height
// its delegate measures for the same favorite.
std::vector<ShownCard> shownCards(FavoriteResultsView* list)
{
    auto* delegate = qobject_cast<FavoriteCardDelegate*>(list->itemDelegate());
    auto* rows = qobject_cast<FavoriteResultsModel*>(list->model());
    std::vector<ShownCard> shown;
    const QRect area = list->viewport()->rect();
    // The last row has no next row to measure against and is left out, so a list of fewer than two
    // rows yields nothing.
    for (int row = 0; row + 1 < rows->rowCount(); ++row) {
        const QRect card = list->visualRect(rows->index(row));
        if (card.top() > area.bottom())
            break;
        // A card cut by the upper or lower edge counts too, as it must also have its full height.
        if (card.bottom() >= area.top())
            shown.push_back({row, card.top(), list->visualRect(rows->index(row + 1)).top(),
                             delegate->measuredRowHeight(rows->favorite(row))});
    }
    return shown;
}

void expectCardsShowWhole(FavoriteResultsView* list)
{
    const std::vector<ShownCard> shown = shownCards(list);
    // An empty result would pass the loop unchecked. A failure here leaves only this helper, and
    // the caller goes on with its next case.
    ASSERT_FALSE(shown.empty());
    for (const ShownCard& card : shown)
        EXPECT_EQ(card.nextTop - card.top, card.height) << "row " << card.row;
}

// Thousands of favorites open without shaping every card: only the cards in view are laid out,
// and wherever the list is scrolled they show whole, though letters far narrower or wider than
// the average make each card's estimated height wrong.
TEST_F(FavoritesViewTest, OnlyCardsInViewAreLaidOutAndTheyShowWholeWhereverTheListIsScrolled)
{
    std::vector<FavoriteRecord> records;
    for (int i = 0; i < 400; ++i) {
        // Narrow and wide letters alternate, so neighbouring estimates err in different ways and
        // cannot all be right by luck.
        const QString body = i % 2 ? QString(150, u'i') : QString(70, u'W');
        records.push_back(favorite(FavoriteKind::text, QStringLiteral("笔记%1").arg(i), body, 1'700'000'000'000 + i));
    }
    store(records);
    auto view = makeView();
    view->show();
    FavoriteResultsView* list = view->resultsView();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 400 && list->verticalScrollBar()->maximum() > 0; }));
    QCoreApplication::processEvents();
    const auto* delegate = qobject_cast<FavoriteCardDelegate*>(list->itemDelegate());
    // About a tenth of the 400 cards: generous for a page 600 high, yet far below what laying out
    // each one would give.
    EXPECT_LT(delegate->laidOutCards(), 40);

    QScrollBar* bar = list->verticalScrollBar();
    // The steps run in order and build on each other: the single steps and the page start from the
    // middle that the drag reached.
    const struct {
        const char* name;
        std::function<void()> scroll;
    } cases[] = {
        {"top", [] {}},
        {"dragged to the middle", [&] { bar->setValue(bar->maximum() / 2); }},
        {"stepped on", [&] { bar->setValue(bar->value() + 3 * bar->singleStep()); }},
        {"paged on", [&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); }},
        {"dragged to the end", [&] { bar->setValue(bar->maximum()); }},
        {"back near the top", [&] { bar->setValue(bar->maximum() / 20); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.scroll();
        expectCardsShowWhole(list);
    }
    // Six positions later the count must still be under half of the list, so scrolling has not
    // shaped the cards it jumped over.
    EXPECT_LT(delegate->laidOutCards(), 200);
}

// The list follows the store at once, and a card whose text changed shows at its new height.
TEST_F(FavoritesViewTest, TheListFollowsEachChangeOfTheStoreAtOnce)
{
    std::vector<FavoriteRecord> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(favorite(FavoriteKind::text, QStringLiteral("笔记%1").arg(i), QStringLiteral("牛奶"), 1'700'000'000'000 + i));
    store(records);
    auto view = makeView();
    view->show();
    FavoriteResultsView* list = view->resultsView();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 300; }));
    // The newest first: the change to this one is in view.
    FavoriteRecord shown = records.back();

    // Wraps an edit into a change that can run later. The record is fetched afresh each time, so
    // edits add up: the long title stays while the body changes again. The edit is copied because
    // the parameter is gone when the change runs. The record must still be stored, so its removal
    // comes last.
    const auto edited = [&](auto edit) {
        return [&, edit] {
            FavoriteRecord record = *model->store().fetchFavorite(shown.favID);
            edit(record);
            model->store().upsertFavorite(record);
        };
    };
    // The body of the same length keeps its line count, so height alone would not reveal a stale
    // card. Creation time 1 sends the record to the end of the list.
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"body of wide letters takes two lines", edited([](FavoriteRecord& r) { r.body = QString(70, u'W'); })},
        {"body grows to three lines", edited([](FavoriteRecord& r) { r.body = QStringLiteral("牛奶\n面包\n鸡蛋"); })},
        {"title takes two lines", edited([](FavoriteRecord& r) { r.title = QString(400, u'题'); })},
        {"body of the same length", edited([](FavoriteRecord& r) { r.body = QStringLiteral("咖啡\n面包\n鸡蛋"); })},
        {"body gone", edited([](FavoriteRecord& r) { r.body.reset(); })},
        {"kind", edited([](FavoriteRecord& r) { r.kind = FavoriteKind::link; })},
        {"created earlier", edited([](FavoriteRecord& r) { r.createdAt = 1; })},
        {"added", [&] { model->store().upsertFavorite(favorite(FavoriteKind::text, QStringLiteral("新的"), {}, 1'800'000'000'000)); }},
        {"another removed", [&] { model->store().deleteFavorite(records.front().favID); }},
        {"removed", [&] { model->store().deleteFavorite(shown.favID); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        // The limit of 1000 is above the 301 records held at most, so the whole store is compared,
        // in its own order.
        const std::vector<FavoriteRecord> stored = model->store().fetchFavorites(std::nullopt, 1000);
        ASSERT_TRUE(waitUntil([&] { return view->results()->favorites() == stored; }));
        EXPECT_EQ(view->countLabel()->text(), QStringLiteral("%1 项收藏").arg(stored.size()));
        // Edits happen at the newest card and additions above it, so the top is where a wrong
        // height would show.
        list->verticalScrollBar()->setValue(0);
        expectCardsShowWhole(list);
    }
}

} // namespace
} // namespace tessarin::test
