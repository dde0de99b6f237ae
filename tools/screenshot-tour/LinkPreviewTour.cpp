/*
 * Opens the link preview sheet on local addresses that load, hang or refuse the connection, and
 * takes a picture of each state. One helper builds a fresh sheet per picture, waits for the state
 * asked for, clicks the favorite button if told to, and shoots. The states come from a small web
 * server, a listener that never answers and a port that was just closed, so no outside network is
 * needed. The saving states come from coroutines handed in as the favorite action.
 */
#include "tools/screenshot-tour/LinkPreviewTour.h"

#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Moments/MomentLinkPreview.h"
#include "tests/support/LocalWebServer.h"
#include "tests/support/WebPageOf.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QPushButton>
#include <QTcpServer>
#include <QtWebEngineCore/QWebEnginePage>

namespace tessarin {

namespace {

// Names the state to wait for before the picture: the end of a load, no particular state, or a
// visible error panel.
enum class Wait { loaded, loading, failed };

// Without a `favorite` the sheet may have no favorite button, so `saveFirst` is only acted on when
// there is one.
void shootPreview(const TourShot& shoot, const QString& name, const QUrl& url, Appearance appearance, Wait wait,
                  MomentLinkPreview::Favorite favorite = {}, bool saveFirst = false)
{
    MomentLinkPreview preview(url, [] {}, std::move(favorite));
    preview.setPalette(DesignTokens::palette(appearance));
    preview.resize(800, 620);
    preview.show();
    bool finished = false;
    // The flag is set on any end of a load; the signal's success argument is not looked at.
    QObject::connect(test::webPageOf(preview.webView()), &QWebEnginePage::loadFinished, [&] { finished = true; });
    if (wait == Wait::loaded)
        tourWaitUntil([&] { return finished; }, 15000);
    else if (wait == Wait::failed)
        tourWaitUntil([&] { return preview.errorPanel()->isVisible(); }, 15000);
    // The wait ends as soon as the button no longer reads 收藏, whatever it changes to, so it serves
    // a save that succeeds and one that is still running alike.
    if (saveFirst && preview.favoriteButton()) {
        preview.favoriteButton()->click();
        tourWaitUntil([&] { return preview.favoriteButton()->text() != QStringLiteral("收藏"); }, 5000);
    }
    tourWaitUntil([] { return false; }, 300); // the page paints on a process of its own
    shoot(name, &preview);
}

} // namespace

void shootLinkPreviewScreens(const TourShot& shoot)
{
    test::LocalWebServer server;
    server.setPage(QStringLiteral("/article"),
                   "<html><head><meta charset=utf-8><title>春季徒步路线推荐</title></head>"
                   "<body style=\"font-family:sans-serif;margin:32px;line-height:1.6\">"
                   "<h1>春季徒步路线推荐</h1><p>三月到五月是徒步的好时节。这里整理了五条适合周末的路线，"
                   "从城市近郊的步道到半天往返的山脊。</p><h2>一、湖边环线</h2>"
                   "<p>全程 8 公里，沿湖而行，坡度平缓，适合带孩子的家庭。</p><h2>二、竹林古道</h2>"
                   "<p>全程 12 公里，石板路为主，雨后注意防滑。</p></body></html>");
    shootPreview(shoot, QStringLiteral("link-preview-01-page"), server.url(QStringLiteral("/article")), Appearance::light,
                 Wait::loaded);
    shootPreview(shoot, QStringLiteral("link-preview-02-page-dark"), server.url(QStringLiteral("/article")),
                 Appearance::dark, Wait::loaded);

    // A server that takes the connection and never answers keeps the page loading.
    QTcpServer silent;
    // No port is given, so the system picks a free one, which is then read back for the address.
    silent.listen(QHostAddress::LocalHost);
    shootPreview(shoot, QStringLiteral("link-preview-03-loading"),
                 QUrl(QStringLiteral("http://127.0.0.1:%1/slow").arg(silent.serverPort())), Appearance::light,
                 Wait::loading);

    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    // The port must be read before the server closes, as a closed server reports port 0. Nothing
    // listens there afterwards, so the connection is refused at once.
    const QUrl unreachable(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    shootPreview(shoot, QStringLiteral("link-preview-04-failed"), unreachable, Appearance::light, Wait::failed);
    shootPreview(shoot, QStringLiteral("link-preview-05-failed-dark"), unreachable, Appearance::dark, Wait::failed);

    // A post's link: the sheet's favorite saves the post.
    const auto saves = [](bool saved) {
        return [saved]() -> QCoro::Task<bool> { co_return saved; };
    };
    shootPreview(shoot, QStringLiteral("link-preview-06-post"), server.url(QStringLiteral("/article")), Appearance::light,
                 Wait::loaded, saves(true));
    shootPreview(shoot, QStringLiteral("link-preview-07-post-saved-dark"), server.url(QStringLiteral("/article")),
                 Appearance::dark, Wait::loaded, saves(true), true);
    shootPreview(shoot, QStringLiteral("link-preview-08-post-not-saved"), server.url(QStringLiteral("/article")),
                 Appearance::light, Wait::loaded, saves(false), true);
    // While the save runs the button takes no further click. The save waits on a future: awaiting
    // a private signal such as objectNameChanged binds its tag argument to a null reference.
    QPromise<void> saving;
    saving.start();
    const auto waits = [saved = saving.future()]() -> QCoro::Task<bool> {
        // The copy lives in the coroutine's frame, so the future stays valid while the save is
        // suspended, even if the lambda that captured it is gone.
        QFuture<void> done = saved;
        co_await done;
        co_return true;
    };
    shootPreview(shoot, QStringLiteral("link-preview-09-post-saving-dark"), server.url(QStringLiteral("/article")),
                 Appearance::dark, Wait::loaded, waits, true);
    // Finished only after the picture, so the save is still pending while the button is drawn.
    saving.finish();
}

} // namespace tessarin
