/*
 * Checks the rules that fence in a document preview shown as a web page: which file an address
 * resolves to, which content type it gets, when the document is handed out, and where the page may
 * go. Tables of inputs and expected results run through functions that are called without an
 * object, while messages are fed to a real controller and bridge. A generation number links two of
 * the tests: the page address carries it as the parameter v of its src value, and the file handler
 * admits a request when that value matches the current generation.
 */
#include "Tessarin/Web/PreviewSchemeHandlers.h"
#include "Tessarin/Web/PreviewWebController.h"
#include "Tessarin/Web/PreviewWebPage.h"
#include "Tessarin/Platform/WebEngine/WebEngineFlags.h"
#include "Tessarin/Web/SealedWebProfile.h"

#include <QDir>
#include <QFile>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QSignalSpy>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace tessarin;

namespace {

// Returns void because ASSERT_TRUE needs that. A failed open leaves this helper early but does not
// stop the calling test, which then fails on the file it expected.
void writeFile(const QString& path, const QByteArray& data)
{
    // QFile::open does not create folders, so css has to exist before app.css can be written into
    // it.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// The path comes in already percent-encoded. Strict parsing turns a malformed address into an
// invalid QUrl instead of repairing it, so a table entry is never silently changed into a
// different request.
QUrl appURL(const QString& encodedPath, const QString& host = QStringLiteral("local"))
{
    return QUrl(QStringLiteral("qelv-app://") + host + encodedPath, QUrl::StrictMode);
}

} // namespace

// The root holds a page, a stylesheet and two links, and the secret lies one level above it. An
// address may use dots, doubled slashes or links as long as the file it ends at is under the root.
TEST(PreviewSchemeHandlerTest, PagePathsStayInsideThePageFolder)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("PreviewWeb"));
    writeFile(root + QStringLiteral("/preview.html"), "page");
    writeFile(root + QStringLiteral("/css/app.css"), "css");
    writeFile(dir.filePath(QStringLiteral("secret")), "secret");
    // The link sits inside the root but its target does not, so comparing the text of the path
    // would let it through. The second link, in, points back into the root and has to keep
    // working.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("secret")), root + QStringLiteral("/out")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/preview.html"), root + QStringLiteral("/in")));
    // Canonical paths are expected because the temporary folder may itself be reached through a
    // link, and because resolve returns a link's target: /in yields the path of preview.html.
    const QString page = QFileInfo(root + QStringLiteral("/preview.html")).canonicalFilePath();
    const QString css = QFileInfo(root + QStringLiteral("/css/app.css")).canonicalFilePath();
    struct Case {
        QUrl url;
        // Empty means that the address is refused, whether for its path, its host or its scheme.
        std::optional<QString> file;
    };
    // The number of steps up decides: /css/../preview.html leaves css and lands in the root, while
    // /css/../../secret goes one level further and is refused. Encoded dots and slashes must end
    // the same way as plain ones.
    const Case cases[] = {
        {appURL("/preview.html"), page},
        {appURL("//preview.html"), page},
        {appURL("/css/app.css"), css},
        {appURL("/css/../preview.html"), page},
        {appURL("/in"), page},
        {appURL("/"), std::nullopt},
        {appURL(""), std::nullopt},
        {appURL("/../secret"), std::nullopt},
        {appURL("/css/../../secret"), std::nullopt},
        {appURL("/%2e%2e/secret"), std::nullopt},
        {appURL("/css/%2E%2E%2F..%2Fsecret"), std::nullopt},
        {appURL("/out"), std::nullopt},
        {appURL("/preview.html", QStringLiteral("other")), std::nullopt},
        {QUrl(QStringLiteral("qelv-file://local/preview.html")), std::nullopt},
    };
    for (const Case& c : cases) {
        // The loop shares one EXPECT_EQ, so the trace is what tells which address failed.
        SCOPED_TRACE(c.url.toString().toStdString());
        EXPECT_EQ(PreviewAppSchemeHandler::resolve(root, c.url), c.file);
    }
    // A root that does not exist gives an empty result, even for a path that would be fine
    // elsewhere.
    EXPECT_EQ(PreviewAppSchemeHandler::resolve(dir.filePath(QStringLiteral("missing")), appURL("/preview.html")),
              std::nullopt);
    // The page shipped with the application is where the handler looks by default.
    EXPECT_TRUE(PreviewAppSchemeHandler::resolve(QStringLiteral(":/PreviewWeb"), appURL("/preview.html")).has_value());
    // The root check has to hold for Qt resource paths too: this address climbs from the page
    // folder towards another resource folder.
    EXPECT_FALSE(PreviewAppSchemeHandler::resolve(QStringLiteral(":/PreviewWeb"), appURL("/../i18n/tessarin_en.qm")));
}

TEST(PreviewSchemeHandlerTest, TypesComeFromTheExtensionOfTheRequestedName)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/app.mjs", "text/javascript"}, {"/preview.js", "text/javascript"}, {"/preview.html", "text/html"},
        {"/preview.css", "text/css"},    {"/report.PDF", "application/pdf"}, {"/LICENSE", "application/octet-stream"},
        {"/a.qqqzz", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases)
        EXPECT_EQ(previewContentType(QString::fromUtf8(path)), QByteArray(type)) << path;
}

// The file name in the path plays no part in admission, so "anything" passes with v=3. The
// generation is compared strictly: 03 is the same number as 3 and is still refused, as are a
// missing v, another host and another scheme.
TEST(PreviewSchemeHandlerTest, TheDocumentIsServedOnlyForTheCurrentGeneration)
{
    const struct {
        const char* url;
        bool admitted;
    } cases[] = {
        {"qelv-file://local/a.docx?v=3", true},
        {"qelv-file://local/anything?v=3", true},
        {"qelv-file://local/a.docx?v=2", false},
        {"qelv-file://local/a.docx?v=03", false},
        {"qelv-file://local/a.docx", false},
        {"qelv-file://local/a.docx?w=3", false},
        {"qelv-file://other/a.docx?v=3", false},
        {"qelv-app://local/a.docx?v=3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewFileSchemeHandler::admits(QUrl(QString::fromUtf8(c.url)), 3), c.admitted) << c.url;
    // The page may ask for a beginning only; anything else is the whole file.
    const struct {
        const char* url;
        // Empty means no limit. A value counts when it is a plain positive number; 0, -5, 5x and
        // an encoded plus sign do not cause a refusal but fall back to no limit.
        std::optional<qint64> limit;
    } limits[] = {
        {"qelv-file://local/a.log?v=3&bytes=4194305", 4194305},
        {"qelv-file://local/a.log?v=3", std::nullopt},
        {"qelv-file://local/a.log?v=3&bytes=0", std::nullopt},
        {"qelv-file://local/a.log?v=3&bytes=-5", std::nullopt},
        {"qelv-file://local/a.log?v=3&bytes=%2B5", std::nullopt},
        {"qelv-file://local/a.log?v=3&bytes=5x", std::nullopt},
    };
    for (const auto& l : limits)
        EXPECT_EQ(PreviewFileSchemeHandler::byteLimit(QUrl(QString::fromUtf8(l.url))), l.limit) << l.url;
}

// The src value is a complete address inside another address, so it is encoded twice. Decoding the
// outer query once must leave the inner %20 in place, or the page would request a name with a bare
// space. The extension is lowered to pdf, while the name keeps its case.
TEST(PreviewSchemeHandlerTest, AddressesCarryTheNameTheExtensionAndTheGeneration)
{
    const QUrl page = PreviewWebController::pageURL(QStringLiteral("Quarterly Report.PDF"), 3,
                                                    PreviewWebController::Chrome::desktop);
    EXPECT_EQ(page.scheme(), QStringLiteral("qelv-app"));
    EXPECT_EQ(page.path(), QStringLiteral("/preview.html"));
    const QUrlQuery query(page);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("src"), QUrl::FullyDecoded),
              QStringLiteral("qelv-file://local/Quarterly%20Report.PDF?v=3"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), QStringLiteral("Quarterly Report.PDF"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("ext"), QUrl::FullyDecoded), QStringLiteral("pdf"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("chrome"), QUrl::FullyDecoded), QStringLiteral("desktop"));
    // A name with the query's own characters stays one value.
    const QUrl tricky = PreviewWebController::pageURL(QStringLiteral("a&chrome=mobile#x?.md"), 1,
                                                      PreviewWebController::Chrome::desktop);
    // Left unencoded, the ampersand would cut the name down to "a" and the hash would end the
    // query.
    EXPECT_EQ(QUrlQuery(tricky).queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded),
              QStringLiteral("a&chrome=mobile#x?.md"));
    // The chrome=mobile inside the name must not be read as a parameter that competes with the
    // real one.
    EXPECT_EQ(QUrlQuery(tricky).queryItemValue(QStringLiteral("chrome"), QUrl::FullyDecoded), QStringLiteral("desktop"));
    // The extension is what follows the last dot, whatever other characters the name holds.
    EXPECT_EQ(QUrlQuery(tricky).queryItemValue(QStringLiteral("ext"), QUrl::FullyDecoded), QStringLiteral("md"));
}

// Two separate gates are tested: blocks judges a request by its scheme, and allowsNavigation
// compares a target with the page that was loaded. QUrl lowers the scheme while parsing, so WSS is
// treated like wss.
TEST(PreviewSchemeHandlerTest, TheNetworkAndOtherPlacesAreNeverReached)
{
    for (const char* url : {"http://example.com/", "https://127.0.0.1:1/x", "ws://h/", "WSS://h/", "ftp://h/f"})
        EXPECT_TRUE(NetworkBlockInterceptor::blocks(QUrl(QString::fromUtf8(url)))) << url;
    for (const char* url : {"qelv-app://local/preview.html", "qelv-file://local/a?v=1", "data:text/plain,x"})
        EXPECT_FALSE(NetworkBlockInterceptor::blocks(QUrl(QString::fromUtf8(url)))) << url;
    struct Navigation {
        const char* url;
        bool mainFrame;
        bool allowed;
    };
    // Only the page the application loaded: a document's link to the page with parameters of
    // its own, or to another file of the page's folder, goes nowhere.
    const QUrl page(QStringLiteral("qelv-app://local/preview.html?src=qelv-file://local/a.docx%3Fv%3D1&ext=docx"));
    // The whole address has to match, query included: changing ext=docx to ext=md is enough for a
    // refusal. The exact page is also refused outside the main frame, and about:blank is accepted
    // there although it is not the page.
    for (const Navigation& n : {Navigation{"qelv-app://local/preview.html?src=qelv-file://local/a.docx%3Fv%3D1&ext=docx", true, true},
                                Navigation{"about:blank", true, true},
                                Navigation{"qelv-app://local/preview.html?src=qelv-file://local/a.docx%3Fv%3D1&ext=docx", false, false},
                                Navigation{"qelv-app://local/preview.html?src=qelv-file://local/a.docx%3Fv%3D1&ext=md", true, false},
                                Navigation{"qelv-app://local/preview.html", true, false},
                                Navigation{"qelv-app://local/vendor/purify.min.js", true, false},
                                Navigation{"qelv-file://local/a.docx?v=1", true, false},
                                Navigation{"file:///etc/passwd", true, false},
                                Navigation{"https://example.com/", true, false},
                                Navigation{"javascript:alert(1)", true, false}})
        EXPECT_EQ(PreviewWebPage::allowsNavigation(QUrl(QString::fromUtf8(n.url)), n.mainFrame, page), n.allowed) << n.url;
    // With an empty loaded address there is nothing to match, so even the preview page is refused.
    EXPECT_FALSE(PreviewWebPage::allowsNavigation(QUrl(QStringLiteral("qelv-app://local/preview.html")), true, QUrl()));
}

// One controller takes the messages in turn, so a result depends on the state that the previous
// message left behind.
TEST(PreviewSchemeHandlerTest, PageMessagesAreJSONStringsOfKnownTypes)
{
    PreviewWebController controller;
    QSignalSpy states(&controller, &PreviewWebController::stateChanged);
    struct Case {
        const char* body;
        DocumentPreviewState state;
    };
    // Unknown extra fields do no harm, and an error whose reason is missing or not a string is
    // reported as corrupt.
    const Case cases[] = {
        {R"({"type":"ready"})", DocumentPreviewState::ready()},
        {R"({"type":"error","reason":"unsupported"})", DocumentPreviewState::failed("unsupported")},
        {R"({"type":"ready","extra":1})", DocumentPreviewState::ready()},
        {R"({"type":"error","reason":7})", DocumentPreviewState::failed("corrupt")},
        {R"({"type":"error"})", DocumentPreviewState::failed("corrupt")},
    };
    for (const Case& c : cases) {
        controller.handleMessage(QString::fromUtf8(c.body));
        EXPECT_EQ(controller.state(), c.state) << c.body;
    }
    // The last case left a failed state, so a rejected message that was wrongly read as ready
    // would show up as a change.
    const DocumentPreviewState before = controller.state();
    // Covers an unknown type, a type that is no string, a missing type, an array, text that is not
    // JSON, JSON wrapped in a second layer of quotes, and empty input.
    for (const char* ignored : {R"({"type":"navigate","url":"https://x"})", R"({"type":1})", R"({"kind":"ready"})",
                                R"(["ready"])", "ready", R"("{\"type\":\"ready\"}")", ""})
        controller.handleMessage(QString::fromUtf8(ignored));
    EXPECT_EQ(controller.state(), before);

    controller.handleMessage(QStringLiteral(R"({"type":"page","current":2,"total":9})"));
    EXPECT_EQ(controller.page(), (std::pair<qint64, qint64>(2, 9)));
    // A text, a fraction and a missing field must each leave the pair 2 of 9 untouched, with no
    // partial update of the total.
    for (const char* bad : {R"({"type":"page","current":"3","total":9})", R"({"type":"page","current":1.5,"total":9})",
                            R"({"type":"page","total":9})"})
        controller.handleMessage(QString::fromUtf8(bad));
    EXPECT_EQ(controller.page(), (std::pair<qint64, qint64>(2, 9)));

    // Only strings reach the controller: an object posted as such is dropped by the bridge.
    PreviewWebBridge bridge;
    QSignalSpy messages(&bridge, &PreviewWebBridge::message);
    bridge.postMessage(QJsonObject{{QStringLiteral("type"), QStringLiteral("ready")}});
    bridge.postMessage(QJsonValue(5));
    bridge.postMessage(QJsonValue(QStringLiteral(R"({"type":"ready"})")));
    ASSERT_EQ(messages.count(), 1);
}

// The user's switches come first, trimmed at both ends but with inner spacing kept, and the
// application's follow. The heap limit is added when the user gave no --js-flags, because a second
// such switch would override the first.
TEST(PreviewSchemeHandlerTest, TheEngineSwitchesKeepTheUsersOwn)
{
    struct Case {
        const char* user;
        const char* flags;
    };
    const Case cases[] = {
        {"", "--force-webrtc-ip-handling-policy=disable_non_proxied_udp --js-flags=--max-old-space-size=1024"},
        {" --disable-gpu  --lang=en ",
         "--disable-gpu  --lang=en --force-webrtc-ip-handling-policy=disable_non_proxied_udp --js-flags=--max-old-space-size=1024"},
        // The user's own script flags stay as they are; the policy comes last, so it holds.
        {"--js-flags=--expose-gc --force-webrtc-ip-handling-policy=default",
         "--js-flags=--expose-gc --force-webrtc-ip-handling-policy=default "
         "--force-webrtc-ip-handling-policy=disable_non_proxied_udp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sealedWebEngineFlags(c.user), QByteArray(c.flags)) << c.user;
}
