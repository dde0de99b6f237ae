/*
 * Plays audio and video files in an embedded player and leaves any other file as a plain coloured
 * surface. The file name alone decides which, once, in the constructor. Player errors go through
 * fail(), which turns them into a single failed() signal for the owner.
 */
#include "Tessarin/Attachments/Preview/QuickLookPreview.h"

#include "Tessarin/Design/NativeVideoPlayer.h"
#include "Tessarin/Model/AttachmentPreviewCategory.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVBoxLayout>

namespace tessarin {

QuickLookPreview::Presentation QuickLookPreview::presentationFor(const QString& fileName)
{
    switch (attachmentPreviewCategory(fileName)) {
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
    if (m_presentation == Presentation::media) {
        m_player = new QMediaPlayer(this);
        // In Qt 6 a player without an audio output is silent; the output belongs to the player and
        // goes with it.
        m_player->setAudioOutput(new QAudioOutput(m_player));
        auto* player = new NativeVideoPlayer(this);
        player->setPlayer(m_player);
        layout->addWidget(player);
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
            if (error != QMediaPlayer::NoError)
                fail();
        });
        // The source is set after the error handler is connected, so an error raised while opening
        // it is not missed.
        m_player->setSource(url);
    }
    applyBackground();
}

QuickLookPreview::~QuickLookPreview()
{
    // The file goes away with the window: nothing may keep reading it.
    if (m_player)
        m_player->stop();
}

void QuickLookPreview::setDark(bool dark)
{
    m_dark = dark;
    applyBackground();
}

void QuickLookPreview::applyBackground()
{
    // Media ignores m_dark, so setDark() changes the colour only for unsupported files.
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
    // A player may report several errors for one file; only the first is passed on.
    if (m_failed)
        return;
    m_failed = true;
    emit failed();
}

} // namespace tessarin
