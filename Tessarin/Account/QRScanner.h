#pragma once

#include "Tessarin/Platform/Camera/CameraFrameSource.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tessarin {

// Reads one QR code from a camera: frames go to the decoder on a worker at most every 0.25 s
// (by the given clock), the first text found is handed to onScan once, and the camera stops.
// Linux has no per-application camera permission, so the scanner starts the camera at once.
class QRScanner : public QObject {
    Q_OBJECT
public:
    struct Status {
        QString message; // empty while the live picture shows
        bool visible = true;
        friend bool operator==(const Status&, const Status&) = default;
    };

    using Clock = std::function<double()>; // seconds, monotonic
    QRScanner(std::unique_ptr<CameraFrameSource> camera, Clock clock, QObject* parent = nullptr);
    ~QRScanner() override;

    // The receiver of the accepted text; the latest one set gets it.
    void setOnScan(std::function<void(QString)> onScan) { m_onScan = std::move(onScan); }
    void start();
    // The host went away: nothing is shown or delivered any more.
    void stop();

    const Status& status() const { return m_status; }
    bool hasScanned() const { return m_scanned; }
    bool isDecoding() const { return m_decoding; }

Q_SIGNALS:
    void statusChanged();
    // Every camera picture while the scanner runs, for the live preview.
    void previewFrame(QImage frame);

private:
    void showStatus(Status status);
    void takeFrame(const QImage& frame);
    void handleScan(const QString& text);

    std::unique_ptr<CameraFrameSource> m_camera;
    Clock m_clock;
    std::function<void(QString)> m_onScan;
    Status m_status{tr("正在检查摄像头…"), true};
    bool m_active = true;
    bool m_started = false;
    bool m_scanned = false;
    bool m_decoding = false;
    std::optional<double> m_lastScanTime;
};

} // namespace tessarin
