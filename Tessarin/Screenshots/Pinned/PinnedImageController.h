#pragma once

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

class QFileDialog;
class QMenu;
class QMessageBox;

namespace tessarin {

class PinnedImageView;
class PinnedPanel;

// One pinned screenshot: owns the full-resolution picture and its panel, and copies, saves and
// closes it from the panel's context menu. Made by ScreenshotPinnedImageWindow, which keeps it
// until its panel closes. Main thread.
class PinnedImageController : public QObject {
    Q_OBJECT
public:
    static constexpr double fallbackWidth = 480;
    static constexpr double screenShare = 0.75;

    // The panel is laid out but not shown. `displaySize` is the size in points the picture had
    // on the screen; without one the picture's pixel size is taken.
    PinnedImageController(QImage image, std::optional<QSizeF> displaySize, QObject* parent = nullptr);
    ~PinnedImageController() override;

    // Where the panel first appears: at its display size but within three quarters of the visible
    // frame (never enlarged), at least 32 points each way, centred in that frame.
    static QRect initialFrame(QSize imagePixels, std::optional<QSizeF> displaySize, const QRect& visibleFrame);
    // The visible frame of the screen under the pointer, else of the first screen.
    static QRect visibleFrameUnderPointer();

    QUuid identifier() const { return m_identifier; }
    const QImage& image() const { return m_image; }
    PinnedPanel* panel() const { return m_panel.get(); }
    PinnedImageView* view() const { return m_view; }
    QMenu* contextMenu() const { return m_menu; }
    // The open save dialog, at most one.
    QFileDialog* savePanel() const;
    QMessageBox* saveFailureAlert() const;

    // Puts the picture on the clipboard, as an image and as PNG data; encoded off the main thread.
    void copyImage();
    // Asks for a place, proposing "截图.png", and writes the picture there as a PNG file.
    void saveImage();
    void closeImage();

signals:
    void copied();
    // A chosen file was written, or could not be (then the alert shows).
    void saveFinished(bool written);
    // The panel is closing; whoever keeps this controller lets it go now.
    void closing();

private:
    void panelWillClose();
    void write(const QString& path);
    void showSaveFailure();

    QUuid m_identifier;
    QImage m_image;
    std::unique_ptr<PinnedPanel> m_panel;
    PinnedImageView* m_view;
    QMenu* m_menu;
    QPointer<QFileDialog> m_savePanel;
    QPointer<QMessageBox> m_saveFailure;
    QFutureWatcher<QByteArray> m_copying;
    QFutureWatcher<bool> m_writing;
};

} // namespace tessarin
