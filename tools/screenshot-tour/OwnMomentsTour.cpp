/*
 * Photographs the user's own posts from the empty sheet to a deleted post. An account-less model
 * supplies the empty state; the given model then supplies the list, the detail page and the
 * deletion. The first id in the list is carried through all the later steps, and since it is
 * really deleted, screens that need that post have to be taken earlier.
 */
#include "tools/screenshot-tour/OwnMomentsTour.h"

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/MomentCell.h"
#include "Tessarin/Moments/MomentCellController.h"
#include "Tessarin/Moments/MomentDetailView.h"
#include "Tessarin/Moments/MomentsFeedList.h"
#include "Tessarin/Moments/OwnProfileMomentsView.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>

namespace tessarin {

void shootOwnMomentsScreens(const TourShot& shoot, AppModel* model)
{
    {
        // A model without an account holds no posts at all.
        QTemporaryDir root;
        // The model gets a data root and keychain of its own, so nothing of the signed-in account
        // can appear in it.
        AppModelEnvironment environment;
        environment.dataRoot = root.path();
        environment.keychain = std::make_shared<MemoryKeychainBackend>();
        AppModel signedOut(QUrl(QStringLiteral("http://127.0.0.1:9")), environment);
        OwnProfileMomentsView sheet(&signedOut, nullptr, nullptr);
        sheet.show();
        tourWaitUntil([&] { return !signedOut.moments().momentsLoading(); }, 5000);
        shoot(QStringLiteral("own-moments-01-empty"), &sheet);
    }
    LocalImageThumbnailLoader thumbnails;
    OwnProfileMomentsView sheet(model, &thumbnails, nullptr);
    sheet.show();
    // Loading can end before the list has rows, so both are awaited. If the list is still empty at
    // the limit, its picture is taken and the tour stops there.
    tourWaitUntil([&] { return !model->moments().momentsLoading() && !sheet.list()->postIDs().isEmpty(); }, 20000);
    tourWaitUntil([] { return false; }, 500);
    shoot(QStringLiteral("own-moments-02-list"), &sheet);
    if (sheet.list()->postIDs().isEmpty())
        return;

    const QString newest = sheet.list()->postIDs().first();
    sheet.selectPost(newest);
    MomentDetailView* detail = sheet.detail();
    tourWaitUntil([&] { return detail->shownState() == QStringLiteral("post") && !model->moments().momentsLoading(); },
                  20000);
    tourWaitUntil([] { return false; }, 500);
    shoot(QStringLiteral("own-moments-03-detail"), &sheet);

    MomentCell* cell = detail->list()->cell(newest);
    if (!cell)
        return;
    cell->controller()->requestDeletion();
    if (QMessageBox* confirm = cell->controller()->deletionDialog()) {
        shoot(QStringLiteral("own-moments-04-delete-confirm"), confirm);
        // The button is found by its label, translated in the controller's own context, so the
        // comparison also holds in another interface language.
        for (QAbstractButton* button : confirm->buttons())
            if (button->text() == MomentCellController::tr("删除"))
                button->click();
    }
    tourWaitUntil([&] { return detail->shownState() == QStringLiteral("deleted"); }, 20000);
    shoot(QStringLiteral("own-moments-05-deleted"), &sheet);
}

} // namespace tessarin
