#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QImage>
#include <QUrl>

#include <functional>

class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace tessarin {

class ContentUnavailableView;
class ScreenshotPictureView;

// The finished screenshot before it goes into the conversation: copy it, send it or cancel.
// The sheet only reads the file, writes the clipboard and reports the choice; its presenter
// sends and cleans up. The picture is read again whenever the file changes, so a file deleted
// meanwhile shows as unreadable and can be neither copied nor sent.
class ScreenshotPreview : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 640;
    static constexpr int sheetHeight = 480;

    ScreenshotPreview(QUrl url, std::function<void()> onCancel, std::function<void(QUrl)> onSend,
                      QWidget* parent = nullptr);
    ~ScreenshotPreview() override;

    const QUrl& url() const { return m_url; }
    bool copied() const { return m_copied; }
    bool copyFailed() const { return m_copyFailed; }
    bool sending() const { return m_sending; }
    // The file read as a valid picture; false while it is being read.
    bool hasPicture() const { return !m_picture.isNull(); }
    bool isLoading() const { return m_loading; }

    void copy();
    void send();
    void cancel();

    QPushButton* copyButton() const { return m_copy; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* copyFailedLabel() const { return m_copyFailedLabel; }
    ScreenshotPictureView* pictureView() const { return m_pictureView; }
    ContentUnavailableView* unreadableView() const { return m_unreadable; }

    void reject() override;

signals:
    // The file has been read (again), as a picture or not.
    void pictureLoaded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QCoro::Task<void> loadPicture();
    void refresh();

    QUrl m_url;
    std::function<void()> m_onCancel;
    std::function<void(QUrl)> m_onSend;
    bool m_copied = false;
    bool m_copyFailed = false;
    bool m_sending = false;
    bool m_loading = false;
    int m_loadGeneration = 0;
    QImage m_picture;
    QFileSystemWatcher* m_watcher;
    QStackedWidget* m_area;
    ScreenshotPictureView* m_pictureView;
    ContentUnavailableView* m_unreadable;
    QPushButton* m_cancel;
    QPushButton* m_copy;
    QPushButton* m_send;
    QLabel* m_copyFailedLabel;
};

} // namespace tessarin
