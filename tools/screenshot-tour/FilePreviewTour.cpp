#include "tools/screenshot-tour/FilePreviewTour.h"

#include "Tessarin/Attachments/Preview/FilePreviewView.h"
#include "Tessarin/Attachments/Preview/FilePreviewWindow.h"
#include "Tessarin/Design/DesignTokens.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QCoro/QCoroSignal>
#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <stdexcept>

namespace tessarin {

namespace {

QCoro::Task<QUrl> resolved(QUrl url)
{
    co_return url;
}

QCoro::Task<QUrl> failing()
{
    throw std::runtime_error("download failed");
    co_return QUrl();
}

QCoro::Task<QUrl> neverResolved(std::shared_ptr<QObject> gate)
{
    co_await qCoro(gate.get(), &QObject::destroyed);
    co_return QUrl();
}

void writeSamplePDF(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QFont font = painter.font();
    for (int page = 1; page <= 3; ++page) {
        if (page > 1)
            writer.newPage();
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

FilePreviewRequest tourRequest(const QString& name, std::function<QCoro::Task<QUrl>()> resolve)
{
    FilePreviewRequest request;
    request.fileName = name;
    request.byteCount = 248'000; // set for the shots that wait for the file
    request.resolveURL = std::move(resolve);
    request.actions = {[] {}, [] {}, [] {}, [] {}, [] {}};
    return request;
}

void shootWindow(const TourShot& shoot, const QString& shot, FilePreviewRequest request, Appearance appearance)
{
    const AttachmentPreviewCategory category = attachmentPreviewCategory(request.fileName);
    const bool waits = bool(request.byteCount);
    FilePreviewWindows windows({});
    windows.show(std::move(request));
    FilePreviewWindow* window = windows.window(category);
    if (!window)
        return;
    window->setPalette(DesignTokens::palette(appearance));
    window->resize(FilePreviewWindow::defaultSize(window->category()));
    if (waits) {
        tourWaitUntil([&] { return window->previewState()->phase().kind != FilePreviewPhase::Kind::loading; }, 3000);
        tourWaitUntil([] { return false; }, 300); // the pages render on a thread of their own
    }
    shoot(shot, window);
    window->close();
}

} // namespace

void shootFilePreviewScreens(const TourShot& shoot)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    writeSamplePDF(pdf);
    const QString junk = dir.filePath(QStringLiteral("damaged.pdf"));
    QFile file(junk);
    if (file.open(QIODevice::WriteOnly))
        file.write("%PDF-1.7 not really");
    file.close();
    const auto at = [](const QString& path) { return [url = QUrl::fromLocalFile(path)] { return resolved(url); }; };

    auto gate = std::make_shared<QObject>();
    FilePreviewRequest loading = tourRequest(QStringLiteral("季度报告.pdf"), [gate] { return neverResolved(gate); });
    loading.byteCount.reset();
    shootWindow(shoot, QStringLiteral("file-preview-01-loading"), loading, Appearance::light);
    shootWindow(shoot, QStringLiteral("file-preview-02-pdf"), tourRequest(QStringLiteral("季度报告.pdf"), at(pdf)),
                Appearance::light);
    shootWindow(shoot, QStringLiteral("file-preview-03-pdf-dark"), tourRequest(QStringLiteral("季度报告.pdf"), at(pdf)),
                Appearance::dark);
    shootWindow(shoot, QStringLiteral("file-preview-04-download-failed"),
                tourRequest(QStringLiteral("会议纪要.docx"), [] { return failing(); }), Appearance::light);
    shootWindow(shoot, QStringLiteral("file-preview-05-damaged-pdf"), tourRequest(QStringLiteral("损坏.pdf"), at(junk)),
                Appearance::light);
    shootWindow(shoot, QStringLiteral("file-preview-06-unsupported"), tourRequest(QStringLiteral("说明.rtf"), at(junk)),
                Appearance::dark);
}

} // namespace tessarin
