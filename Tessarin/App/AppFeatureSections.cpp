/*
 * Fills a FeatureSections with factories, closures that build a page, card or sheet when they are
 * called; no widget is built before that. The factories keep copies of the service pointers, so
 * the services must outlive them. Callbacks given to the pages lead back to the root view, for
 * switching to the chats or asking for the browser setting, and to the model.
 */
#include "Tessarin/App/AppFeatureSections.h"

#include "Tessarin/Account/LinkDeviceSheetPresenter.h"
#include "Tessarin/Account/LockedAccountView.h"
#include "Tessarin/Account/OnboardingView.h"
#include "Tessarin/Account/ProfileView.h"
#include "Tessarin/Account/ReloginView.h"
#include "Tessarin/Chat/ChatsSection.h"
#include "Tessarin/Chat/Forward/MessageForwardView.h"
#include "Tessarin/Contacts/ContactsView.h"
#include "Tessarin/Favorites/FavoritesView.h"
#include "Tessarin/Media/MediaGalleryWindowHook.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/DiscoverView.h"
#include "Tessarin/Moments/MomentLinkOpener.h"
#include "Tessarin/Moments/MomentLinkPreviewHook.h"
#include "Tessarin/Moments/MomentMediaOverlayHost.h"
#include "Tessarin/Moments/OwnProfileMomentsView.h"
#include "Tessarin/Shell/DeviceRevokedView.h"
#include "Tessarin/Shell/RootView.h"

#include <QApplication>
#include <QPointer>

namespace tessarin {

FeatureSections appFeatureSections(const AppSectionServices& services)
{
    AppModel* model = services.model;
    UIPerformanceMonitor* monitor = services.monitor;
    LocalImageThumbnailLoader* thumbnails = services.thumbnails;
    ProfileAvatarStore* avatarStore = services.avatarStore;
    FeatureSections sections;
    // Captures the whole struct by value: the reference passed in may be gone by the time the
    // factory runs.
    sections.chats = [services](RootView& root) {
        auto* chats = new ChatsSection(services.model, services.preferences, services.thumbnails, services.avatarStore,
                                       services.readAloud, &root.state());
        chats->setScreenshotWindows(services.pinnedScreenshots, services.scrollingCaptures);
        return chats;
    };
    sections.contacts = [model, avatarStore](RootView& root) {
        return new ContactsView(model, &root.state(), avatarStore, [&root] { root.openChats(); });
    };
    sections.discover = [model, monitor, thumbnails, avatarStore](RootView& root) {
        auto* discover = new DiscoverView(model, &root.state(), monitor, thumbnails, avatarStore);
        // Over the window in front: the link may come from the detail sheet, a window of its own.
        QObject::connect(discover, &DiscoverView::linkActivated, &root,
                         [model, &root](const QUrl& url, const QString& postID) {
                             // No window of the application is active while another program has
                             // the focus; the root view then takes its place.
                             QWidget* front = QApplication::activeWindow();
                             openMomentPostLink(model, root.usesDefaultBrowser(), url, postID, front ? front : &root);
                         });
        // Passes a getter, not the present value, so the page can ask again after the setting
        // changes.
        discover->setUsesDefaultBrowser([&root] { return root.usesDefaultBrowser(); });
        return discover;
    };
    sections.rail.profileCard = [model, thumbnails, avatarStore](QWidget* anchor, std::function<void()> openMoments) {
        ProfileView* card = ProfileView::popUp(model, thumbnails, avatarStore, anchor, Qt::RightEdge);
        // The card may be deleted before this runs, hence the QPointer. The moments open either
        // way, after a card that is still there has been closed.
        card->onOpenMoments = [card = QPointer<ProfileView>(card), openMoments = std::move(openMoments)] {
            if (card)
                card->close();
            openMoments();
        };
        return card;
    };
    sections.rail.ownMoments = [model, thumbnails, avatarStore](QWidget* window, const MomentLinkActions& links) {
        auto* sheet = new OwnProfileMomentsView(model, thumbnails, avatarStore, window);
        // Set before the caller gets the sheet, so it is never shown without its link actions.
        sheet->setLinkActions(links);
        return sheet;
    };
    // These four pages get no parent here, so the caller must put them in a layout or stack, or
    // own them in some other way.
    sections.onboarding = [model] { return new OnboardingView(model); };
    sections.relogin = [model] { return new ReloginView(model); };
    sections.locked = [model] { return new LockedAccountView(model); };
    sections.revoked = [model] { return new DeviceRevokedView(model); };
    sections.attachHooks = [model, avatarStore](RootView& root) {
        // Weak, because the gallery's callback could outlast the model; a forward asked for after
        // that is dropped.
        QPointer<AppModel> forwarding(model);
        new MediaGalleryWindowHook(
            model,
            [forwarding, avatarStore](const MessageRecord& message) {
                if (forwarding)
                    MessageForwardController::present(QList<MessageRecord>{message}, forwarding, avatarStore);
            },
            &root);
        new MomentLinkPreviewHook(model, &root);
        new LinkDeviceSheetPresenter(model, &root);
        new MomentMediaOverlayHost(model, avatarStore, &root);
    };
    sections.favorites = [model, thumbnails, avatarStore](RootView& root) {
        return new FavoritesView(
            model, &root.state(), thumbnails, avatarStore,
            [model, &root](const FavoriteRecord& favorite) {
                // The model gets the request first, so it already knows the source when the chats
                // come to the front.
                model->openFavoriteSource(favorite);
                root.openChats();
            },
            [model](const SyncItemID& favID) { model->deleteFavorite(favID); });
    };
    return sections;
}

} // namespace tessarin
