/*
 * Photographs the profile card, its details sheet and the avatar editor. The card is built anew
 * for each state: signed out, signed in, and with the photos of a post that is published in
 * between. The same photo files then feed the avatar editor, so their folder has to last until the
 * end.
 */
#include "tools/screenshot-tour/ProfileTour.h"

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Account/OwnProfileDetailsView.h"
#include "Tessarin/Account/ProfileAvatarEditor.h"
#include "Tessarin/Account/ProfileView.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/OwnProfileMomentThumbnail.h"
#include "tools/screenshot-tour/TourPhoto.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

namespace tessarin {
namespace {

// The refresh is part of the same coroutine, so the flag is set after the new post has been
// fetched, or after either step has failed.
QCoro::Task<void> publish(AppModel* model, QList<QUrl> images, bool* done)
{
    try {
        co_await model->moments().publishMoment(QStringLiteral("周末的海边"), images, std::nullopt, std::nullopt,
                                                std::nullopt);
        co_await model->moments().refreshMoments();
    } catch (...) {
    }
    *done = true;
}

bool ownPhotosShown(const ProfileView& card)
{
    // No thumbnails means that the photos are not there yet. Without this check the loop would
    // have nothing to reject and the answer would be true too early.
    if (card.thumbnails().isEmpty())
        return false;
    for (const OwnProfileMomentThumbnail* thumbnail : card.thumbnails())
        if (!thumbnail->finishedLoading())
            return false;
    return true;
}

} // namespace

void shootProfileScreens(const TourShot& shoot, AppModel* model)
{
    {
        QTemporaryDir root;
        AppModelEnvironment environment;
        environment.dataRoot = root.path();
        environment.keychain = std::make_shared<MemoryKeychainBackend>();
        AppModel signedOut(QUrl(QStringLiteral("http://127.0.0.1:9")), environment);
        ProfileView card(&signedOut, nullptr, nullptr);
        card.show();
        shoot(QStringLiteral("profile-01-signed-out"), &card);
    }
    {
        ProfileView card(model, nullptr, nullptr);
        card.show();
        // The avatar's user id is filled in after the card is shown, so the picture waits for it,
        // up to the limit.
        tourWaitUntil([&] { return card.avatarUserID().has_value(); }, 2000);
        shoot(QStringLiteral("profile-02-card"), &card);

        card.showDetails();
        OwnProfileDetailsView* sheet = card.detailsSheet();
        if (sheet) {
            shoot(QStringLiteral("profile-03-details"), sheet);
            sheet->copyButton()->click();
            shoot(QStringLiteral("profile-04-details-copied"), sheet);
            sheet->close();
        }
    }
    // Outlives the blocks below, since the first avatar editor opens the first of these files.
    QTemporaryDir photos;
    const QDir folder(photos.path());
    const QList<QUrl> images{
        tourPhoto(folder, QStringLiteral("sea.png"), QColor(36, 120, 200), QColor(160, 220, 240)),
        tourPhoto(folder, QStringLiteral("sand.png"), QColor(230, 190, 120), QColor(250, 240, 210)),
        tourPhoto(folder, QStringLiteral("dusk.png"), QColor(240, 120, 80), QColor(90, 40, 120)),
        tourPhoto(folder, QStringLiteral("pine.png"), QColor(30, 110, 60), QColor(170, 210, 120)),
        tourPhoto(folder, QStringLiteral("night.png"), QColor(20, 20, 60), QColor(60, 80, 140)),
    };
    bool published = false;
    publish(model, images, &published);
    tourWaitUntil([&] { return published; }, 30000);
    // Publishing alone is not enough: the card's previews come from the model's items, so the tour
    // waits until these yield at least one image.
    tourWaitUntil([&] { return !ProfileView::momentPreviewURLs(model->moments().momentItems()).isEmpty(); }, 30000);
    {
        LocalImageThumbnailLoader thumbnails;
        ProfileView card(model, &thumbnails, nullptr);
        card.show();
        tourWaitUntil([&] { return ownPhotosShown(card); }, 5000);
        shoot(QStringLiteral("profile-05-card-moments"), &card);
    }
    {
        ProfileAvatarEditor editor(images.first(), {});
        editor.show();
        // The image is loaded after show, so zooming and panning wait until there is a picture to
        // act on.
        tourWaitUntil([&] { return editor.image().has_value(); });
        editor.setZoom(1.4);
        editor.pan(QSizeF(40, -30));
        shoot(QStringLiteral("profile-06-avatar-editor"), &editor);
    }
    {
        // No file of this name was written to the folder, so loading fails and the wait is for the
        // error, not for an image.
        ProfileAvatarEditor editor(QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.png"))), {});
        editor.show();
        tourWaitUntil([&] { return editor.error().has_value(); });
        shoot(QStringLiteral("profile-07-avatar-editor-unreadable"), &editor);
    }
}

} // namespace tessarin
