/*
 * Turns a stream of camera pictures into one accepted text. Pictures go out for the preview, some
 * of them go on to a worker for decoding, and the first hit stops the camera and calls the
 * receiver. A scanner that was stopped or has read a code cannot be started again.
 */
#include "Tessarin/Account/QRScanner.h"

#include "Tessarin/Platform/QRCode/QRCodeReader.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace tessarin {

QRScanner::QRScanner(std::unique_ptr<CameraFrameSource> camera, Clock clock, QObject* parent)
    : QObject(parent), m_camera(std::move(camera)), m_clock(std::move(clock))
{
    connect(m_camera.get(), &CameraFrameSource::started, this, [this] {
        if (m_active && !m_scanned)
            showStatus({QString(), false});
    });
    connect(m_camera.get(), &CameraFrameSource::failed, this, [this](const QString& text) {
        if (m_active && !m_scanned)
            showStatus({text, true});
    });
    connect(m_camera.get(), &CameraFrameSource::frameArrived, this, &QRScanner::takeFrame);
}

QRScanner::~QRScanner()
{
    stop();
}

void QRScanner::start()
{
    if (!m_active || m_scanned || m_started)
        return;
    m_started = true;
    // Shown before the camera starts, so that a failure reported from inside start() is not
    // overwritten by this text.
    showStatus({tr("正在启动摄像头…"), true});
    m_camera->start();
}

void QRScanner::stop()
{
    if (!m_active)
        return;
    // Cleared before the camera stops, so a signal raised while stopping changes no status.
    m_active = false;
    m_camera->stop();
}

void QRScanner::showStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = std::move(status);
    Q_EMIT statusChanged();
}

void QRScanner::takeFrame(const QImage& frame)
{
    if (!m_active || m_scanned)
        return;
    Q_EMIT previewFrame(frame);
    if (m_decoding)
        return;
    const double now = m_clock();
    // After a scan at 10.00 a frame at 10.20 is skipped and one at 10.25 is decoded; the very
    // first frame has no earlier time and passes.
    if (m_lastScanTime && now - *m_lastScanTime < 0.25)
        return;
    m_lastScanTime = now;
    m_decoding = true;
    // One frame at a time on a worker; a result that arrives after a stop or a hit is dropped.
    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_decoding = false;
        const std::optional<QString> text = watcher->result();
        if (text)
            handleScan(*text);
    });
    // Set only after the connection is made, so a decode that finishes quickly is not missed.
    watcher->setFuture(QtConcurrent::run([frame] { return readQRCode(frame); }));
}

void QRScanner::handleScan(const QString& text)
{
    if (!m_active || m_scanned)
        return;
    m_scanned = true;
    m_camera->stop();
    showStatus({tr("已识别二维码"), true});
    if (m_onScan)
        m_onScan(text);
}

} // namespace tessarin
