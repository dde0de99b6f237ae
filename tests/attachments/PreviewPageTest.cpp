/*
 * Runs the document preview on real web engine pages and checks what the page shows, what it
 * refuses and what it survives. The usual path is to write a file into a temporary directory, load
 * it through PreviewWebController, let settledState wait for the outcome and then question the
 * page by script through evaluate. The tests of network and file access instead serve a page of
 * their own under the qelv-app scheme and read the results it posts over a web channel. Signals
 * and script answers need the event loop, which runs inside these waits.
 */
#include "Tessarin/Web/PreviewSchemeHandlers.h"
#include "Tessarin/Web/MomentLinkWebPage.h"
#include "Tessarin/Web/PreviewWebController.h"
#include "Tessarin/Web/PreviewWebPage.h"
#include "Tessarin/Web/SealedWebProfile.h"
#include "tests/attachments/OfficeFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QNetworkDatagram>
#include <QPainter>
#include <QPdfWriter>
#include <QtPrintSupport/QPrinter>
#include <QUdpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QtWebChannel/QWebChannel>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineUrlScheme>

#include <gtest/gtest.h>

using namespace tessarin;
using namespace tessarin::test;

namespace {

// The file is closed, and so flushed, when the QFile goes out of scope at the return, so the
// caller gets the URL of a complete file. A file of the same name is replaced, as WriteOnly
// truncates it.
QUrl writeDocument(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(data);
    return QUrl::fromLocalFile(path);
}

// Waits until the page has said whether it shows the document.
DocumentPreviewState settledState(PreviewWebController& controller, int timeoutMs = 20000)
{
    // The spy is made only while the state is still loading: a document that settled inside load
    // would send no further signal, and the wait would last its whole time. Each change starts a
    // new wait of timeoutMs, so the limit counts from the latest change and not from the call. On
    // a timeout the loading state comes back, and the caller's comparison fails.
    if (controller.state().kind == DocumentPreviewState::Kind::loading) {
        QSignalSpy changes(&controller, &PreviewWebController::stateChanged);
        while (controller.state().kind == DocumentPreviewState::Kind::loading && changes.wait(timeoutMs)) {
        }
    }
    return controller.state();
}

// Runs a script in the page and hands back its result as text.
QString evaluate(QWebEnginePage* page, const QString& script)
{
    // An empty text is also what comes back when no answer arrives within 10 seconds, so a check
    // has to expect a text that is not empty if it is to notice a missing answer.
    QString result;
    bool done = false;
    QObject context;
    // The script's answer is a callback and no signal, so the name change of a throwaway object
    // gives QSignalSpy something to wait on. It is sent because the name goes from empty to done.
    QSignalSpy finished(&context, &QObject::objectNameChanged);
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value.toString();
        done = true;
        context.setObjectName(QStringLiteral("done"));
    });
    // An answer that is already here has sent its signal, and waiting for a second one would cost
    // the full 10 seconds.
    if (!done)
        finished.wait(10000);
    return result;
}

} // namespace

TEST(PreviewPageTest, EveryDocumentThePageRendersSaysReadyOrWhyNot)
{
    QTemporaryDir dir;
    const QByteArray hostileMarkdown = "# 标题\n\n正文 **加粗**\n\n<script>window.__ran = 'script'</script>\n\n"
                                       "<img src=x onerror=\"window.__ran = 'onerror'\">\n\n"
                                       "[link](javascript:window.__ran='link')\n";
    // A peer's few kilobytes that unpack to more than any real document: one part too large,
    // or parts each of a real size but too many of them together.
    constexpr qsizetype megabyte = 1024 * 1024;
    // Five images of 26 MB make 130 MB unpacked, while each one is smaller than the 33 MB part of
    // the unpacks cases. A run of one repeated byte deflates to a tiny fraction of its size, so
    // the file itself stays small.
    ZipEntries manyParts = wordParts(1);
    for (int k = 1; k <= 5; ++k)
        manyParts.append({QStringLiteral("word/media/image%1.png").arg(k), QByteArray(26 * megabyte, ' ')});
    // A cell whose text is markup is shown as its text.
    const QByteArray markupCell = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&lt;img src=x "
                                  "onerror=\"window.__ran = 'cell'\"&gt;</t></is></c></row>";
    // Or a package of tens of thousands of empty parts; one whose end record declares fewer
    // than it holds.
    ZipEntries emptyParts = wordParts(1);
    for (int k = 0; k < 20000; ++k)
        emptyParts.append({QStringLiteral("p/%1").arg(k), QByteArray()});
    // A ZIP end record without a comment is 22 bytes long and closes the file. Its two 16-bit
    // entry counts, for this disk and in total, sit at offsets 8 and 10 with the low byte first,
    // so the four writes declare 3 entries where there are more than 20,000. A bound checked
    // against the declared count alone would not notice the rest.
    QByteArray understated = storedZip(emptyParts);
    understated[understated.size() - 22 + 8] = 3;
    understated[understated.size() - 22 + 9] = 0;
    understated[understated.size() - 22 + 10] = 3;
    understated[understated.size() - 22 + 11] = 0;
    // The page field is the current page and the page count that the controller reports, and is
    // empty for the kinds without pages. The shows field is a text the page must contain; an empty
    // one skips that check, as for the files that fail.
    struct Case {
        const char* name;
        QByteArray data;
        DocumentPreviewState state;
        std::optional<std::pair<qint64, qint64>> page;
        const char* shows;
    };
    const Case cases[] = {
        {"notes.txt", "第一行\n<b>不是标记</b>", DocumentPreviewState::ready(), std::nullopt, "<b>不是标记</b>"},
        {"server.LOG", "error at 12:00", DocumentPreviewState::ready(), std::nullopt, "error at 12:00"},
        {"data.csv", "名称,数量\n\"苹果, 红\",3\n", DocumentPreviewState::ready(), std::nullopt, "苹果, 红"},
        {"readme.md", hostileMarkdown, DocumentPreviewState::ready(), std::nullopt, "加粗"},
        {"report.docx", wordDocument(3), DocumentPreviewState::ready(), std::pair<qint64, qint64>(1, 3), "第 3 页"},
        {"budget.xlsx", spreadsheet(4), DocumentPreviewState::ready(), std::nullopt, "项目4"},
        {"markup.xlsx", zipOf(workbookParts(markupCell), true), DocumentPreviewState::ready(), std::nullopt, "<img src=x"},
        {"deflated.docx", zipOf(wordParts(2), true), DocumentPreviewState::ready(), std::pair<qint64, qint64>(1, 2), "第 2 页"},
        {"deflated.xlsx", zipOf(sheetParts(3), true), DocumentPreviewState::ready(), std::nullopt, "项目3"},
        {"unpacks.docx", zipOf(wordParts(1, 0, 33 * megabyte), true), DocumentPreviewState::failed("corrupt"), std::nullopt, ""},
        {"parts.docx", zipOf(manyParts, true), DocumentPreviewState::failed("corrupt"), std::nullopt, ""},
        {"unpacks.xlsx", zipOf(sheetParts(2, 33 * megabyte), true), DocumentPreviewState::failed("corrupt"), std::nullopt, ""},
        {"empty-parts.docx", storedZip(emptyParts), DocumentPreviewState::failed("corrupt"), std::nullopt, ""},
        {"empty-parts.xlsx", storedZip(sheetParts(2) + emptyParts), DocumentPreviewState::failed("corrupt"), std::nullopt, ""},
        {"understated.docx", understated, DocumentPreviewState::failed("corrupt"), std::nullopt, ""},
        {"broken.docx", "PK\x03\x04 this is not a document", DocumentPreviewState::failed("corrupt"), std::nullopt, ""},
        {"broken.xlsx", "not a workbook at all", DocumentPreviewState::failed("corrupt"), std::nullopt, ""},
        {"slides.pptx", "PK", DocumentPreviewState::failed("unsupported"), std::nullopt, ""},
    };
    PreviewWebController controller;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        controller.load(writeDocument(dir, name, c.data), name);
        EXPECT_EQ(settledState(controller), c.state);
        // The order of the cases matters here: budget.xlsx expects no page right after report.docx
        // gave page 1 of 3, so a load has to clear the numbers of the document before it.
        EXPECT_EQ(controller.page(), c.page);
        if (*c.shows) {
            EXPECT_TRUE(evaluate(controller.webPage(), QStringLiteral("document.getElementById('document').textContent"))
                            .contains(QString::fromUtf8(c.shows)));
        }
        // Nothing of the document ran, and nothing of it was left that could.
        EXPECT_EQ(evaluate(controller.webPage(), QStringLiteral("String(window.__ran)")), QStringLiteral("undefined"));
        // The three selectors match the three traps in hostileMarkdown: its script element, its
        // onerror attribute and its javascript link. The link would run only on a click, so the
        // check of __ran alone would not reveal it.
        EXPECT_EQ(evaluate(controller.webPage(),
                           QStringLiteral("String(document.querySelectorAll('#document script, #document [onerror], "
                                          "#document a[href^=\"javascript\"]').length)")),
                  QStringLiteral("0"));
    }
}

TEST(PreviewPageTest, ATableIsShownUpToItsBoundsWhateverItsFileDeclares)
{
    QTemporaryDir dir;
    // Each cell carries its own reference as an inline string, so the workbook needs no table of
    // shared strings.
    const auto cell = [](const QByteArray& ref) {
        return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + ref + "</t></is></c>";
    };
    // Two cells of a peer's two-kilobyte workbook that span 4,000 rows by 16,384 columns.
    const QByteArray far = zipOf(workbookParts("<row r=\"1\">" + cell("A1") + "</row><row r=\"4000\">" +
                                               cell("XFD4000") + "</row>"), true);
    // A sheet of a real size whose every cell would be checked against 200,000 merged areas
    // (one area named again and again).
    const QByteArray merges = "<mergeCells count=\"200000\">" + QByteArray("<mergeCell ref=\"A1:B1\"/>").repeated(200000) +
        "</mergeCells>";
    // CV is column 100 (3 * 26 + 22), so this sheet spans 100 columns by 1000 rows. Its 100,000
    // cells are within the bounds and are shown in full; only the merged areas are excessive.
    // Comparing each cell with each area would take 20 billion steps.
    const QByteArray merged = zipOf(workbookParts("<row r=\"1\">" + cell("A1") + "</row><row r=\"1000\">" +
                                                  cell("CV1000") + "</row>", merges), true);
    // The header has 1000 columns, the first name and 999 numbered ones, while the second row has
    // two values. It is cut in its columns alone.
    QByteArray wide = "名称";
    for (int k = 1; k < 1000; ++k)
        wide += ",列" + QByteArray::number(k);
    wide += "\n1,2\n";
    // Replacing each of the 255 letters by "1," and adding a last 1 gives 256 values a row,
    // exactly the column bound. A thousand such rows are 256,000 cells, so this table is cut in
    // its rows alone.
    QByteArray manyCells;
    for (int row = 0; row < 1000; ++row)
        manyCells += QByteArray(255, 'x').replace("x", "1,") + "1\n";
    struct Case {
        const char* name;
        QByteArray data;
        // 781 rows of 256 columns are 199,936 cells, and one more row makes 200,192. far.xlsx
        // stops at the last row that still fits, 781, while the CSV goes on as long as the count
        // so far is below 200,000, so cells.csv gets a 782nd row.
        int rows;
        int widestRow;
        // In merged.xlsx A1:B1 becomes one cell with a span of 2, which leaves 99 cells for 100
        // columns, however often the area is named. Its other rows keep all 100, so widestRow
        // differs from the count given here.
        const char* firstRow; // its cells and the span of its first cell
    };
    // 256 columns at most, and rows while the table holds fewer than 200,000 cells.
    const Case cases[] = {
        {"far.xlsx", far, 781, 256, "256 1"},
        {"merged.xlsx", merged, 1000, 100, "99 2"},
        {"wide.csv", wide, 2, 256, "256 1"},
        {"cells.csv", manyCells, 782, 256, "256 1"},
    };
    PreviewWebController controller;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        controller.load(writeDocument(dir, name, c.data), name);
        // A table at its bounds is 200,000 cells for the page to lay out: seconds on an idle
        // machine, several times that on a loaded one.
        ASSERT_EQ(settledState(controller, 90000), DocumentPreviewState::ready());
        // The rows beyond the first come a few blocks at a time.
        for (int k = 0; k < 600 && evaluate(controller.webPage(), QStringLiteral("String(!!document.getElementById('document').dataset.building)")) == QLatin1String("true"); ++k)
            QTest::qWait(50);
        // Ready is reported while rows may still be added, so this count holds only once the
        // building mark is gone. The loop above allows 600 pauses of 50 ms, that is 30 seconds
        // besides the time its queries take.
        EXPECT_EQ(evaluate(controller.webPage(), QStringLiteral("String(document.querySelectorAll('table.sheet tr').length)")),
                  QString::number(c.rows));
        EXPECT_EQ(evaluate(controller.webPage(),
                           QStringLiteral("String(Math.max.apply(null, Array.prototype.map.call("
                                          "document.querySelectorAll('table.sheet tr'), function (r) { return r.cells.length; })))")),
                  QString::number(c.widestRow));
        EXPECT_EQ(evaluate(controller.webPage(), QStringLiteral("document.querySelector('table.sheet tr').cells.length + ' ' + "
                                                                "document.querySelector('table.sheet td').colSpan")),
                  QString::fromUtf8(c.firstRow));
    }
}

// The engine takes schemes only until its first profile starts it, and the application opens it
// for a moment's link as well as for a document: the first of them must bring the schemes.
TEST(PreviewPageTest, TheSchemesAreKnownWhicheverProfileStartsTheEngine)
{
    // The link profile has to be made before the controller, or the test would repeat the usual
    // case in which a document starts the engine.
    const std::unique_ptr<QWebEngineProfile> linkProfile = makeMomentLinkProfile();
    // schemeByName gives a scheme without flags for a name that is not registered. The flag
    // therefore shows that the scheme was known before this test made its PreviewWebController.
    EXPECT_EQ(QWebEngineUrlScheme::schemeByName("qelv-file").flags(), QWebEngineUrlScheme::CorsEnabled);
    QTemporaryDir dir;
    PreviewWebController controller;
    controller.load(writeDocument(dir, QStringLiteral("a.md"), "# 标题\n\n**正文**\n"), QStringLiteral("a.md"));
    ASSERT_EQ(settledState(controller), DocumentPreviewState::ready());
    EXPECT_EQ(evaluate(controller.webPage(), QStringLiteral("document.querySelector('.markdown strong').textContent")),
              QStringLiteral("正文"));
}

TEST(PreviewPageTest, AMarkdownTextThatKeepsTheParserBusyIsGivenUpOnAndThePageStaysUsable)
{
    QTemporaryDir dir;
    // 200 KB whose parse keeps the page busy for most of a minute, more on a loaded machine:
    // the parser's work grows with the square of the text. A tenth of it takes a second.
    const QByteArray busy = QByteArray("_a").repeated(100000);
    PreviewWebController controller;
    QElapsedTimer clock;
    clock.start();
    controller.load(writeDocument(dir, QStringLiteral("busy.md"), busy), QStringLiteral("busy.md"));
    // If nothing changes within 60 seconds, settledState hands back loading and this comparison
    // fails, so the preview has to give up on its own. The clock also covers the time for writing
    // the file and for the load call, which settledState does not see.
    EXPECT_EQ(settledState(controller, 60000), DocumentPreviewState::failed(QStringLiteral("corrupt")));
    EXPECT_LT(clock.elapsed(), 60000);
    // The page was not held: the next document shows in it, a real one of a megabyte too.
    const QByteArray section = "## 第二节\n\n一段 *强调* 与 `代码` 的正文，带一个[链接](https://example.com)。\n\n"
                               "- 第一项\n- 第二项\n  - 下一层\n\n| 列 | 值 |\n|---|---|\n| a | 1 |\n\n"
                               "```\ncode block\n```\n\n> 引用\n\n";
    // Whole repeats of the section fill up to a megabyte, the division being rounded down. The
    // section has emphasised but no strong text, so the strong element sought below is the one of
    // the opening paragraph.
    const QByteArray real = "# 下一个\n\n**正文**\n\n" + section.repeated(1024 * 1024 / section.size());
    controller.load(writeDocument(dir, QStringLiteral("next.md"), real), QStringLiteral("next.md"));
    // The default limit of 20 seconds is part of the check: a page still held by the first text
    // would not be ready in that time.
    ASSERT_EQ(settledState(controller), DocumentPreviewState::ready());
    EXPECT_EQ(evaluate(controller.webPage(), QStringLiteral("document.querySelector('.markdown strong').textContent")),
              QStringLiteral("正文"));
}

TEST(PreviewPageTest, AClosedPreviewEndsTheWorkOfItsDocument)
{
    QTemporaryDir dir;
    auto controller = std::make_unique<PreviewWebController>();
    controller->load(writeDocument(dir, QStringLiteral("busy.md"), QByteArray("_a").repeated(100000)),
                     QStringLiteral("busy.md"));
    // The renderer starts on its own time, and its process number is not positive until then, so
    // the test polls for up to 20 seconds. The number has to be taken now, because the page is
    // gone once the controller is reset.
    for (int k = 0; k < 400 && controller->webPage()->renderProcessPid() <= 0; ++k)
        QTest::qWait(50);
    const qint64 pid = controller->webPage()->renderProcessPid();
    ASSERT_GT(pid, 0);
    // A second gives the page time to load and get into the parse. The loading state checked next
    // shows that the work was still going on when the preview was closed; without that, the end of
    // the process would say nothing about interrupted work.
    QTest::qWait(1000);
    ASSERT_EQ(controller->state(), DocumentPreviewState::loading());
    controller.reset();
    // Linux keeps a directory under /proc for each process, and the file can no longer be opened
    // once the process is gone. In stat the state letter follows the process name, which stands in
    // parentheses, so the match includes the closing one and is not misled by a plain Z in the
    // name.
    const QString process = QStringLiteral("/proc/%1/stat").arg(pid);
    const auto running = [&] {
        QFile stat(process);
        // A process that ended but is not yet reaped counts as ended.
        return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
    };
    // The wait is 10 seconds at most, well short of what the parse takes, so the process has to be
    // ended and not merely left to finish.
    for (int k = 0; k < 100 && running(); ++k)
        QTest::qWait(100);
    EXPECT_FALSE(running());
}

TEST(PreviewPageTest, ANewFileReplacesTheOneBeingReadAndOneCrashReloadsOnce)
{
    QTemporaryDir dir;
    PreviewWebController controller;
    controller.load(writeDocument(dir, QStringLiteral("a.txt"), "first file"), QStringLiteral("a.txt"));
    controller.load(writeDocument(dir, QStringLiteral("b.txt"), "second file"), QStringLiteral("b.txt"));
    // Each load counts as one generation, so the second call gives 2 although the test did not
    // wait for the first file.
    EXPECT_EQ(controller.generation(), 2);
    ASSERT_EQ(settledState(controller), DocumentPreviewState::ready());
    EXPECT_EQ(evaluate(controller.webPage(), QStringLiteral("document.getElementById('document').textContent.trim()")),
              QStringLiteral("second file"));

    // No process ends here: the test sends the page's signal itself, and the controller reacts to
    // it as to a real crash. The state is read right after, before the event loop runs again, so
    // it has to change while the signal is handled.
    emit controller.webPage()->renderProcessTerminated(QWebEnginePage::CrashedTerminationStatus, 1);
    EXPECT_EQ(controller.state(), DocumentPreviewState::loading());
    EXPECT_EQ(settledState(controller), DocumentPreviewState::ready());
    // A second crash of the same document is final and gives the reason load. With a reload for
    // each crash, a document that always brings the renderer down would keep the preview loading
    // for ever.
    emit controller.webPage()->renderProcessTerminated(QWebEnginePage::CrashedTerminationStatus, 1);
    EXPECT_EQ(controller.state(), DocumentPreviewState::failed(QStringLiteral("load")));
    // A new file gets its one reload again.
    controller.load(writeDocument(dir, QStringLiteral("c.txt"), "third"), QStringLiteral("c.txt"));
    ASSERT_EQ(settledState(controller), DocumentPreviewState::ready());
    emit controller.webPage()->renderProcessTerminated(QWebEnginePage::AbnormalTerminationStatus, 1);
    EXPECT_EQ(settledState(controller), DocumentPreviewState::ready());
}

TEST(PreviewPageTest, AHostilePageReachesNoNetworkAndOpensNoWindow)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // The image and the frame in the page below report nothing, so this count is the only check on
    // them. Several connections may be pending for one signal, and the loop takes them until
    // nextPendingConnection gives null.
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            socket->close();
        }
    });
    const QByteArray origin = "127.0.0.1:" + QByteArray::number(server.serverPort());
    QTemporaryDir dir;
    QFile page(dir.filePath(QStringLiteral("hostile.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    // The page collects one result each from fetch, the WebSocket and window.open, and posts the
    // list when the third is in. Success and refusal both report, so a breach shows up as a wrong
    // text and not as a timeout. A WebSocket may fail by throwing in its constructor or by a later
    // error, and both count as refused. The order of the results can vary, which is why each text
    // is looked for with contains.
    page.write("<html><head><script src=\"qelv-app://local/qwebchannel.js\"></script></head><body>"
               "<img src=\"http://" + origin + "/image.png\">"
               "<iframe src=\"http://" + origin + "/frame\"></iframe>"
               "<script>"
               "var results = [];"
               "function report(what) { results.push(what); if (results.length === 3) send(); }"
               "function send() { new QWebChannel(qt.webChannelTransport, function (c) {"
               "  c.objects.qelvPreview.postMessage(JSON.stringify(results)); }); }"
               "fetch('https://" + origin + "/x').then(function () { report('fetch answered'); }, function () { report('fetch refused'); });"
               "try { var ws = new WebSocket('ws://" + origin + "/'); ws.onopen = function () { report('socket open'); };"
               "  ws.onerror = function () { report('socket refused'); }; } catch (e) { report('socket refused'); }"
               "var opened = window.open('qelv-app://local/hostile.html'); report(opened ? 'window opened' : 'no window');"
               "</script></body></html>");
    page.close();

    // PreviewWebController loads a document and not a page, so the parts are put together by hand
    // here: the profile, the scheme handler, the settings and the channel. All are in place before
    // load, because the page's scripts fetch qwebchannel.js and use the channel's transport as
    // they run.
    std::unique_ptr<QWebEngineProfile> profile = makeSealedWebProfile();
    PreviewAppSchemeHandler handler(dir.path());
    profile->installUrlSchemeHandler("qelv-app", &handler);
    auto* webPage = new PreviewWebPage(profile.get(), nullptr);
    sealWebSettings(webPage->settings());
    webPage->setPageURL(QUrl(QStringLiteral("qelv-app://local/hostile.html")));
    QWebChannel channel;
    PreviewWebBridge bridge;
    channel.registerObject(QStringLiteral("qelvPreview"), &bridge);
    webPage->setWebChannel(&channel);
    QSignalSpy messages(&bridge, &PreviewWebBridge::message);
    webPage->load(QUrl(QStringLiteral("qelv-app://local/hostile.html")));
    ASSERT_TRUE(messages.wait(20000));
    const QString results = messages.first().first().toString();
    EXPECT_TRUE(results.contains(QStringLiteral("fetch refused"))) << results.toStdString();
    EXPECT_TRUE(results.contains(QStringLiteral("socket refused"))) << results.toStdString();
    EXPECT_TRUE(results.contains(QStringLiteral("no window"))) << results.toStdString();
    EXPECT_EQ(connections, 0);
    // The page itself must not have moved either: the address is still the one it was loaded from.
    EXPECT_EQ(webPage->url(), QUrl(QStringLiteral("qelv-app://local/hostile.html")));
    // A page has to be deleted before its profile, which goes at the end of this scope. The
    // channel and the bridge are still alive at this point too.
    delete webPage;
}

namespace {

// Loads a page of `dir` under `profile` and hands back the first message it posts.
QString firstMessageOf(QWebEngineProfile* profile, const QTemporaryDir& dir, const QString& name, const QByteArray& html)
{
    QFile page(dir.filePath(name));
    page.open(QIODevice::WriteOnly);
    page.write(html);
    page.close();
    // The handler, the channel and the bridge live only as long as this call, while the profile
    // belongs to the caller and outlives them.
    PreviewAppSchemeHandler handler(dir.path());
    profile->installUrlSchemeHandler("qelv-app", &handler);
    auto webPage = std::make_unique<PreviewWebPage>(profile, nullptr);
    sealWebSettings(webPage->settings());
    const QUrl url(QStringLiteral("qelv-app://local/") + name);
    webPage->setPageURL(url);
    QWebChannel channel;
    PreviewWebBridge bridge;
    channel.registerObject(QStringLiteral("qelvPreview"), &bridge);
    webPage->setWebChannel(&channel);
    QSignalSpy messages(&bridge, &PreviewWebBridge::message);
    webPage->load(url);
    // An empty text stands for no message within 20 seconds. It parses to an empty JSON object, so
    // callers have to rule that out before they read single values.
    const QString message = messages.wait(20000) ? messages.first().first().toString() : QString();
    // The order of the clean-up matters: the page goes first, while the channel and the bridge it
    // uses still exist, and the handler is taken off the profile before it is destroyed at the
    // return.
    webPage.reset();
    profile->removeUrlSchemeHandler(&handler);
    return message;
}

// Belongs in the head of a test page: the two scripts run in order, so QWebChannel and then send
// are defined before a script in the body calls send.
const QByteArray sendResults = "<script src=\"qelv-app://local/qwebchannel.js\"></script><script>"
                               "function send(results) { new QWebChannel(qt.webChannelTransport, function (c) {"
                               "  c.objects.qelvPreview.postMessage(JSON.stringify(results)); }); }</script>";

} // namespace

// Without the page's policy, which a document never sets but which is all it would take to
// lose: a script of the page reads none of the user's files, and no WebRTC constructor is left
// in the page. (A frame the page makes has them again; the engine's switches keep it off the
// network, below.)
TEST(PreviewPageTest, AScriptInThePageReadsNoLocalFileAndFindsNoWebRTC)
{
    QTemporaryDir dir;
    // Each of the four reads writes one entry, either read with a length or refused, and resolves
    // its promise in both cases, so Promise.all reaches send even when everything is refused. An
    // XMLHttpRequest may be refused by a throw in open or later through onerror, and both are
    // counted. The rtc entry joins the constructor names found in window, so finding none gives an
    // empty text.
    const QByteArray page = "<html><head>" + sendResults + "</head><body><script>"
        "var results = {};"
        "function read(name, url) {"
        "  return fetch(url).then(function (r) { return r.text(); }).then("
        "    function (t) { results[name] = 'read ' + t.length; }, function () { results[name] = 'refused'; });"
        "}"
        "function request(name, url) { return new Promise(function (done) {"
        "  var x = new XMLHttpRequest();"
        "  try { x.open('GET', url); } catch (e) { results[name] = 'refused'; return done(); }"
        "  x.onload = function () { results[name] = 'read ' + x.responseText.length; done(); };"
        "  x.onerror = function () { results[name] = 'refused'; done(); };"
        "  x.send(); }); }"
        "var rtc = ['RTCPeerConnection', 'webkitRTCPeerConnection', 'RTCDataChannel', 'RTCSessionDescription', 'RTCIceCandidate'];"
        "results.rtc = rtc.filter(function (n) { return n in window; }).join(' ');"
        "Promise.all([read('fetch', 'file:///etc/passwd'), request('xhr', 'file:///etc/passwd'),"
        "             read('listing', 'file:///etc/'), request('xhrListing', 'file:///')])"
        "  .then(function () { send(results); });"
        "</script></body></html>";
    std::unique_ptr<QWebEngineProfile> profile = makeSealedWebProfile();
    const QJsonObject results = QJsonDocument::fromJson(firstMessageOf(profile.get(), dir, QStringLiteral("reader.html"), page).toUtf8()).object();
    // Without a message the object is empty, and the rtc check below would then pass, since a
    // missing value also reads as an empty text.
    ASSERT_FALSE(results.isEmpty());
    // On Linux these paths exist and any user may read them, so a refusal comes from the engine
    // and not from a missing file or a lack of rights.
    for (const char* read : {"fetch", "xhr", "listing", "xhrListing"})
        EXPECT_EQ(results.value(QLatin1String(read)).toString(), QStringLiteral("refused")) << read;
    EXPECT_EQ(results.value(QLatin1String("rtc")).toString(), QString());
}

// The engine itself sends WebRTC no further than a proxy, which there is not: a page of a
// profile that keeps its constructors gathers candidates and not one packet reaches the
// local STUN listener.
TEST(PreviewPageTest, WebRTCSendsNoPacketToALocalListener)
{
    QUdpSocket listener;
    // Port 0 lets the system choose a free port; localPort then puts it into the address of the
    // STUN server that the page is given.
    ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
    int packets = 0;
    QObject::connect(&listener, &QUdpSocket::readyRead, [&] {
        // readyRead is not sent again while a datagram is left unread, so the loop empties the
        // queue and counts each one.
        while (listener.hasPendingDatagrams()) {
            listener.receiveDatagram();
            ++packets;
        }
    });
    QTemporaryDir dir;
    // The data channel gives the offer something to connect: with neither a channel nor media no
    // candidates are gathered, and the listener would stay silent for the wrong reason.
    // setLocalDescription starts the gathering, which then has 3 seconds before the page posts its
    // result.
    const QByteArray page = "<html><head>" + sendResults + "</head><body><script>"
        "var pc = new RTCPeerConnection({ iceServers: [{ urls: 'stun:127.0.0.1:" + QByteArray::number(listener.localPort()) + "' }] });"
        "pc.createDataChannel('x');"
        "var candidates = 0;"
        "pc.onicecandidate = function (e) { if (e.candidate) ++candidates; };"
        "pc.createOffer().then(function (o) { return pc.setLocalDescription(o); })"
        "  .then(function () { setTimeout(function () { send({ made: true, candidates: candidates }); }, 3000); },"
        "        function (e) { send({ made: false }); });"
        "</script></body></html>";
    QWebEngineProfile profile;
    const QJsonObject results = QJsonDocument::fromJson(firstMessageOf(&profile, dir, QStringLiteral("stun.html"), page).toUtf8()).object();
    // made is true only after the offer was created and set. A page that failed before that would
    // send no packets either, so the count below means something only if this holds.
    ASSERT_TRUE(results.value(QLatin1String("made")).toBool()) << QJsonDocument(results).toJson().toStdString();
    QTest::qWait(500);
    EXPECT_EQ(packets, 0);
}

TEST(PreviewPageTest, ALinkInADocumentDoesNotReopenThePageWithItsOwnParameters)
{
    QTemporaryDir dir;
    PreviewWebController controller;
    // The link is relative, so it resolves against the address of the preview page, and it carries
    // a set of parameters of its own. The value of src is percent-encoded, which keeps the ?v=1
    // inside it from being read as part of the outer query.
    const QByteArray note = "# 链接\n\n[打开](preview.html?src=qelv-file%3A%2F%2Flocal%2Fnote.md%3Fv%3D1&name=x.txt&ext=txt&chrome=mobile)\n";
    controller.load(writeDocument(dir, QStringLiteral("note.md"), note), QStringLiteral("note.md"));
    ASSERT_EQ(settledState(controller), DocumentPreviewState::ready());
    const QUrl shown = controller.webPage()->url();
    // The link has to be in the document, or the click would hit nothing and the unchanged address
    // would prove nothing.
    ASSERT_EQ(evaluate(controller.webPage(), QStringLiteral("String(document.querySelectorAll('#document a').length)")),
              QStringLiteral("1"));
    evaluate(controller.webPage(), QStringLiteral("document.querySelector('#document a').click(); 'clicked'"));
    // A navigation started by the click may take effect after the script has answered, so it gets
    // 1.5 seconds to show.
    QTest::qWait(1500);
    EXPECT_EQ(controller.webPage()->url(), shown);
    EXPECT_EQ(controller.state(), DocumentPreviewState::ready());
    EXPECT_TRUE(evaluate(controller.webPage(), QStringLiteral("document.getElementById('document').textContent")).contains(QStringLiteral("打开")));
}

namespace {

// Gives the spreadsheet letters of a column counted from 0. The letters have no zero digit, so the
// number is raised by one and each step takes one off before dividing. Column 26 becomes 27: 26 %
// 26 gives A and leaves 1, which gives A again, so AA. Column 999, the last one used here, gives
// ALL.
QByteArray columnName(int column)
{
    QByteArray name;
    for (++column; column > 0; column = (column - 1) / 26)
        name.prepend(char('A' + (column - 1) % 26));
    return name;
}

// A file of `megabytes` megabytes of log lines, written a megabyte at a time.
QUrl writeLog(const QTemporaryDir& dir, const QString& name, int megabytes)
{
    // The line is repeated once more than the rounded-down division says, so that there is enough
    // to cut exactly one megabyte. The cut may fall inside a line or a character. Only this one
    // block is held in memory, however large the file.
    const QByteArray line = "2026-01-01 12:00:00 INFO 服务正常运行，请求已处理完毕。\n";
    const QByteArray megabyte = line.repeated(1024 * 1024 / line.size() + 1).left(1024 * 1024);
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    for (int k = 0; k < megabytes; ++k)
        file.write(megabyte);
    return QUrl::fromLocalFile(file.fileName());
}

} // namespace

// A peer chooses the file, up to the server's 256 MB: each of these is shown cut short under
// a note, in seconds, and the renderer lives through them all.
TEST(PreviewPageTest, ALargeDocumentIsShownCutShortAndTheRendererLives)
{
    QTemporaryDir dir;
    // 900,000 paragraphs of 34 bytes each are 30.6 million bytes. That is below the 33 MB part
    // that unpacks.docx is refused for, so this document is opened and cut short by its number of
    // paragraphs.
    QByteArray paragraphs;
    for (int k = 0; k < 900000; ++k)
        paragraphs += "<w:p><w:r><w:t>x</w:t></w:r></w:p>";
    const QByteArray wide = zipOf(wordPartsWithBody(paragraphs), true);
    // The loop stops at the first paragraph that brings the text to 5 MB. Each paragraph has its
    // own number, so the text is not one repeated block.
    QByteArray note;
    for (int k = 0; note.size() < 5 * 1024 * 1024; ++k)
        note += "第 " + QByteArray::number(k) + " 段：今天的会议纪要，记下要点。\n\n";
    // A thousand rows of a thousand columns are a million cells, five times what the page may lay
    // out. The longest cell, ALL1000 with the value 999, takes 29 bytes, so the sheet stays under
    // 30 million bytes and is likewise not refused for its size.
    QByteArray cells;
    for (int row = 1; row <= 1000; ++row) {
        cells += "<row r=\"" + QByteArray::number(row) + "\">";
        for (int column = 0; column < 1000; ++column)
            cells += "<c r=\"" + columnName(column) + QByteArray::number(row) + "\"><v>" + QByteArray::number(column) + "</v></c>";
        cells += "</row>";
    }
    const QByteArray sheet = zipOf(workbookParts(cells), true);
    struct Case {
        const char* name;
        QUrl file;
        const char* laidOut; // a script that counts what the page laid out
        int atMost;
    };
    const Case cases[] = {
        {"server.log", writeLog(dir, QStringLiteral("server.log"), 200),
         "document.getElementById('document').textContent.length", 1000000},
        {"paragraphs.docx", writeDocument(dir, QStringLiteral("paragraphs.docx"), wide),
         "document.querySelectorAll('#document p').length", 5000},
        {"notes.md", writeDocument(dir, QStringLiteral("notes.md"), note),
         "document.getElementById('document').textContent.length", 500000},
        {"cells.xlsx", writeDocument(dir, QStringLiteral("cells.xlsx"), sheet),
         "document.querySelectorAll('#document td').length", 200000},
    };
    PreviewWebController controller;
    // The controller reloads once after a crash, so a crashed renderer could still end in ready.
    // The spy counts the crashes at the page itself, through all four documents.
    QSignalSpy crashes(controller.webPage(), &QWebEnginePage::renderProcessTerminated);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer clock;
        clock.start();
        controller.load(c.file, QString::fromUtf8(c.name));
        ASSERT_EQ(settledState(controller, 60000), DocumentPreviewState::ready());
        EXPECT_LT(clock.elapsed(), 60000);
        // A missing answer turns into 0 here. The check for more than 0 catches that, and also an
        // empty page, which would satisfy the upper bound without showing anything.
        const int laidOut = evaluate(controller.webPage(), QStringLiteral("String(%1)").arg(QLatin1String(c.laidOut))).toInt();
        EXPECT_GT(laidOut, 0);
        EXPECT_LE(laidOut, c.atMost);
        // A hidden note gives an empty text, so this one comparison demands both that the note is
        // visible and that it has the right wording.
        EXPECT_EQ(evaluate(controller.webPage(), QStringLiteral("document.getElementById('note').hidden ? '' : "
                                                                "document.getElementById('note').textContent")),
                  QStringLiteral("文件较大，仅预览开头部分"));
    }
    EXPECT_EQ(crashes.count(), 0);
    // A document within the bounds has no note.
    controller.load(writeDocument(dir, QStringLiteral("short.txt"), "一行"), QStringLiteral("short.txt"));
    // The note of cells.xlsx was on screen before this load, so the page has to hide it again for
    // the new document.
    ASSERT_EQ(settledState(controller), DocumentPreviewState::ready());
    EXPECT_EQ(evaluate(controller.webPage(), QStringLiteral("String(document.getElementById('note').hidden)")), QStringLiteral("true"));
}

// The viewer of Word documents writes some of a document's content as markup (a symbol's
// character code went into innerHTML); it makes its elements in a document of its own, and
// the page's document makes none of them.
TEST(PreviewPageTest, AWordDocumentIsRenderedAwayFromThePage)
{
    QTemporaryDir dir;
    PreviewWebController controller;
    QWebEngineScript counter;
    // The counter has to run before the page's own scripts, which could otherwise keep references
    // to the original functions. It also has to run in the main world, since another world has
    // prototypes of its own and would see none of the page's calls.
    counter.setInjectionPoint(QWebEngineScript::DocumentCreation);
    counter.setWorldId(QWebEngineScript::MainWorld);
    // A call of createElement or createElementNS counts when it is made on the page's own document
    // for one of the listed tags; the tag is taken from the last argument, where both functions
    // have it. Setting innerHTML counts for an element owned by that document, whatever the
    // markup. Elements made in another document are not counted. The originals are still called,
    // so the page renders as usual.
    counter.setSourceCode(QStringLiteral(
        "window.__made = 0;"
        "['createElement', 'createElementNS'].forEach(function (name) {"
        "  var original = Document.prototype[name];"
        "  Document.prototype[name] = function () {"
        "    if (this === window.document && /^(section|article|p|span|sup|img)$/i.test(arguments[arguments.length - 1])) ++window.__made;"
        "    return original.apply(this, arguments); }; });"
        "var inner = Object.getOwnPropertyDescriptor(Element.prototype, 'innerHTML');"
        "Object.defineProperty(Element.prototype, 'innerHTML', { get: inner.get, set: function (v) {"
        "  if (this.ownerDocument === window.document) ++window.__made;"
        "  inner.set.call(this, v); } });"));
    controller.profile()->scripts()->insert(counter);
    // The second symbol's code is not a plain number: put into a character reference, its 41;
    // would end the reference and leave the img tag behind it as markup. Quotes and brackets are
    // escaped in the XML, so the document itself is well formed.
    const QByteArray body = "<w:p><w:r><w:t>符号</w:t><w:sym w:font=\"Symbol\" w:char=\"F0B7\"/>"
                            "<w:sym w:font=\"Symbol\" w:char=\"41;&lt;img src=x onerror=&quot;window.__ran=1&quot;&gt;\"/></w:r></w:p>"
                            "<w:p><w:r><w:t>第二段</w:t></w:r></w:p>";
    controller.load(writeDocument(dir, QStringLiteral("symbols.docx"), storedZip(wordPartsWithBody(body))),
                    QStringLiteral("symbols.docx"));
    ASSERT_EQ(settledState(controller), DocumentPreviewState::ready());
    EXPECT_TRUE(evaluate(controller.webPage(), QStringLiteral("document.getElementById('document').textContent")).contains(QStringLiteral("第二段")));
    // The counter starts at 0, so this also proves that it was injected: without it the answer
    // would be undefined, and the comparison would fail.
    EXPECT_EQ(evaluate(controller.webPage(), QStringLiteral("String(window.__made)")), QStringLiteral("0"));
    EXPECT_EQ(evaluate(controller.webPage(), QStringLiteral("String(document.querySelectorAll('#document img').length)")), QStringLiteral("0"));
    EXPECT_EQ(evaluate(controller.webPage(), QStringLiteral("String(window.__ran)")), QStringLiteral("undefined"));
}

// A PDF is parsed in the page: it says how many pages it has, and find reaches the text of
// every page, not only of those drawn.
TEST(PreviewPageTest, APdfIsShownInThePageWithItsPagesAndItsTextToFind)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    {
        // The braces end the painter and then the writer, which completes the file before the
        // controller loads it.
        QPdfWriter writer(path);
        QPainter painter(&writer);
        for (int page = 1; page <= 3; ++page) {
            // The writer starts with its first page open. A newPage for that one too would leave
            // an empty sheet in front and make four pages of three.
            if (page > 1)
                writer.newPage();
            painter.drawText(QPointF(600, 600), QStringLiteral("Page %1 of the report").arg(page));
        }
        // No newPage follows the loop, so the needle lands on page 3, the furthest from the start
        // of the document.
        painter.drawText(QPointF(600, 1200), QStringLiteral("needle"));
    }
    PreviewWebController controller;
    controller.load(QUrl::fromLocalFile(path), QStringLiteral("report.pdf"));
    ASSERT_EQ(settledState(controller), DocumentPreviewState::ready());
    EXPECT_EQ(controller.page(), (std::pair<qint64, qint64>(1, 3)));
    // Three page lines and the needle are four pieces of text, so the test waits for four spans,
    // for up to 200 pauses of 50 ms. The state can be ready before the text layers are filled.
    for (int k = 0; k < 200 && evaluate(controller.webPage(), QStringLiteral("String(document.querySelectorAll('.textLayer span').length >= 4)")) != QLatin1String("true"); ++k)
        QTest::qWait(50);
    EXPECT_TRUE(evaluate(controller.webPage(), QStringLiteral("document.getElementById('document').textContent")).contains(QStringLiteral("Page 3 of the report")));
    // window.find selects what it finds, so the selection read next shows which text was hit.
    EXPECT_EQ(evaluate(controller.webPage(), QStringLiteral("String(window.find('needle'))")), QStringLiteral("true"));
    EXPECT_EQ(evaluate(controller.webPage(), QStringLiteral("String(window.getSelection())")), QStringLiteral("needle"));
    // The find action opens the page's own find bar, a separate matter from the search by script
    // above.
    controller.perform(QStringLiteral("find"));
    EXPECT_EQ(evaluate(controller.webPage(), QStringLiteral("String(document.getElementById('find').hidden)")), QStringLiteral("false"));

    // Not a PDF at all.
    controller.load(writeDocument(dir, QStringLiteral("broken.pdf"), "%PDF-1.7 nothing else"), QStringLiteral("broken.pdf"));
    EXPECT_EQ(settledState(controller), DocumentPreviewState::failed(QStringLiteral("corrupt")));
}

// The view draws only the pages near it; a print must still hold every page.
TEST(PreviewPageTest, APrintedPdfHoldsEveryPageNotOnlyThoseDrawnNearTheView)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pdf"));
    // Thirty pages are far more than fit near a view 400 pixels high, so a print of the drawn
    // pages alone would fall well short of the count below.
    const int pages = 30;
    {
        QPdfWriter writer(path);
        QPainter painter(&writer);
        for (int page = 1; page <= pages; ++page) {
            if (page > 1)
                writer.newPage();
            painter.drawText(QPointF(600, 600), QStringLiteral("Page %1").arg(page));
        }
    }
    PreviewWebController controller;
    // The view has no parent widget that would delete it, so the test owns it. Declared after the
    // controller, it is destroyed before it.
    std::unique_ptr<QWidget> view(controller.view(nullptr));
    view->resize(600, 400);
    view->show();
    controller.load(QUrl::fromLocalFile(path), QStringLiteral("long.pdf"));
    ASSERT_EQ(settledState(controller), DocumentPreviewState::ready());
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    // Each printed sheet is drawn at the printer's resolution: the screen's keeps the test short.
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(printed);
    // The spy is made before the print starts, so that an early signal is not missed. printTo
    // takes over the printer, and the first argument of printFinished says whether the print
    // succeeded.
    QSignalSpy finished(&controller, &PreviewWebController::printFinished);
    controller.printTo(std::move(printer));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.first().first().toBool());
    QFile file(printed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Every page is printed as its picture: a page that was never drawn prints as an empty sheet.
    EXPECT_GE(bytes.count("/Subtype /Image"), pages);
    // What the page builds for the print sits in the element print and has to be cleared away
    // afterwards. That may happen after printFinished, so the test polls for up to 100 pauses of
    // 50 ms before the final check.
    for (int k = 0; k < 100 && evaluate(controller.webPage(), QStringLiteral("String(document.getElementById('print').children.length)")) != QLatin1String("0"); ++k)
        QTest::qWait(50);
    EXPECT_EQ(evaluate(controller.webPage(), QStringLiteral("String(document.getElementById('print').children.length)")), QStringLiteral("0"));
}
