#include "Tessarin/Attachments/Preview/QuickLookPreview.h"

#include "Tessarin/Model/AttachmentPreviewCategory.h"
#include "Tessarin/Moments/NativeVideoPlayer.h"

#include <QAudioOutput>
#include <QFutureWatcher>
#include <QMediaPlayer>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <QtPdf/QPdfDocument>
#include <QtPdfWidgets/QPdfView>

namespace tessarin {

namespace {

// Read on a thread of the pool, every page's size included: the view lays out all pages as soon
// as it has the document, and reading each page's size the first time is what takes long (half a
// second for 5,000 pages). The document then belongs to `home`, where it is also let go.
std::shared_ptr<QPdfDocument> openDocument(const QString& path, QThread* home, std::shared_ptr<std::atomic_bool> stop)
{
    std::shared_ptr<QPdfDocument> document(new QPdfDocument, [](QPdfDocument* document) { document->deleteLater(); });
    if (document->load(path) == QPdfDocument::Error::None) {
        for (int page = 0; page < document->pageCount() && !*stop; ++page)
            document->pagePointSize(page);
    }
    document->moveToThread(home);
    return document;
}

} // namespace

QuickLookPreview::Presentation QuickLookPreview::presentationFor(const QString& fileName)
{
    switch (attachmentPreviewCategory(fileName)) {
    case AttachmentPreviewCategory::pdf: return Presentation::pdf;
    case AttachmentPreviewCategory::audio:
    case AttachmentPreviewCategory::video: return Presentation::media;
    default: return Presentation::unsupported;
    }
}

QuickLookPreview::QuickLookPreview(const QUrl& url, const QString& fileName, QWidget* parent)
    : QWidget(parent), m_url(url), m_presentation(presentationFor(fileName))
{
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_presentation == Presentation::pdf) {
        // The view renders its pages on a thread of its own.
        m_pdfView = new QPdfView(this);
        m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
        m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        layout->addWidget(m_pdfView);
        auto* opening = new QFutureWatcher<std::shared_ptr<QPdfDocument>>(this);
        connect(opening, &QFutureWatcherBase::finished, this, [this, opening] {
            opening->deleteLater();
            opened(opening->result());
        });
        opening->setFuture(QtConcurrent::run(openDocument, url.toLocalFile(), thread(), m_stopOpening));
    } else if (m_presentation == Presentation::media) {
        m_player = new QMediaPlayer(this);
        m_player->setAudioOutput(new QAudioOutput(m_player));
        auto* player = new NativeVideoPlayer(this);
        player->setPlayer(m_player);
        layout->addWidget(player);
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
            if (error != QMediaPlayer::NoError)
                fail();
        });
        m_player->setSource(url);
    }
    applyBackground();
}

QuickLookPreview::~QuickLookPreview()
{
    // The file goes away with the window: nothing may keep reading it.
    *m_stopOpening = true;
    if (m_player)
        m_player->stop();
    if (m_document)
        m_document->close();
}

void QuickLookPreview::setDark(bool dark)
{
    m_dark = dark;
    applyBackground();
}

void QuickLookPreview::opened(std::shared_ptr<QPdfDocument> document)
{
    m_document = std::move(document);
    if (m_document->status() != QPdfDocument::Status::Ready || m_document->pageCount() <= 0) {
        fail();
        return;
    }
    m_pdfView->setDocument(m_document.get());
}

int QuickLookPreview::pageCount() const
{
    return m_document && !m_failed ? m_document->pageCount() : 0;
}

void QuickLookPreview::applyBackground()
{
    QColor colour = m_presentation == Presentation::media ? QColor(Qt::black)
        : m_dark                                          ? QColor(30, 30, 30)
                                                          : QColor(245, 245, 245);
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Dark, colour);
    setPalette(p);
}

void QuickLookPreview::fail()
{
    if (m_failed)
        return;
    m_failed = true;
    emit failed();
}

} // namespace tessarin
