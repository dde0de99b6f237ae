/*
 * Checks an in-app window for web links in three layers: static rules on addresses, titles and
 * failure texts, then the live window, then the hook that opens it from the model. The page tests
 * load from a local server or point at a loopback port, so they need no outside network. Loading,
 * script and history changes arrive through the event loop, so such a test shows the window or
 * acts on it, waits for a signal or a condition, and only then reads the labels and buttons. The
 * hook test drives the model's external page address and watches the window follow it.
 */
#include "Tessarin/Design/ContentUnavailableView.h"
#include "TessarinCore/Connection/Wakeup.h"
#include "Tessarin/Moments/MomentLinkPreview.h"
#include "Tessarin/Moments/MomentLinkPreviewHook.h"
#include "tests/model/ModelFixture.h"
#include "tests/support/LocalWebServer.h"
#include "tests/support/WebPageOf.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtWebEngineCore/QWebEngineHistory>
#include <QtWebEngineWidgets/QWebEngineView>

#include <gtest/gtest.h>

using namespace tessarin;
using namespace tessarin::test;

namespace {

// Reaches the QWebEnginePage behind the view, whose load signals, script runner and history the
// tests need besides what preview.page() gives them.
QWebEnginePage* webPage(const MomentLinkPreview& preview)
{
    return webPageOf(preview.webView());
}

// Waits until the page has finished a load, however it ended.
bool waitForLoad(MomentLinkPreview& preview)
{
    // The spy sees only signals sent after it is made, so call this straight after show() or
    // load(), before events run again. A failed load also sends loadFinished and so counts as
    // true; false means 20 seconds passed without one.
    QSignalSpy finished(webPage(preview), &QWebEnginePage::loadFinished);
    return finished.wait(20000);
}

// Runs the event loop between checks of the condition and returns as soon as it holds, or false
// after 20 seconds. It serves states that no single load signal marks, such as a title after going
// back.
bool eventually(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 20000);
}

} // namespace

TEST(MomentLinkPreviewTest, OnlyWebAddressesWithAHostAreOpened)
{
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://example.com/a", true},
        {"https://example.com", true},
        {"HTTPS://Example.com/path?q=1", true},
        {"file:///etc/passwd", false},
        {"file://host/share", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"qelv-file://local/a.docx", false},
        {"qelv-app://local/preview.html", false},
        {"ftp://example.com/a", false},
        {"ws://example.com/", false},
        {"mailto:a@example.com", false},
        {"about:blank", false},
        {"https://", false},
        {"example.com", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MomentLinkPage::allowsURL(QUrl(QString::fromUtf8(c.url))), c.allowed) << c.url;
}

TEST(MomentLinkPreviewTest, TheTitleFallsBackToTheHostThenToALinkWord)
{
    EXPECT_EQ(MomentLinkPreview::titleText(QStringLiteral("新闻"), QUrl(QStringLiteral("https://a.example/x"))),
              QStringLiteral("新闻"));
    EXPECT_EQ(MomentLinkPreview::titleText({}, QUrl(QStringLiteral("https://a.example/x"))), QStringLiteral("a.example"));
    // A mailto address keeps "a@b" in its path, so its host is empty and only the link word is
    // left.
    EXPECT_EQ(MomentLinkPreview::titleText({}, QUrl(QStringLiteral("mailto:a@b"))), QStringLiteral("链接"));
}

TEST(MomentLinkPreviewTest, AFailedLoadSaysWhetherTheNetworkOrThePageFailed)
{
    using S = MomentLinkPage::Status;
    using D = MomentLinkPage::ErrorDomain;
    const QString network = QStringLiteral("请检查网络后点击刷新。");
    const QString page = QStringLiteral("页面加载失败，请重试。");
    // No text means there is no failure to explain: the load succeeded, was stopped, or the server
    // did answer, if with an error status. A certificate failure counts with connection and DNS as
    // a network matter.
    const struct {
        S status;
        D domain;
        std::optional<QString> text;
    } cases[] = {
        {S::succeeded, D::none, std::nullopt},
        {S::stopped, D::none, std::nullopt},
        {S::failed, D::httpStatusCode, std::nullopt},
        {S::failed, D::connection, network},
        {S::failed, D::dns, network},
        {S::failed, D::certificate, network},
        {S::failed, D::http, page},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MomentLinkPreview::failureText(c.status, c.domain), c.text) << int(c.status) << " " << int(c.domain);
}

TEST(MomentLinkPreviewTest, APageShowsItsTitleAndTheBackButtonFollowsTheHistory)
{
    LocalWebServer server;
    server.setPage(QStringLiteral("/first"), "<html><head><title>第一页</title></head><body>"
                                             "</body></html>");
    server.setPage(QStringLiteral("/second"), "<html><body>no title</body></html>");
    MomentLinkPreview preview(server.url(QStringLiteral("/first")), [] {});
    preview.show();
    ASSERT_TRUE(waitForLoad(preview));
    EXPECT_EQ(preview.titleLabel()->text(), QStringLiteral("第一页"));
    EXPECT_FALSE(preview.backButton()->isEnabled());
    EXPECT_TRUE(preview.errorPanel()->isHidden());

    preview.page()->load(server.url(QStringLiteral("/second")));
    ASSERT_TRUE(waitForLoad(preview));
    // The second page has no title element, so the label falls back to the host of the server's
    // address.
    EXPECT_EQ(preview.titleLabel()->text(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(preview.backButton()->isEnabled());

    // The browser gets the page shown now, not the first one.
    QUrl launched;
    preview.setLauncher([&](const QUrl& url) {
        launched = url;
        return true;
    });
    preview.browserButton()->click();
    EXPECT_EQ(launched, server.url(QStringLiteral("/second")));

    preview.backButton()->click();
    // Going back is awaited by its title, so the button is read only when the first page, with
    // nothing before it in the history, is shown again.
    EXPECT_TRUE(eventually([&] { return preview.titleLabel()->text() == QStringLiteral("第一页"); }));
    EXPECT_FALSE(preview.backButton()->isEnabled());
}

TEST(MomentLinkPreviewTest, ANewWindowOpensInThePageOnlyForAWebAddress)
{
    LocalWebServer server;
    server.setPage(QStringLiteral("/start"),
                   "<html><head><title>start</title></head><body>"
                   "</body></html>");
    server.setPage(QStringLiteral("/other"), "<html><head><title>other</title></head><body></body></html>");
    MomentLinkPreview preview(server.url(QStringLiteral("/start")), [] {});
    preview.show();
    ASSERT_TRUE(waitForLoad(preview));
    // A window a script asks for opens in this page, when it is on the web.
    webPage(preview)->runJavaScript(QStringLiteral("window.open('file:///etc/hostname')"));
    webPage(preview)->runJavaScript(QStringLiteral("window.open('qelv-app://local/preview.html')"));
    // The relative address resolves against the start page and so is a web address. It is asked
    // for last: had one of the two before it been opened, the history would hold more than the two
    // entries for /start and /other.
    webPage(preview)->runJavaScript(QStringLiteral("window.open('/other')"));
    EXPECT_TRUE(eventually([&] { return preview.titleLabel()->text() == QStringLiteral("other"); }));
    EXPECT_EQ(preview.page()->url(), server.url(QStringLiteral("/other")));
    EXPECT_EQ(webPage(preview)->history()->count(), 2);
}

TEST(MomentLinkPreviewTest, APagesScriptDialogsAreNotShown)
{
    // A page that asks again at once held the whole application in one modal box after another.
    LocalWebServer server;
    // The title changes only after the three calls have returned, so it proves that the script was
    // not held up. A declined confirm gives false and a declined prompt gives null, hence
    // "answered false null".
    server.setPage(QStringLiteral("/asking"),
                   "<html><head><title>asking</title></head><body><script>"
                   "alert('a'); var c = confirm('b'); var p = prompt('c', 'd');"
                   "document.title = 'answered ' + c + ' ' + p;"
                   "</script></body></html>");
    int boxes = 0;
    QTimer closer;
    // A modal box runs its own event loop, in which this timer still fires. Should a box appear,
    // it is counted and rejected, so the test fails on the count instead of hanging.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QDialog*>(window); box && box->isVisible()) {
                ++boxes;
                box->reject();
            }
        }
    });
    closer.start(50);
    MomentLinkPreview preview(server.url(QStringLiteral("/asking")), [] {});
    preview.show();
    EXPECT_TRUE(eventually([&] { return preview.page()->title().startsWith(QStringLiteral("answered")); }));
    EXPECT_EQ(preview.page()->title(), QStringLiteral("answered false null"));
    EXPECT_EQ(boxes, 0);
}

TEST(MomentLinkPreviewTest, APageThatCannotBeReachedShowsTheNetworkPanelUntilReloaded)
{
    // Listening makes the system pick a free port; closing again leaves an address where nothing
    // answers, so the connection is refused without a long timeout.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    MomentLinkPreview preview(url, [] {});
    preview.show();
    ASSERT_TRUE(eventually([&] { return preview.errorPanel()->isVisible(); }));
    EXPECT_EQ(preview.errorPanel()->descriptionLabel()->text(), QStringLiteral("请检查网络后点击刷新。"));
    EXPECT_EQ(preview.titleLabel()->text(), QStringLiteral("127.0.0.1"));

    // The spy has to exist before the click, or a loadStarted sent at once would be missed. The
    // panel is checked at the start of the load because the port is still closed and the new load
    // can fail again.
    QSignalSpy started(webPage(preview), &QWebEnginePage::loadStarted);
    preview.reloadButton()->click();
    ASSERT_TRUE(started.wait(20000));
    EXPECT_TRUE(preview.errorPanel()->isHidden());
}

TEST(MomentLinkPreviewTest, EscapeAndTheCloseButtonClose)
{
    int closes = 0;
    MomentLinkPreview preview(QUrl(QStringLiteral("http://127.0.0.1:9/")), [&] { ++closes; });
    preview.show();
    preview.closeButton()->click();
    EXPECT_EQ(closes, 1);
    // The window is a local object that outlives its first close, so the same one is shown again
    // and the second way of closing must bring the count to 2.
    preview.show();
    preview.activateWindow();
    // Qt matches shortcuts against the active window, so the key waits for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
    QTest::keyClick(&preview, Qt::Key_Escape);
    EXPECT_EQ(closes, 2);
}

TEST(MomentLinkPreviewTest, TheFavoriteButtonSaysHowEachSaveEnded)
{
    const QUrl url(QStringLiteral("http://127.0.0.1:9/"));
    // Without a save action there is no favorite button at all, not a disabled one.
    EXPECT_FALSE(MomentLinkPreview(url, [] {}).favoriteButton());

    // The first save succeeds and the second fails. These three locals are declared before the
    // preview and so outlive it, as the save action refers to them.
    QList<bool> outcomes{true, false};
    int saves = 0;
    Wakeup release;
    MomentLinkPreview preview(url, [] {}, [&]() -> QCoro::Task<bool> {
        // The count rises before the first suspension, so a test can read it right after a click.
        // A third save would index past the two outcomes.
        const bool saved = outcomes.at(saves++);
        co_await release.wait();
        co_return saved;
    });
    preview.show();
    QPushButton* favorite = preview.favoriteButton();
    ASSERT_TRUE(favorite);
    EXPECT_TRUE(favorite->isVisible());
    EXPECT_EQ(favorite->text(), QStringLiteral("收藏"));
    // A double click saves the post once: the second click comes while the first save runs.
    QTest::mouseClick(favorite, Qt::LeftButton);
    QTest::mouseClick(favorite, Qt::LeftButton);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(favorite->text(), QStringLiteral("收藏中…"));
    // Lets the waiting save go on to its result. The second save waits anew and needs a wake of
    // its own.
    release.wakeAll();
    EXPECT_TRUE(eventually([&] { return favorite->text() == QStringLiteral("已收藏"); }));
    // Once it has ended, a click saves again and the text follows it.
    EXPECT_TRUE(favorite->isEnabled());
    favorite->click();
    EXPECT_EQ(saves, 2);
    release.wakeAll();
    EXPECT_TRUE(eventually([&] { return favorite->text() == QStringLiteral("收藏失败"); }));
    // The count is still 2, so a failed save is not tried again by itself.
    EXPECT_EQ(saves, 2);
}

class MomentLinkPreviewHookTest : public ModelFixture {};

TEST_F(MomentLinkPreviewHookTest, ThePublishedPageOpensAWindowThatClearsItWhenClosed)
{
    makeModel();
    QWidget anchor;
    MomentLinkPreviewHook hook(model.get(), &anchor);
    EXPECT_FALSE(hook.window());

    const QUrl first(QStringLiteral("http://127.0.0.1:9/a"));
    model->setExternalPageURL(first);
    // No wait stands between publishing and this check: the hook must make the window within the
    // setter call.
    ASSERT_TRUE(hook.window());
    EXPECT_TRUE(hook.window()->isVisible());
    EXPECT_EQ(hook.window()->url(), first);
    EXPECT_GE(hook.window()->width(), 620);

    // Another page replaces the window.
    const QUrl second(QStringLiteral("https://127.0.0.1:9/b"));
    model->setExternalPageURL(second);
    ASSERT_TRUE(hook.window());
    EXPECT_EQ(hook.window()->url(), second);

    // Closing works back on the model: the published address is cleared and the hook lets go of
    // its window, both before close() returns.
    hook.window()->close();
    EXPECT_TRUE(model->externalPageURL().isEmpty());
    EXPECT_FALSE(hook.window());

    // Nothing but the web opens in it.
    model->setExternalPageURL(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(hook.window());
}
