/*
 * Shoots the moments cover in three settings: the crop sheet alone, the running window with a
 * cover saved through that sheet, and a feed page alone in light and dark. One photo in a
 * temporary directory serves all three, and a text file with a picture's name gives the failed
 * crop. The main window and the appearance are shared with the rest of the program, so the
 * function ends by switching to light and selecting the chats.
 */
#include "tools/screenshot-tour/MomentCoverTour.h"

#include "Tessarin/App/MainWindow.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/HoverScrollView.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/Cover/CoverCropSheet.h"
#include "Tessarin/Moments/Cover/MomentCoverFlow.h"
#include "Tessarin/Moments/DiscoverView.h"
#include "Tessarin/Moments/MomentsCoverHeader.h"
#include "Tessarin/Moments/MomentsView.h"
#include "Tessarin/Shell/NavigationRail.h"
#include "Tessarin/Shell/RootView.h"
#include "tools/screenshot-tour/TourPhoto.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

namespace tessarin {
namespace {

// Both callbacks are empty, so nothing framed here is saved. The unreadable picture is passed with
// `framed` off, since there is nothing to zoom or pan.
void shootSheet(const TourShot& shoot, const QString& name, const QUrl& picture, bool framed)
{
    CoverCropSheet sheet(picture, [] {}, [](QByteArray) {});
    sheet.show();
    tourWaitUntil([&] { return !sheet.loading(); });
    if (framed) {
        // The zoom comes first, so the shift is applied to the enlarged picture.
        sheet.setZoom(1.4);
        sheet.pan(QSizeF(-30, 40));
    }
    shoot(name, &sheet);
}

// The feed page alone, in the appearance in force, at the states of its cover.
void shootFeedCover(const TourShot& shoot, AppModel* model, const QImage& cover, const QString& suffix)
{
    LocalImageThumbnailLoader thumbnails;
    MomentsView feed(model, &thumbnails, nullptr);
    feed.resize(760, 620);
    // Without an identity the feed gets a placeholder name and no user id, so these shots do not
    // depend on one.
    feed.setProfile(model->identity() ? model->identity()->username : QStringLiteral("我"),
                    model->identity() ? std::optional<UserID>(model->identity()->userID) : std::nullopt);
    feed.show();
    shoot(QStringLiteral("moments-cover-01-default") + suffix, &feed);
    feed.setCoverImage(cover);
    shoot(QStringLiteral("moments-cover-02-custom") + suffix, &feed);
    feed.toggleCover();
    // The header may need time to reach its new height, so the shot waits until it equals the
    // height the feed now asks for.
    tourWaitUntil([&] { return feed.coverHeader()->coverHeight() == feed.currentCoverHeight(); });
    shoot(QStringLiteral("moments-cover-03-expanded") + suffix, &feed);
}

} // namespace

void shootMomentCoverScreens(const TourShot& shoot, MainWindow* window, AppModel* model)
{
    QTemporaryDir pictures;
    const QDir folder(pictures.path());
    const QUrl photo = tourPhoto(folder, QStringLiteral("cover.jpg"), QColor(250, 160, 90), QColor(70, 60, 150));
    shootSheet(shoot, QStringLiteral("moments-cover-04-crop"), photo, true);
    const QString broken = folder.filePath(QStringLiteral("broken.jpg"));
    QFile file(broken);
    if (file.open(QIODevice::WriteOnly))
        file.write("not a picture");
    file.close();
    shootSheet(shoot, QStringLiteral("moments-cover-05-crop-failed"), QUrl::fromLocalFile(broken), false);

    // The whole road in the running window: the framed cover is saved and shown by the feed.
    RootView* root = window->rootView();
    root->rail()->select(RootSection::discover);
    auto* discover = qobject_cast<DiscoverView*>(root->sections()->host(QStringLiteral("discover")));
    if (discover) {
        MomentsView* feed = discover->feed();
        // The feed is scrolled to the top, where the cover is.
        feed->scrollView()->verticalScrollBar()->setValue(0);
        discover->cover()->handleCoverImport(photo);
        if (CoverCropSheet* sheet = discover->cover()->cropSheet()) {
            // The sheet must have loaded the photo before it is confirmed, or there would be no
            // picture to crop.
            tourWaitUntil([&] { return !sheet->loading(); });
            sheet->confirm();
        }
        // The saving flag alone could be false before saving has begun, so the header must hold an
        // image as well.
        tourWaitUntil([&] { return !discover->cover()->savingCover() && !feed->coverHeader()->coverImage().isNull(); }, 20000);
        shoot(QStringLiteral("moments-cover-06-saved-in-window"), window);
    }

    // Read from the photo itself, so the feeds below get the whole picture and not the crop saved
    // above.
    QImage cover(QUrl(photo).toLocalFile());
    shootFeedCover(shoot, model, cover, QString());
    // The switch comes before the call, so the second feed is built in the dark appearance from
    // the start.
    switchAppearance(Appearance::dark);
    shootFeedCover(shoot, model, cover, QStringLiteral("-dark"));
    switchAppearance(Appearance::light);
    root->rail()->select(RootSection::chats);
}

} // namespace tessarin
