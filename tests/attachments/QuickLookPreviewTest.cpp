/*
 * Checks that a preview widget reads a PDF in the background, then shows its page count or reports
 * one failure. The first test blocks the thread pool to look at the widget before the read ends,
 * and the second feeds it broken files.
 */
#include "Tessarin/Attachments/Preview/QuickLookPreview.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/ThreadPoolHold.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

// The painter and then the writer are destroyed on return, which completes the file before the
// caller uses the path.
QString writePdf(const QTemporaryDir& folder, int pages)
{
    const QString path = folder.filePath(QStringLiteral("报告.pdf"));
    QPdfWriter writer(path);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        // The writer starts on page one, so a break is needed from the second page on.
        if (page > 0)
            writer.newPage();
        painter.drawText(100, 100, QStringLiteral("第%1页").arg(page + 1));
    }
    return path;
}

TEST(QuickLookPreview, APdfIsReadOffTheWindowsThreadAndShowsItsPagesOnceRead)
{
    QTemporaryDir folder;
    const QUrl pdf = QUrl::fromLocalFile(writePdf(folder, 3));
    // Taken before either preview exists, so neither read can finish early.
    std::optional<ThreadPoolHold> hold(std::in_place);
    QuickLookPreview preview(pdf, QStringLiteral("报告.pdf"));
    // One closed while its file is still being read: what it started finds it gone.
    QPointer<QuickLookPreview> closed = new QuickLookPreview(pdf, QStringLiteral("报告.pdf"));
    QSignalSpy closedFailures(closed.data(), &QuickLookPreview::failed);
    // Gives a result that was wrongly delivered early the chance to arrive.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(preview.pageCount(), 0);
    EXPECT_FALSE(preview.hasFailed());
    // Must precede the release, so that the read outlives its widget.
    delete closed.data();
    hold.reset();
    preview.resize(600, 400);
    preview.show();
    ASSERT_TRUE(waitUntil([&] { return preview.pageCount() == 3; }));
    EXPECT_FALSE(preview.hasFailed());
    EXPECT_EQ(closedFailures.count(), 0);
}

TEST(QuickLookPreview, AFileThatIsNoPdfFailsOnceRead)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {{"损坏.pdf", QByteArray("%PDF-1.7\nnot a document")}, {"空.pdf", QByteArray()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromUtf8(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing flushes the buffered bytes before the preview reads the file.
        file.close();
        QuickLookPreview preview(QUrl::fromLocalFile(path), QString::fromUtf8(c.name));
        QSignalSpy failures(&preview, &QuickLookPreview::failed);
        ASSERT_TRUE(waitUntil([&] { return preview.hasFailed(); }));
        // The spy is attached after construction, so the failure must not be emitted from the
        // constructor.
        EXPECT_EQ(failures.count(), 1);
        EXPECT_EQ(preview.pageCount(), 0);
    }
}

} // namespace
} // namespace tessarin::test
