/*
 * Fills the store with made-up favorites and takes the favorites page and its detail, editor and
 * send sheets through their states. Records are written to the store and read back through the
 * model's list, whose size tells when a shot can be taken. The first six records stay for the
 * whole run and are left in place; later blocks add extras, wait for a count based on those six
 * and delete the extras again. The exact counts hold only if there were no favorites at the start.
 * Appearance and window size are shared as well and are put back after use.
 */
#include "tools/screenshot-tour/FavoritesTour.h"

#include "Tessarin/App/MainWindow.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Favorites/FavoriteDetailView.h"
#include "Tessarin/Favorites/FavoriteNoteEditor.h"
#include "Tessarin/Favorites/FavoriteResultsView.h"
#include "Tessarin/Favorites/FavoriteSendSheet.h"
#include "Tessarin/Favorites/FavoritesView.h"
#include "Tessarin/Favorites/MomentFavoriteDetailContent.h"
#include "Tessarin/Favorites/MomentFavoriteMediaSheet.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Shell/NavigationRail.h"
#include "Tessarin/Shell/RootView.h"
#include "TessarinKit/Moments/MomentFavoriteArchive.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>

namespace tessarin {

namespace {

// Returns the path it was given, so that a call can stand where the path is needed.
QString writePicture(const QString& path, QColor top, QColor bottom)
{
    // QImage::save does not create folders, so the parent is made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter p(&image);
    // Runs straight down over the full height of 320, from `top` to `bottom`.
    QLinearGradient gradient(0, 0, 0, 320);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    p.fillRect(image.rect(), gradient);
    // Painting ends before the image is saved.
    p.end();
    image.save(path, "PNG");
    return path;
}

// Each call gets a new random id, and the update time equals the creation time, in milliseconds
// since the epoch. Path, size, pin and source conversation are left for the caller to fill in.
FavoriteRecord record(FavoriteKind kind, std::optional<QString> title, std::optional<QString> body, qint64 createdAt)
{
    FavoriteRecord r;
    r.favID = SyncItemID::random();
    r.kind = kind;
    r.title = std::move(title);
    r.body = std::move(body);
    r.createdAt = createdAt;
    r.updatedAt = createdAt;
    return r;
}

// A saved moment's media viewer, its copy missing or unreadable, and the copy in the dark.
void shootMomentCopyScreens(const TourShot& shoot, FavoritesView* page, AppModel* model, const FavoriteRecord& moment)
{
    page->selectFavorite(moment);
    // The cast gives null if no sheet opened or it is of another type; the viewer shot is then
    // skipped.
    if (auto* detail = qobject_cast<FavoriteDetailView*>(page->presentedSheet())) {
        MomentFavoriteDetailContent* content = detail->momentContent();
        // The tiles are read only after the saved copy has loaded.
        if (content)
            tourWaitUntil([content] { return content->isLoaded(); });
        if (content && !content->mediaTiles().isEmpty()) {
            // The cast is unchecked, so the tiles have to be buttons. `click` runs its handlers
            // before it returns, which is why the sheet can be asked for on the next line.
            static_cast<QAbstractButton*>(content->mediaTiles().first())->click();
            if (MomentFavoriteMediaSheet* sheet = content->mediaSheet()) {
                // The viewer may open before its picture is decoded, so the shot waits for the
                // image.
                tourWaitUntil([sheet] { return sheet->state()->image().has_value(); });
                shoot(QStringLiteral("favorites-22-moment-media-viewer"), sheet);
                // The viewer is closed before the detail sheet it was opened from.
                sheet->reject();
            }
        }
        detail->reject();
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // This record has no local path at all, which gives the missing copy. The one below differs
    // only in its path, which names a manifest that was never written.
    FavoriteRecord missing = record(FavoriteKind::moment, QStringLiteral("小林的朋友圈"),
                                    QStringLiteral("周末去爬山，山顶的风景太好了"), now);
    FavoriteRecord unreadable = missing;
    unreadable.localPath = QStringLiteral("gone/snapshot.json");
    // Builds the detail view directly from a record, not through the page, so records that are not
    // in the store can be shown too.
    const auto shootDetail = [&](const FavoriteRecord& r, const QString& name) {
        LocalImageThumbnailLoader thumbnails;
        FavoriteDetailView detail(model, r, &thumbnails, nullptr, {}, {});
        detail.show();
        if (MomentFavoriteDetailContent* content = detail.momentContent())
            tourWaitUntil([content] { return content->isLoaded(); });
        tourWaitUntil([] { return false; }, 200);
        shoot(name, &detail);
    };
    shootDetail(missing, QStringLiteral("favorites-23-moment-copy-missing"));
    shootDetail(unreadable, QStringLiteral("favorites-24-moment-copy-unreadable"));
    {
        // Made in light, still open when the appearance switches: next to favorites-25, made in dark.
        LocalImageThumbnailLoader thumbnails;
        FavoriteDetailView detail(model, moment, &thumbnails, nullptr, {}, {});
        detail.show();
        if (MomentFavoriteDetailContent* content = detail.momentContent())
            tourWaitUntil([content] { return content->isLoaded(); });
        tourWaitUntil([] { return false; }, 200);
        // Switched only after the view is built and loaded, so the open view has to restyle
        // itself.
        switchAppearance(Appearance::dark);
        shoot(QStringLiteral("favorites-32-detail-moment-switched-dark"), &detail);
        switchAppearance(Appearance::light);
    }
    // Here the switch comes first, so both details below are built in the dark.
    switchAppearance(Appearance::dark);
    shootDetail(moment, QStringLiteral("favorites-25-detail-moment-dark"));
    shootDetail(unreadable, QStringLiteral("favorites-26-moment-copy-unreadable-dark"));
    switchAppearance(Appearance::light);
}

} // namespace

// Needs a signed-in model: the moment's archive is saved under the user's own id.
void shootFavoritesScreens(const TourShot& shoot, MainWindow* window, AppModel* model)
{
    RootView* root = window->rootView();
    if (!root || !model->identity())
        return;
    root->rail()->select(RootSection::favorites);
    auto* page = window->findChild<FavoritesView*>();
    if (!page)
        return;
    // Taken only while the list really is empty, hence before any record is written.
    if (model->favorites().empty())
        shoot(QStringLiteral("favorites-01-empty"), window);

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 day = 24 * 3600 * 1000;
    // Later blocks pick records by position: 0 note, 1 link, 2 picture, 3 file, 4 voice, 5 moment.
    // A new record has to go after these or the indexes must change with it.
    std::vector<FavoriteRecord> records;
    FavoriteRecord note = record(FavoriteKind::text, QStringLiteral("周末采购清单"),
                                 QStringLiteral("牛奶、面包、鸡蛋\n再买一袋咖啡豆，记得看保质期"), now - 3600 * 1000);
    // The note names a source conversation only if there is one.
    if (!model->conversations().empty())
        note.sourceConvID = model->conversations().front().convID;
    records.push_back(note);
    records.push_back(record(FavoriteKind::link, QStringLiteral("Qt 文档：QListView"),
                             QStringLiteral("https://doc.qt.io/qt-6/qlistview.html"), now - 2 * day));
    FavoriteRecord picture = record(FavoriteKind::image, QStringLiteral("海边日落"), std::nullopt, now - 3 * day);
    // The path is relative; the vault turns it into the place where the picture is written.
    picture.localPath = QStringLiteral("favorites/tour-sunset.png");
    writePicture(model->vault().url(*picture.localPath), QColor(255, 170, 90), QColor(80, 60, 140));
    // Read from the file, so it has to follow the writing.
    picture.sizeBytes = QFileInfo(model->vault().url(*picture.localPath)).size();
    records.push_back(picture);
    FavoriteRecord file = record(FavoriteKind::file, QStringLiteral("季度报告.pdf"), std::nullopt, now - 5 * day);
    // The file has a pin and a size but no local path, so its detail offers a download.
    file.pin = QByteArrayLiteral("{\"blob\":\"tour\"}");
    file.sizeBytes = 1'250'000;
    records.push_back(file);
    // With no path and no pin there is nothing to play or fetch, which gives the expired voice
    // message.
    records.push_back(record(FavoriteKind::voice, std::nullopt, std::nullopt, now - 9 * day));

    // Holds the moment's source pictures and deletes them when the function returns.
    QTemporaryDir sources;
    FavoriteRecord moment = record(FavoriteKind::moment, QStringLiteral("小林的朋友圈"), std::nullopt, now - 4 * day);
    // Saving may throw. The moment then stays without a path but is still added, so the positions
    // and the count of six hold.
    try {
        MomentFavoriteArchive::SourceMedia first;
        first.url = writePicture(sources.filePath(QStringLiteral("hill.png")), QColor(120, 190, 240), QColor(40, 120, 60));
        MomentFavoriteArchive::SourceMedia second;
        second.url = writePicture(sources.filePath(QStringLiteral("lake.png")), QColor(230, 230, 250), QColor(60, 90, 160));
        const MomentFavoriteArchive archive(model->favoritesArchiveRoot());
        // The archive is saved under the record's own id, and the manifest path it returns is what
        // ties the record to its copy.
        const MomentFavoriteArchive::Saved saved = archive.save(
            moment.favID, model->identity()->userID, QStringLiteral("小林"), now - 4 * day,
            QStringLiteral("周末去爬山，山顶的风景太好了"),
            MomentFavoriteSnapshot::Link(QUrl(QStringLiteral("https://example.org/trail")), QStringLiteral("徒步路线"), std::nullopt),
            {first, second});
        moment.localPath = saved.manifestPath;
        moment.sizeBytes = saved.mediaBytes;
    } catch (const std::exception&) {
    }
    records.push_back(moment);
    for (const FavoriteRecord& r : records)
        model->store().upsertFavorite(r);
    // Three conditions, because "not loading" is also true before loading has begun; the snapshots
    // must have arrived as well.
    tourWaitUntil([&] { return model->favorites().size() >= records.size() && !page->loadingMomentSnapshots()
                               && !page->momentSnapshots().isEmpty(); });
    tourWaitUntil([] { return false; }, 300); // thumbnails decode off the main thread

    shoot(QStringLiteral("favorites-02-all"), window);
    // The index is that of the kind button. Entry 0, all kinds, is null because it was shot just
    // above.
    const char* kinds[] = {nullptr, "favorites-03-links", "favorites-04-pictures", "favorites-05-moments",
                           "favorites-06-text", "favorites-07-files", "favorites-08-voice"};
    for (int entry = 1; entry < 7; ++entry) {
        page->kindButton(entry)->click();
        tourWaitUntil([] { return false; }, 150);
        shoot(QString::fromLatin1(kinds[entry]), window);
    }
    // Back to all kinds, so the searches cover every record.
    page->kindButton(0)->click();
    // The word occurs in the note's title, so there is a hit.
    model->setFavoriteQuery(QStringLiteral("清单"));
    shoot(QStringLiteral("favorites-09-search-hit"), window);
    model->setFavoriteQuery(QStringLiteral("没有这个"));
    shoot(QStringLiteral("favorites-10-search-nothing"), window);
    // Clears the search, which would otherwise go on filtering the list.
    model->setFavoriteQuery(QString());

    // Goes through the page as a user's click would. Each sheet is closed after its shot, before
    // the next record is opened.
    const auto detailOf = [&](const FavoriteRecord& r, const QString& name) {
        page->selectFavorite(r);
        if (auto* detail = qobject_cast<FavoriteDetailView*>(page->presentedSheet())) {
            if (MomentFavoriteDetailContent* content = detail->momentContent())
                tourWaitUntil([content] { return content->isLoaded(); });
            tourWaitUntil([] { return false; }, 200);
            shoot(name, detail);
            detail->reject();
        }
    };
    detailOf(records[0], QStringLiteral("favorites-11-detail-text"));
    detailOf(records[2], QStringLiteral("favorites-12-detail-picture"));
    detailOf(records[3], QStringLiteral("favorites-13-detail-file-download"));
    detailOf(records[4], QStringLiteral("favorites-14-detail-voice-expired"));
    detailOf(moment, QStringLiteral("favorites-15-detail-moment"));
    shootMomentCopyScreens(shoot, page, model, moment);

    {
        // Opened without a record, so this is a new note. It is never saved and adds nothing to
        // the store.
        FavoriteNoteEditor editor(model, std::nullopt, window);
        editor.titleField()->setText(QStringLiteral("读书笔记"));
        editor.textEditor()->setPlainText(QStringLiteral("第三章讲的是如何把大问题拆成小问题。"));
        shoot(QStringLiteral("favorites-16-new-note"), &editor);
    }
    {
        FavoriteNoteEditor editor(model, records[2], window);
        editor.textEditor()->setPlainText(QStringLiteral("说明"));
        editor.save();
        // Saving may still be running when `save` returns; the refusal is shot once it is over.
        tourWaitUntil([&] { return !editor.isSaving(); });
        shoot(QStringLiteral("favorites-17-editor-refused"), &editor);
    }
    {
        FavoriteSendSheet sheet(model, nullptr, records[0], window);
        if (!model->conversations().empty())
            sheet.select(model->conversations().front().convID);
        shoot(QStringLiteral("favorites-18-send"), &sheet);
        // No chat matches this text, so the list of targets turns up empty.
        sheet.searchField()->setText(QStringLiteral("没有这个聊天"));
        shoot(QStringLiteral("favorites-19-send-no-match"), &sheet);
    }
    {
        // Sheets made in light and still open when the appearance switches to dark.
        FavoriteDetailView detail(model, records[0], nullptr, nullptr, {}, {});
        // All three are shown before the single switch below, and the editor has its refusal by
        // then too, so each shot shows an open widget changing over.
        detail.show();
        FavoriteNoteEditor editor(model, records[2], window);
        editor.show();
        editor.textEditor()->setPlainText(QStringLiteral("说明"));
        editor.save();
        tourWaitUntil([&] { return !editor.isSaving(); });
        FavoriteSendSheet sheet(model, nullptr, records[0], window);
        sheet.show();
        switchAppearance(Appearance::dark);
        tourWaitUntil([] { return false; }, 150);
        shoot(QStringLiteral("favorites-29-detail-switched-dark"), &detail);
        shoot(QStringLiteral("favorites-30-editor-refused-switched-dark"), &editor);
        shoot(QStringLiteral("favorites-31-send-switched-dark"), &sheet);
        switchAppearance(Appearance::light);
    }

    // Narrow enough for the compact layout, where the kinds and the results take turns.
    window->resize(620, 720);
    tourWaitUntil([] { return false; }, 150);
    // Leads from the results to the list of kinds.
    page->backButton()->click();
    shoot(QStringLiteral("favorites-20-compact-kinds"), window);
    // Button 2 is pictures, as in the list of names above.
    page->kindButton(2)->click();
    tourWaitUntil([] { return false; }, 150);
    shoot(QStringLiteral("favorites-21-compact-pictures"), window);
    // Undoes the compact state in order: back to the kinds, the default size, then all kinds.
    page->backButton()->click();
    window->resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
    page->kindButton(0)->click();

    // A text of one word of 400,000 letters wraps anywhere in its card; the other cards as before.
    const FavoriteRecord word = record(FavoriteKind::text, QStringLiteral("Word"), QString(400'000, u'w'), now);
    model->store().upsertFavorite(word);
    tourWaitUntil([&] { return model->favorites().size() > records.size(); });
    tourWaitUntil([] { return false; }, 150);
    shoot(QStringLiteral("favorites-27-long-word"), window);
    switchAppearance(Appearance::dark);
    shoot(QStringLiteral("favorites-28-long-word-dark"), window);
    switchAppearance(Appearance::light);
    // The deletion is not waited for here; the next wait is for an exact count.
    model->store().deleteFavorite(word.favID);

    // A picture another device saved under a peer's name with an override reads as its file is;
    // an unnamed voice message from a right-to-left sender keeps the conversation in its place.
    const FavoriteRecord overridden = record(FavoriteKind::image, QStringLiteral("风景\u202Egpj.exe"), std::nullopt, now);
    // Each name stands between U+2068 and U+2069, which keeps its direction from affecting the
    // text around it. One millisecond less than the picture gives the two records different times.
    const FavoriteRecord voice =
        record(FavoriteKind::voice, QStringLiteral("\u2068سارة\u2069 · \u2068周末爬山\u2069"), std::nullopt, now - 1);
    model->store().upsertFavorite(overridden);
    model->store().upsertFavorite(voice);
    // Six records and these two make eight.
    tourWaitUntil([&] { return model->favorites().size() == records.size() + 2; });
    tourWaitUntil([] { return false; }, 150);
    shoot(QStringLiteral("favorites-33-peer-names"), window);
    switchAppearance(Appearance::dark);
    shoot(QStringLiteral("favorites-34-peer-names-dark"), window);
    switchAppearance(Appearance::light);
    model->store().deleteFavorite(overridden.favID);
    model->store().deleteFavorite(voice.favID);

    // Hundreds of favorites of uneven lengths, the list dragged to their middle: the cards in
    // view are laid out as they come into it, each at its own height.
    const QString bodies[] = {QString(150, u'i'), QString(70, u'W'), QStringLiteral("牛奶、面包、鸡蛋\n再买一袋咖啡豆"),
                              QString(300, u'词'), QString()};
    std::vector<FavoriteRecord> many;
    for (int i = 0; i < 300; ++i) {
        // The five bodies repeat: record 7 takes body 2, the shopping list, and record 4 the empty
        // one.
        const QString& body = bodies[i % std::size(bodies)];
        // An empty body is stored as none, which is so for 60 of the 300. The times start 20 days
        // back and go one minute further with each record, so all are older than the first six.
        many.push_back(record(FavoriteKind::text, QStringLiteral("笔记 %1").arg(i),
                              body.isEmpty() ? std::nullopt : std::optional(body), now - 20 * day - i * 60'000));
    }
    for (const FavoriteRecord& r : many)
        model->store().upsertFavorite(r);
    // Six and 300: the list must hold 306 before the scroll range means anything.
    tourWaitUntil([&] { return model->favorites().size() == records.size() + many.size(); });
    QScrollBar* bar = page->resultsView()->verticalScrollBar();
    // Half of the range as it stands now; the pause after it gives the view time to lay out the
    // cards it has come to.
    bar->setValue(bar->maximum() / 2);
    tourWaitUntil([] { return false; }, 150);
    shoot(QStringLiteral("favorites-35-many-middle"), window);
    switchAppearance(Appearance::dark);
    shoot(QStringLiteral("favorites-36-many-middle-dark"), window);
    switchAppearance(Appearance::light);
    for (const FavoriteRecord& r : many)
        model->store().deleteFavorite(r.favID);
    // The list is back to the first six before it is scrolled to the top.
    tourWaitUntil([&] { return model->favorites().size() == records.size(); });
    bar->setValue(0);
    // Leaves the window on the chats section.
    root->rail()->select(RootSection::chats);
}

} // namespace tessarin
