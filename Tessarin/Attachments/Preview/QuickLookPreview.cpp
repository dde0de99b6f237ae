#include "Tessarin/Attachments/Preview/QuickLookPreview.h"

#include "Tessarin/Model/AttachmentPreviewCategory.h"
#include "Tessarin/Moments/NativeVideoPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtPdf/QPdfDocument>
#include <QtPdfWidgets/QPdfView>

namespace tessarin {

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
        m_document = new QPdfDocument(this);
        // The view renders its pages on a thread of its own.
        auto* view = new QPdfView(this);
        view->setPageMode(QPdfView::PageMode::MultiPage);
        view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        view->setDocument(m_document);
        layout->addWidget(view);
        if (m_document->load(url.toLocalFile()) != QPdfDocument::Error::None || m_document->pageCount() <= 0)
            QTimer::singleShot(0, this, &QuickLookPreview::fail);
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
