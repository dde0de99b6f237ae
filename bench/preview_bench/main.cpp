// preview_bench: the time from "预览" to a shown document in the preview window, offscreen: a
// 1 MB docx, a workbook whose sheet spans 200,000 cells and a 10 MB log until their page has
// said it is ready and then laid out and painted a frame, and a 100-page PDF the same way. The
// first opening of each warms the web engine and the caches; the figures are the openings
// after it (median and slowest of ten), each replacing the file in the open window.

#include "Tessarin/Attachments/Preview/FilePreviewView.h"
#include "tests/support/LinkedWebEngine.h"
#include "tests/support/WebEngineAsRoot.h"
#include "tests/support/WebPageOf.h"
#include "Tessarin/Attachments/Preview/FilePreviewWindow.h"
#include "Tessarin/Attachments/Preview/Web/SandboxedDocumentPreview.h"
#include "tests/attachments/OfficeFixtures.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtWebEngineCore/QWebEnginePage>

#include <algorithm>
#include <cstdio>

using namespace tessarin;

namespace {

QCoro::Task<QUrl> at(QUrl url)
{
    co_return url;
}

bool turnUntil(const std::function<bool()>& done, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// The page's document is shown, and its page has laid out and painted a frame since (the
// second animation frame after the question starts once the first has been painted); a PDF's
// first page has been drawn before that.
bool painted(FilePreviewWindow* window)
{
    if (!window || window->view()->content() != FilePreviewView::Content::document)
        return false;
    QWebEnginePage* page = test::webPageOf(window->previewState()->documentPreview()->view(nullptr));
    page->runJavaScript(QStringLiteral("window.__benchPainted = false; requestAnimationFrame(function () {"
                                       " requestAnimationFrame(function () { window.__benchPainted = true; }); });"));
    return turnUntil([&] {
        bool answered = false, done = false;
        page->runJavaScript(QStringLiteral("window.__benchPainted === true && (!document.querySelector('.pdf-page')"
                                           " || !!document.querySelector('.pdf-page.drawn'))"), [&](const QVariant& value) {
            done = value.toBool();
            answered = true;
        });
        turnUntil([&] { return answered; }, 1000);
        return done;
    }, 10000);
}

void figure(const char* what, FilePreviewWindows& windows, const QString& name, const QString& path,
            const std::function<bool(FilePreviewWindow*)>& shown)
{
    QList<double> times;
    for (int run = 0; run <= 10; ++run) {
        FilePreviewRequest request;
        request.fileName = name;
        request.resolveURL = [url = QUrl::fromLocalFile(path)](std::stop_token) { return at(url); };
        QElapsedTimer clock;
        clock.start();
        windows.show(request);
        FilePreviewWindow* window = windows.window(attachmentPreviewCategory(name));
        if (!turnUntil([&] { return shown(window); })) {
            std::printf("%s: not shown within 30 s\n", what);
            return;
        }
        if (run > 0)
            times.append(clock.nsecsElapsed() / 1e6);
        else
            std::printf("%s: first opening %.1f ms\n", what, clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%s: warm median %.1f ms, slowest %.1f ms (%lld runs)\n", what, times.at(times.size() / 2), times.last(),
                qlonglong(times.size()));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tessarin::test::allowWebEngineAsRoot();
    tessarin::test::prepareLinkedWebEngine();
    QApplication app(argc, argv);
    QTemporaryDir dir;

    const QString docx = dir.filePath(QStringLiteral("report.docx"));
    {
        QFile file(docx);
        file.open(QIODevice::WriteOnly);
        file.write(test::wordDocument(40, 78));
        std::printf("docx: %.2f MB, 40 pages\n", file.size() / 1048576.0);
    }
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        for (int page = 1; page <= 100; ++page) {
            if (page > 1)
                writer.newPage();
            for (int line = 0; line < 40; ++line)
                painter.drawText(QPointF(600, 600 + line * 300), QStringLiteral("第 %1 页，第 %2 行：本季度收入同比增长。").arg(page).arg(line));
        }
    }
    std::printf("pdf: %.2f MB, 100 pages\n", QFile(pdf).size() / 1048576.0);

    // Two cells that span 4,000 rows by 16,384 columns: the table shows its bound of 200,000.
    const QString xlsx = dir.filePath(QStringLiteral("sheet.xlsx"));
    {
        const auto cell = [](const QByteArray& ref) { return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + ref + "</t></is></c>"; };
        QFile file(xlsx);
        file.open(QIODevice::WriteOnly);
        file.write(test::zipOf(test::workbookParts("<row r=\"1\">" + cell("A1") + "</row><row r=\"4000\">" + cell("XFD4000") +
                                                   "</row>"), true));
        std::printf("xlsx: %.1f kB, a sheet of 4,000 by 16,384 cells\n", file.size() / 1024.0);
    }
    const QString log = dir.filePath(QStringLiteral("server.log"));
    {
        const QByteArray line = "2026-01-01 12:00:00 INFO 服务正常运行，请求已处理完毕，耗时 12 ms。\n";
        QFile file(log);
        file.open(QIODevice::WriteOnly);
        file.write(line.repeated(10 * 1024 * 1024 / line.size()));
        std::printf("log: %.1f MB\n", file.size() / 1048576.0);
    }
    FilePreviewWindows windows([] { return makeSandboxedDocumentPreview(WebEngineSandbox::current()); });
    figure("docx to laid out and painted", windows, QStringLiteral("report.docx"), docx, painted);
    figure("xlsx to laid out and painted", windows, QStringLiteral("sheet.xlsx"), xlsx, painted);
    figure("log to laid out and painted", windows, QStringLiteral("server.log"), log, painted);
    figure("pdf to laid out and painted", windows, QStringLiteral("report.pdf"), pdf, painted);
    return 0;
}
