#pragma once

#include <QUrl>
#include <QWidget>

#include <atomic>
#include <memory>

class QMediaPlayer;
class QPdfDocument;
class QPdfView;

namespace tessarin {

// Shows a local file that the document page does not render: a PDF through Qt PDF (pages
// rendered off the main thread), audio and video in a player. Anything else is unsupported,
// and the preview says so in its own failure view.
class QuickLookPreview : public QWidget {
    Q_OBJECT
public:
    enum class Presentation { pdf, media, unsupported };
    static Presentation presentationFor(const QString& fileName);

    QuickLookPreview(const QUrl& url, const QString& fileName, QWidget* parent = nullptr);
    ~QuickLookPreview() override;

    const QUrl& url() const { return m_url; }
    Presentation presentation() const { return m_presentation; }
    // Black behind media; the window's greys otherwise.
    void setDark(bool dark);
    // Pages of a readable PDF once it has been read, else 0.
    int pageCount() const;
    bool hasFailed() const { return m_failed; }

signals:
    // The file could not be read as what its name says.
    void failed();

private:
    void applyBackground();
    void fail();
    void opened(std::shared_ptr<QPdfDocument> document);

    QUrl m_url;
    Presentation m_presentation;
    bool m_dark = false;
    bool m_failed = false;
    QPdfView* m_pdfView = nullptr;
    std::shared_ptr<QPdfDocument> m_document;
    std::shared_ptr<std::atomic_bool> m_stopOpening = std::make_shared<std::atomic_bool>(false);
    QMediaPlayer* m_player = nullptr;
};

} // namespace tessarin
