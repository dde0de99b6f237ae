#pragma once

#include "Tessarin/Screenshots/Results/ScreenshotCaptureResult.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>

class QMessageBox;
class QWidget;

namespace tessarin {

class AppModel;
class ProfileAvatarStore;
class ScreenshotForwardSheet;
class ScreenshotPreview;

// What a conversation does with the outcome of a capture: a finished picture opens the preview,
// a forwarded one the forward sheet, a failure the "截图失败" alert. It owns the picture's
// temporary folder from then on and removes it once the picture is no longer needed: after a
// successful send, a cancel, or when the forward sheet closes. A failed send brings the same
// picture back in a new preview.
class ScreenshotResultPresenter : public QObject {
    Q_OBJECT
public:
    // `root`: where the temporary screenshot folders are (tests pass their own). `avatarStore`
    // holds the avatars of the forward sheet's chats.
    ScreenshotResultPresenter(AppModel* model, ProfileAvatarStore* avatarStore, QWidget* window, QString root,
                              QObject* parent = nullptr);
    ScreenshotResultPresenter(AppModel* model, ProfileAvatarStore* avatarStore, QWidget* window,
                              QObject* parent = nullptr);
    // Removes the folders of pictures still shown; a send in progress removes its own at its end.
    ~ScreenshotResultPresenter() override;

    void present(const ScreenshotCaptureResult& result);

    const std::optional<QUrl>& pendingScreenshot() const { return m_pending; }
    const std::optional<QUrl>& forwardedScreenshot() const { return m_forwarded; }
    ScreenshotPreview* preview() const;
    ScreenshotForwardSheet* forwardSheet() const;
    QMessageBox* failureAlert() const;
    bool isSending() const { return m_sending > 0; }

signals:
    // A send from the preview ended, delivered or not.
    void sendFinished(bool sent);

private:
    void showPreview(const QUrl& url);
    void closePreview();
    void showForwardSheet(const QUrl& url);
    void closeForwardSheet();
    void showFailure(const QString& message);
    QCoro::Task<void> sendPending(QUrl url);

    QPointer<AppModel> m_model;
    ProfileAvatarStore* m_avatarStore;
    QPointer<QWidget> m_window;
    QString m_root;
    std::optional<QUrl> m_pending;
    std::optional<QUrl> m_forwarded;
    QPointer<ScreenshotPreview> m_preview;
    QPointer<ScreenshotForwardSheet> m_forwardSheet;
    QPointer<QMessageBox> m_alert;
    int m_sending = 0;
};

} // namespace tessarin
