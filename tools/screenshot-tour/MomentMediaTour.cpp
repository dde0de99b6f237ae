/*
 * Shoots moment media in light and in dark: the viewer's action menu, the window that forwards a
 * file to conversations, and feed cards with videos, links and missing pictures. Each of these
 * helpers holds an AppearanceScope while its widgets live and adds the appearance to the name of
 * the shot. The entry point runs them for both appearances and adds one run in which the
 * appearance changes under an open menu. Without a model only the menu and viewer shots are taken.
 */
#include "tools/screenshot-tour/MomentMediaTour.h"

#include "Tessarin/Design/AppearanceSwitch.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Media/MomentImagePreview.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentMediaForward.h"
#include "Tessarin/Moments/MomentsFeedList.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>

#include <optional>

namespace tessarin {

namespace {

// The application's palette of that appearance while a screen is built and shot.
class AppearanceScope {
public:
    // The palette belongs to the whole application, so the former one is kept and put back by the
    // destructor, on early returns too. The helpers make the scope their first local, so it ends
    // after their widgets are gone.
    explicit AppearanceScope(Appearance appearance) : m_before(QApplication::palette())
    {
        QApplication::setPalette(DesignTokens::palette(appearance));
    }
    ~AppearanceScope() { QApplication::setPalette(m_before); }

private:
    QPalette m_before;
};

// Light adds nothing to the name and dark adds its ending: "moment-cards" and "moment-cards-dark".
QString suffix(Appearance appearance)
{
    return appearance == Appearance::dark ? QStringLiteral("-dark") : QString();
}

// The white shape fills the middle third of the width and the middle half of the height. At 1200
// by 800 that is 400 by 400 from (400, 200), a circle; other proportions give an ellipse.
QUrl writePicture(const QTemporaryDir& dir, const QString& name, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.setBrush(QColor(250, 250, 250));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(size.width() / 3, size.height() / 4, size.width() / 3, size.height() / 2));
    painter.end();
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return QUrl::fromLocalFile(path);
}

// With `switchedTo`, the viewer and its open menu are shot after the appearance switched to it.
void shootActionMenu(const TourShot& shoot, const QTemporaryDir& dir, Appearance appearance,
                     std::optional<Appearance> switchedTo = std::nullopt)
{
    AppearanceScope scope(appearance);
    const MomentPreviewMedia picture{QStringLiteral("lake"), writePicture(dir, QStringLiteral("lake.png"), QSize(1200, 800), QColor(70, 130, 180)),
                                     MomentPreviewMedia::Kind::image};
    auto* state = new MediaViewerState({picture}, picture.id);
    MomentImagePreview preview(state, [](QUrl) -> QCoro::Task<bool> { co_return true; }, [](QUrl) {}, [] {});
    // From here on the preview owns the state and deletes it.
    state->setParent(&preview);
    preview.resize(1000, 720);
    preview.show();
    tourWaitUntil([&] { return !state->loading(); });
    QMenu* menu = preview.moreButton()->menu();
    // popup returns at once, where exec would block until the menu closed and leave no chance to
    // shoot it. The point passed is the button's lower left corner.
    menu->popup(preview.moreButton()->mapToGlobal(QPoint(0, preview.moreButton()->height())));
    tourWaitUntil([&] { return menu->isVisible(); }, 1000);
    if (!switchedTo) {
        shoot(QStringLiteral("viewer-actions-menu") + suffix(appearance), menu);
        menu->hide();
        return;
    }
    // The menu is still open while the appearance changes, so the next two shots show how a menu
    // and a viewer built in the old appearance look after the switch.
    switchAppearance(*switchedTo);
    shoot(QStringLiteral("viewer-actions-menu-switched") + suffix(*switchedTo), menu);
    // The menu is hidden first so that it does not lie over the viewer in the next shot.
    menu->hide();
    shoot(QStringLiteral("viewer-switched") + suffix(*switchedTo), &preview);
    // The scope puts back only the palette, so the appearance itself has to be switched back here.
    switchAppearance(appearance);
}

void shootForwardWindow(const TourShot& shoot, AppModel* model, const QUrl& file, Appearance appearance)
{
    AppearanceScope scope(appearance);
    const AppModel::ConversationList conversations = model->conversations();
    // One conversation has to succeed and another to fail, so with fewer than two there is nothing
    // to shoot.
    if (conversations.size() < 2)
        return;
    // The send callback answers true for every conversation except this second one, and sends
    // nothing. With both chosen, the first succeeds and the second fails, which gives the partly
    // sent state.
    const ConversationID failing = conversations[1].convID;
    MomentMediaForwardView window(file, model, nullptr, nullptr, [failing](QUrl, ConversationID to) -> QCoro::Task<bool> {
        co_return to != failing;
    });
    window.show();
    window.toggle(conversations[0].convID);
    shoot(QStringLiteral("moment-forward-01-choosing") + suffix(appearance), &window);
    window.toggle(failing);
    window.send();
    // The result is complete only when sending has ended; an earlier shot would catch the window
    // midway.
    tourWaitUntil([&] { return !window.sending(); });
    shoot(QStringLiteral("moment-forward-02-partly-sent") + suffix(appearance), &window);
}

MomentItem post(const QString& id, const QString& author, const QString& text)
{
    MomentItem item;
    item.id = id;
    item.authorName = author;
    item.text = text;
    // One hour before now and not a fixed date, so the age of the post is the same on each run.
    item.createdAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
    item.signatureVerified = true;
    return item;
}

void shootCards(const TourShot& shoot, AppModel* model, const QTemporaryDir& dir, Appearance appearance)
{
    AppearanceScope scope(appearance);
    MomentItem pending = post(QString(32, QLatin1Char('1')), QStringLiteral("小王"), QStringLiteral("还在下载的视频"));
    pending.video = MomentVideoItem{QString(32, QLatin1Char('a')), std::nullopt, std::nullopt, 640, 360, 42000, 0, 4};
    MomentItem failed = post(QString(32, QLatin1Char('2')), QStringLiteral("小李"), QStringLiteral("下载失败的视频"));
    // Like the pending video this one has neither file nor poster. The number before the last is 0
    // there and 3 here, and the arrived video below keeps that 3 but has a file.
    failed.video = MomentVideoItem{QString(32, QLatin1Char('b')), std::nullopt, std::nullopt, 640, 360, 9000, 3, 4};
    // A stale failure under a file that has arrived: the tile plays.
    MomentItem arrived = post(QString(32, QLatin1Char('3')), QStringLiteral("小张"), QStringLiteral("已经下载好的视频"));
    arrived.video = MomentVideoItem{QString(32, QLatin1Char('c')), QUrl::fromLocalFile(dir.filePath(QStringLiteral("clip.webm"))),
                                    writePicture(dir, QStringLiteral("poster.png"), QSize(320, 180), QColor(200, 120, 60)),
                                    640, 360, 75000, 3, 2};
    MomentItem titled = post(QString(32, QLatin1Char('4')), QStringLiteral("小赵"), QStringLiteral("推荐一篇文章"));
    titled.link = MomentLinkPayload{QStringLiteral("https://example.org/articles/spring"), QStringLiteral("春天的第一场旅行"),
                                    QStringLiteral("三月到五月是徒步的好时节，这里整理了五条适合周末的路线。"), std::nullopt};
    MomentItem bare = post(QString(32, QLatin1Char('5')), QStringLiteral("小钱"), QStringLiteral("没有标题的链接"));
    // All three optional parts are left out, so the card has only the address to go by.
    bare.link = MomentLinkPayload{QStringLiteral("https://example.org/no-title"), std::nullopt, std::nullopt, std::nullopt};
    // A long title alone takes the card's two lines.
    MomentItem longTitle = post(QString(32, QLatin1Char('6')), QStringLiteral("小孙"), QStringLiteral("标题很长的链接"));
    longTitle.link = MomentLinkPayload{QStringLiteral("https://example.org/long"),
                                       QStringLiteral("城市慢行指南：沿着老街、河岸与公园，用一个下午走完这座城市最安静的角落"),
                                       std::nullopt, std::nullopt};

    MacMomentInteractionState interaction;
    // The interaction state and the loader are declared before the feed that gets their addresses,
    // so they outlive it.
    LocalImageThumbnailLoader thumbnails;
    MomentsFeedList feed(model, &interaction, &thumbnails, nullptr);
    feed.setActions({}, {});
    feed.setItems({pending, failed, arrived, titled, bare, longTitle});
    // The height is asked for after the items are set, so it follows from the cards and not from
    // an empty list.
    feed.resize(640, feed.sizeHint().height());
    feed.show();
    // The condition never holds, so this is a plain pause up to the limit of 300.
    tourWaitUntil([] { return false; }, 300); // the poster decodes off the main thread
    shoot(QStringLiteral("moment-cards") + suffix(appearance), &feed);
}

// Pictures that failed to download and one still on its way.
void shootPictureTiles(const TourShot& shoot, AppModel* model, Appearance appearance)
{
    AppearanceScope scope(appearance);
    MomentItem pictures = post(QString(32, QLatin1Char('7')), QStringLiteral("小周"), QStringLiteral("周末爬山的照片"));
    // Two failed ids and one pending picture are set, and no picture that could be shown.
    pictures.failedImageIDs = {QString(32, QLatin1Char('d')), QString(32, QLatin1Char('e'))};
    pictures.pendingImages = 1;
    MacMomentInteractionState interaction;
    LocalImageThumbnailLoader thumbnails;
    MomentsFeedList feed(model, &interaction, &thumbnails, nullptr);
    feed.setActions({}, {});
    feed.setItems({pictures});
    feed.resize(640, feed.sizeHint().height());
    feed.show();
    shoot(QStringLiteral("moment-pictures-failed-and-pending") + suffix(appearance), &feed);
}

} // namespace

void shootMomentMediaScreens(const TourShot& shoot, AppModel* model)
{
    QTemporaryDir dir;
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        shootActionMenu(shoot, dir, appearance);
        // The switch under an open menu is shot in one direction only, from light to dark.
        if (appearance == Appearance::light)
            shootActionMenu(shoot, dir, appearance, Appearance::dark);
        if (model) {
            // The picture is written again under the same name in each pass; only the appearance
            // differs between the two.
            shootForwardWindow(shoot, model, writePicture(dir, QStringLiteral("forward.png"), QSize(60, 40), Qt::gray), appearance);
            shootCards(shoot, model, dir, appearance);
            shootPictureTiles(shoot, model, appearance);
        }
    }
}

} // namespace tessarin
