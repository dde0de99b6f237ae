/*
 * Photographs the file preview window by feeding it sample files written to a temporary folder and
 * resolvers that succeed, fail or never finish. A request pairs a display name with such a
 * resolver; the window is opened through FilePreviewWindows, looked up again by the category of
 * that name, waited for and then shot. The waits run before the shot because loading and rendering
 * go on after the window opens. The open-with shots paint the menus onto a picture of the window
 * instead, and the document page shots reuse the same path for each format in both appearances.
 */
#include "tools/screenshot-tour/FilePreviewTour.h"

#include "Tessarin/Attachments/Preview/FilePreviewView.h"
#include "Tessarin/Attachments/Preview/FilePreviewWindow.h"
#include "Tessarin/Attachments/Preview/Web/SandboxedDocumentPreview.h"
#include "Tessarin/Design/AppearanceSwitch.h"
#include "tests/attachments/OfficeFixtures.h"
#include "Tessarin/Design/DesignTokens.h"
#include "tools/screenshot-tour/TourWait.h"
#include "tools/screenshot-tour/TourWindowFrame.h"
#include "TessarinKit/Session/SessionClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <stdexcept>

namespace tessarin {

namespace {

// Stands in for a download that is already done. The address is taken by value, so the coroutine
// keeps its own copy however long the task lives.
QCoro::Task<QUrl> resolved(QUrl url)
{
    co_return url;
}

QCoro::Task<QUrl> failing()
{
    throw std::runtime_error("download failed");
    // Never reached, but it makes the function a coroutine: the exception is then kept in the task
    // and comes out where the task is awaited. Without it the call itself would throw.
    co_return QUrl();
}

// A download that does not end by itself: it ends when the preview stops wanting the file.
QCoro::Task<QUrl> neverResolved(std::stop_token stop)
{
    // A local of the coroutine, so it stays alive in the coroutine's frame for the whole sleep.
    SystemClock clock;
    QCoro::Task<bool> waiting = clock.sleep(std::chrono::hours(24), std::move(stop));
    co_await std::move(waiting);
    // The result of the sleep is ignored: whether it was stopped or ran its full day, the task
    // ends with an error and never yields an address.
    throw std::runtime_error("download stopped");
}

// Writes three A4 pages, each with a large heading and twenty numbered lines, so that the preview
// has several pages of real text to lay out.
void writeSamplePDF(const QString& path)
{
    // The coordinates below are in the writer's units, 1200 to the inch by default, so A4 is about
    // 9900 by 14000. The left edge at 600 is half an inch in, and the last line starts at 2200 +
    // 19 * 400 = 9800, well above the foot of the page.
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Declared after the writer and so destroyed before it, which ends the painting and completes
    // the file by the time the function returns.
    QPainter painter(&writer);
    QFont font = painter.font();
    for (int page = 1; page <= 3; ++page) {
        if (page > 1)
            writer.newPage();
        // The size is set again on each page because the body text below leaves the font at 12
        // points.
        font.setPointSize(28);
        painter.setFont(font);
        painter.drawText(QRect(600, 600, 8000, 1200), QStringLiteral("季度报告 · 第 %1 页").arg(page));
        font.setPointSize(12);
        painter.setFont(font);
        for (int line = 0; line < 20; ++line)
            painter.drawText(QRect(600, 2200 + line * 400, 8000, 400),
                             QStringLiteral("第 %1 行：本季度收入同比增长，成本保持稳定。").arg(line + 1));
    }
}

// The name decides which category of preview window opens, while the bytes come from whatever the
// resolver returns; the two need not match, and several shots rely on that.
FilePreviewRequest tourRequest(const QString& name, std::function<QCoro::Task<QUrl>(std::stop_token)> resolve)
{
    FilePreviewRequest request;
    request.fileName = name;
    // Also the switch that shootWindow reads: with a byte count it waits for the content, and
    // without one it shoots the window at once.
    request.byteCount = 248'000; // set for the shots that wait for the file
    request.resolveURL = std::move(resolve);
    // Every action of the window is given a callback that does nothing; the last one takes a
    // string.
    request.actions = {[] {}, [] {}, [] {}, [] {}, [] {}, [](const QString&) {}};
    return request;
}

// Opens one request in a window of its own, waits as the request asks, and shoots it. The settle
// time is a plain pause after loading, which callers lengthen for content that is drawn late.
void shootWindow(const TourShot& shoot, const QString& shot, FilePreviewRequest request, Appearance appearance,
                 int settleMs = 300)
{
    // The category and the wait flag are read here because the request is moved away when the
    // window is shown.
    const AttachmentPreviewCategory category = attachmentPreviewCategory(request.fileName);
    const bool waits = bool(request.byteCount);
    FilePreviewWindows windows([] { return makeSandboxedDocumentPreview(WebEngineSandbox::current()); });
    windows.show(std::move(request));
    FilePreviewWindow* window = windows.window(category);
    if (!window)
        return;
    window->setPalette(DesignTokens::palette(appearance));
    window->resize(FilePreviewWindow::defaultSize(window->category()));
    if (waits) {
        // Leaving the loading phase includes ending in a failure, so the damaged and failed
        // samples get past this wait as well.
        tourWaitUntil([&] { return window->previewState()->phase().kind != FilePreviewPhase::Kind::loading; }, 3000);
        // For a document preview the resolved file is only half of the way: the view stays in its
        // loading state until the page has content, and that gets a longer limit.
        if (window->previewState()->usesDocumentPreview())
            tourWaitUntil([&] { return window->view()->content() != FilePreviewView::Content::loading; }, 15000);
        // The condition is never true, so this simply keeps events running for the settle time.
        tourWaitUntil([] { return false; }, settleMs); // the pages render on a thread of their own
    }
    shoot(shot, window);
    window->close();
}

// What a desktop with a text editor and Vim lists for Markdown, the editor by default.
class TourApplications : public FileApplications {
public:
    // The path is ignored: every file counts as Markdown, so the menus look the same whatever is
    // installed on the machine that takes the shots.
    QString typeOf(const QString&) const override { return QStringLiteral("text/markdown"); }
    std::optional<Application> defaultApplication(const QString&) const override { return applications({}).first(); }
    QList<Application> applications(const QString&) const override
    {
        return {{QStringLiteral("org.gnome.TextEditor.desktop"), QStringLiteral("文本编辑器"), icon(QColor(53, 132, 228))},
                {QStringLiteral("vim.desktop"), QStringLiteral("Vim"), icon(QColor(1, 148, 50))}};
    }
    // Starts no application and returns no value.
    std::optional<QString> open(const QString&, const QString&) const override { return std::nullopt; }

private:
    // Draws a rounded square of 28 pixels with a margin of 2 on each side, in place of an icon
    // from the desktop's theme.
    static QIcon icon(const QColor& colour)
    {
        QPixmap square(32, 32);
        square.fill(Qt::transparent);
        QPainter painter(&square);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(2, 2, 28, 28), 6, 6);
        return QIcon(square);
    }
};

// The ready note's "更多" menu with "打开方式" open beside it, over the window.
void shootOpenWith(const TourShot& shoot, const QString& shot, const QString& file, Appearance appearance)
{
    switchAppearance(appearance);
    struct BackToLight {
        ~BackToLight() { switchAppearance(Appearance::light); }
    } backToLight; // the tour's later pages are light, however this one ends
    FilePreviewWindows windows([] { return makeSandboxedDocumentPreview(WebEngineSandbox::current()); }, nullptr,
                               std::make_shared<TourApplications>());
    // The name shown differs from the name on disk. Its .md ending is what puts the window in the
    // text category looked up next.
    windows.show(tourRequest(QStringLiteral("更新说明.md"), [url = QUrl::fromLocalFile(file)](std::stop_token) { return resolved(url); }));
    FilePreviewWindow* window = windows.window(AttachmentPreviewCategory::text);
    if (!window)
        return;
    window->resize(FilePreviewWindow::defaultSize(window->category()));
    tourWaitUntil([&] { return window->view()->content() != FilePreviewView::Content::loading; }, 15000);
    tourWaitUntil([] { return false; }, 300);
    QMenu* more = window->view()->moreMenu();
    // The menu is only grabbed and never popped up, so the signal that would come with opening is
    // sent by hand, before the submenu is looked for.
    emit more->aboutToShow();
    QMenu* openWith = nullptr;
    // A submenu counts only while its action is enabled. The loop does not stop at the first hit,
    // so with several the last would be taken; with none there is no shot.
    for (QAction* action : more->actions())
        if (action->menu() && action->isEnabled())
            openWith = action->menu();
    if (!openWith)
        return;
    // Neither menu has been shown, so both get their size here; the positions below and the grabs
    // depend on it.
    more->adjustSize();
    openWith->adjustSize();
    // Highlights the row the submenu belongs to, as it looks while the submenu is open.
    more->setActiveAction(openWith->menuAction());
    QImage desktop = window->grab().toImage();
    QPainter painter(&desktop);
    // Puts the menu 12 pixels from the window's right edge and 44 below its top.
    const QPoint at(window->width() - more->width() - 12, 44);
    painter.drawPixmap(at, more->grab());
    // The submenu starts level with this row and overlaps the menu by 4 pixels. With the menu at x
    // = 600 and a submenu 180 wide, it is painted from 424 to 604.
    const QRect item = more->actionGeometry(openWith->menuAction());
    // No room on the right at the window's edge: it opens to the left, as a desktop places it.
    painter.drawPixmap(at + QPoint(4 - openWith->width(), item.top()), openWith->grab());
    // Painting has to end before the picture is handed on.
    painter.end();
    shootPicture(shoot, shot, desktop);
    window->close();
}

} // namespace

void shootFilePreviewScreens(const TourShot& shoot)
{
    // Holds every sample file and deletes them when the function returns, so all windows have to
    // be done with them by then.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    writeSamplePDF(pdf);
    // Begins with a PDF header and has nothing valid after it. The same bytes are used again below
    // under other names, where the title or the refusal matters and not the content.
    const QString junk = dir.filePath(QStringLiteral("damaged.pdf"));
    QFile file(junk);
    if (file.open(QIODevice::WriteOnly))
        file.write("%PDF-1.7 not really");
    file.close();
    // Turns a path into a resolver. The address is captured by value, so the resolver does not
    // depend on the string passed in.
    const auto at = [](const QString& path) {
        return [url = QUrl::fromLocalFile(path)](std::stop_token) { return resolved(url); };
    };

    FilePreviewRequest loading = tourRequest(QStringLiteral("季度报告.pdf"),
                                             [](std::stop_token stop) { return neverResolved(std::move(stop)); });
    // Without a byte count shootWindow does not wait, which is needed here as this download would
    // never end the loading phase. The request is passed by copy, so both loading shots start from
    // the same one.
    loading.byteCount.reset();
    shootWindow(shoot, QStringLiteral("file-preview-01-loading"), loading, Appearance::light);
    shootWindow(shoot, QStringLiteral("file-preview-01b-loading-dark"), loading, Appearance::dark);
    shootWindow(shoot, QStringLiteral("file-preview-02-pdf"), tourRequest(QStringLiteral("季度报告.pdf"), at(pdf)),
                Appearance::light);
    shootWindow(shoot, QStringLiteral("file-preview-03-pdf-dark"), tourRequest(QStringLiteral("季度报告.pdf"), at(pdf)),
                Appearance::dark);
    shootWindow(shoot, QStringLiteral("file-preview-04-download-failed"),
                tourRequest(QStringLiteral("会议纪要.docx"), [](std::stop_token) { return failing(); }), Appearance::light);
    shootWindow(shoot, QStringLiteral("file-preview-05-damaged-pdf"), tourRequest(QStringLiteral("损坏.pdf"), at(junk)),
                Appearance::light);
    shootWindow(shoot, QStringLiteral("file-preview-06-unsupported"), tourRequest(QStringLiteral("说明.rtf"), at(junk)),
                Appearance::dark);

    // Returns the path of the written file. The file is closed on leaving the function, so its
    // data is on disk before a preview opens it.
    const auto write = [&dir](const QString& name, const QByteArray& data) {
        QFile out(dir.filePath(name));
        if (out.open(QIODevice::WriteOnly))
            out.write(data);
        return out.fileName();
    };
    // Each entry is a name and its bytes. The CSV has a quoted field with a comma inside, the
    // Markdown has a script tag among its text, and the last entry has a zip signature followed by
    // plain text. The space after that signature matters: without it the letters "da" would be
    // read as part of the hexadecimal escape.
    const std::pair<const char*, QByteArray> documents[] = {
        {"会议纪要.docx", test::wordDocument(2)},
        {"预算.xlsx", test::spreadsheet(12)},
        {"名单.csv", "姓名,部门,电话\n张三,市场部,1001\n\"李四, 王五\",研发部,1002\n"},
        {"更新说明.md", "# 更新说明\n\n- 新的文件卡片\n- **预览**窗口\n\n<script>alert(1)</script>\n\n```\ncode block\n```\n"},
        {"日志.txt", "2026-12-19 11:00:00 已连接\n2026-12-19 11:00:01 已同步 42 条消息\n"},
        {"损坏.docx", "PK\x03\x04 damaged"},
    };
    // The six documents take the numbers 07 to 12, and the literal names further down go on from
    // 13. Adding a document here would make the numbers collide.
    int shot = 7;
    for (const auto& [name, data] : documents) {
        const QString file = QString::fromUtf8(name);
        // The part after the last dot. It also goes into the shot's name, where the number keeps
        // the two .docx shots apart.
        const QString extension = file.section(QLatin1Char('.'), -1);
        // The spreadsheet is shown in the dark appearance, which its cells follow.
        const Appearance appearance = extension == QLatin1String("xlsx") ? Appearance::dark : Appearance::light;
        shootWindow(shoot, QStringLiteral("file-preview-%1-%2").arg(QString::number(shot).rightJustified(2, QLatin1Char('0')), extension),
                    tourRequest(file, at(write(file, data))), appearance);
        ++shot;
    }
    // A peer's name with line breaks stays on the header's one line and the failure's title.
    const QString broken = QStringLiteral("第一行\n第二行\u2028第三行\u2029第四行.pdf");
    shootWindow(shoot, QStringLiteral("file-preview-13-name-with-breaks"), tourRequest(broken, at(junk)), Appearance::light);
    shootWindow(shoot, QStringLiteral("file-preview-14-name-with-breaks-dark"), tourRequest(broken, at(junk)),
                Appearance::dark);
    // A peer's direction override leaves the name in the order it is saved in: a PDF, not a text.
    const QString reordered = QStringLiteral("报告\u202Etxt.pdf");
    shootWindow(shoot, QStringLiteral("file-preview-15-name-with-override"), tourRequest(reordered, at(junk)),
                Appearance::light);
    shootWindow(shoot, QStringLiteral("file-preview-16-name-with-override-dark"), tourRequest(reordered, at(junk)),
                Appearance::dark);
    // A peer's few kilobytes that would unpack to more than any real document are refused as damaged.
    const QString unpacking = QStringLiteral("季度总结.docx");
    shootWindow(shoot, QStringLiteral("file-preview-17-unpacks-too-far-dark"),
                tourRequest(unpacking, at(write(unpacking, test::zipOf(test::wordParts(1, 0, 33 * 1024 * 1024), true)))),
                Appearance::dark);
    // A peer's Markdown that would keep the parser busy for minutes is given up on as damaged.
    const QString busy = QStringLiteral("说明.md");
    // One unbroken line of 200,000 bytes, written once and opened by both the light and the dark
    // shot.
    const QString busyFile = write(busy, QByteArray("_a").repeated(100000));
    shootWindow(shoot, QStringLiteral("file-preview-18-markdown-too-costly"), tourRequest(busy, at(busyFile)),
                Appearance::light);
    shootWindow(shoot, QStringLiteral("file-preview-19-markdown-too-costly-dark"), tourRequest(busy, at(busyFile)),
                Appearance::dark);
    // A peer's package of tens of thousands of empty parts is refused at once as damaged.
    const QString parts = QStringLiteral("项目计划.docx");
    // Starts from the parts of an ordinary document and adds the empty entries p/0 to p/19999, so
    // the number of entries is what sets this package apart, not its size.
    test::ZipEntries emptyParts = test::wordParts(1);
    for (int k = 0; k < 20000; ++k)
        emptyParts.append({QStringLiteral("p/%1").arg(k), QByteArray()});
    const QString partsFile = write(parts, test::storedZip(emptyParts));
    shootWindow(shoot, QStringLiteral("file-preview-20-too-many-parts"), tourRequest(parts, at(partsFile)), Appearance::light);
    shootWindow(shoot, QStringLiteral("file-preview-21-too-many-parts-dark"), tourRequest(parts, at(partsFile)),
                Appearance::dark);
    // The desktop's applications for a note, the default one on the open button.
    const QString note = write(QStringLiteral("preview.md"), "# 更新说明\n\n- 新的文件卡片\n- **预览**窗口\n");
    shootOpenWith(shoot, QStringLiteral("file-preview-22-open-with"), note, Appearance::light);
    shootOpenWith(shoot, QStringLiteral("file-preview-23-open-with-dark"), note, Appearance::dark);
    // Run as root with the engine's sandbox on: the window says why and nothing else is lost.
    WebEngineSandbox root;
    // Set on a local value that is passed to the preview factory instead of the current one, so
    // these shots do not need the tour to run as root.
    root.superuser = true;
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        FilePreviewWindows windows([root] { return makeSandboxedDocumentPreview(root); });
        windows.show(tourRequest(QStringLiteral("会议纪要.docx"), at(write(QStringLiteral("root.docx"), test::wordDocument(1)))));
        FilePreviewWindow* window = windows.window(AttachmentPreviewCategory::word);
        if (!window)
            continue;
        window->setPalette(DesignTokens::palette(appearance));
        window->resize(FilePreviewWindow::defaultSize(window->category()));
        // The other way round from shootWindow: here the failure is the content being waited for.
        tourWaitUntil([&] { return window->view()->content() == FilePreviewView::Content::failure; }, 3000);
        shoot(appearance == Appearance::dark ? QStringLiteral("file-preview-25-as-root-dark")
                                             : QStringLiteral("file-preview-24-as-root"),
              window);
        window->close();
    }
}

// Every format the document page shows, in both appearances, and a document shown cut short.
void shootDocumentPageScreens(const TourShot& shoot)
{
    QTemporaryDir dir;
    const auto write = [&dir](const QString& name, const QByteArray& data) {
        QFile out(dir.filePath(name));
        if (out.open(QIODevice::WriteOnly))
            out.write(data);
        return QUrl::fromLocalFile(out.fileName());
    };
    const QString pdf = dir.filePath(QStringLiteral("季度报告.pdf"));
    writeSamplePDF(pdf);
    // One line is 56 bytes but 40 characters, as the Chinese ones take three bytes each. 3 MiB /
    // 56 gives 56,173 whole lines, about 2.2 million characters, so the log is far past the bound
    // and never ends in the middle of a character.
    const QByteArray line = "2026-12-19 11:00:00 INFO 已同步消息，耗时 12 ms\n";
    const std::pair<const char*, QByteArray> documents[] = {
        {"日志.txt", "2026-12-19 11:00:00 已连接\n2026-12-19 11:00:01 已同步 42 条消息\n"},
        {"名单.csv", "姓名,部门,电话\n张三,市场部,1001\n\"李四, 王五\",研发部,1002\n"},
        {"更新说明.md", "# 更新说明\n\n- 新的文件卡片\n- **预览**窗口\n\n| 项目 | 状态 |\n|---|---|\n| 预览 | 完成 |\n\n```\ncode block\n```\n"},
        {"会议纪要.docx", test::wordDocument(2, 6)},
        {"预算.xlsx", test::spreadsheet(30)},
        {"季度报告.pdf", QByteArray()},
        // Past the page's bound of a million characters: only its beginning, under the note.
        {"服务器.log", line.repeated(3 * 1024 * 1024 / line.size())},
    };
    // Counts documents and not shots: the light and the dark picture of a document share a number
    // and differ by the suffix.
    int shot = 1;
    for (const auto& [name, data] : documents) {
        const QString file = QString::fromUtf8(name);
        // Empty data marks the PDF, whose file the painter has already written above; all other
        // entries are written from their bytes here, once for both appearances.
        const QUrl url = data.isEmpty() ? QUrl::fromLocalFile(pdf) : write(file, data);
        const QString extension = file.section(QLatin1Char('.'), -1);
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            const QString suffix = appearance == Appearance::dark ? QStringLiteral("-dark") : QString();
            // A PDF's pages are drawn in the page's animation frames, once the window shows it.
            shootWindow(shoot, QStringLiteral("document-page-%1-%2%3").arg(QString::number(shot).rightJustified(2, QLatin1Char('0')), extension, suffix),
                        tourRequest(file, [url](std::stop_token) { return resolved(url); }), appearance,
                        extension == QLatin1String("pdf") ? 1500 : 300);
        }
        ++shot;
    }
}

} // namespace tessarin
