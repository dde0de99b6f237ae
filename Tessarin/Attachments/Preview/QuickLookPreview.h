#pragma once

#include <QUrl>
#include <QWidget>

class QMediaPlayer;

namespace tessarin {

// Shows a local file that the document page does not render: audio and video in a player.
// Anything else is unsupported, and the preview says so in its own failure view.
class QuickLookPreview : public QWidget {
    Q_OBJECT
public:
    enum class Presentation { media, unsupported };
    static Presentation presentationFor(const QString& fileName);

    QuickLookPreview(const QUrl& url, const QString& fileName, QWidget* parent = nullptr);
    ~QuickLookPreview() override;

    const QUrl& url() const { return m_url; }
    Presentation presentation() const { return m_presentation; }
    // Black behind media; the window's greys otherwise.
    void setDark(bool dark);
    bool hasFailed() const { return m_failed; }

signals:
    // The file could not be read as what its name says.
    void failed();

private:
    void applyBackground();
    void fail();

    QUrl m_url;
    Presentation m_presentation;
    bool m_dark = false;
    bool m_failed = false;
    QMediaPlayer* m_player = nullptr;
};

} // namespace tessarin
