/*
 * Turns the signals of Qt's camera into started(), frameArrived() and failed(). Frames pass only
 * while m_running is set, from the moment the camera reports itself active. stop() sets m_stopped
 * for good, so an object that has stopped cannot be started again and its handlers stay silent.
 */
#include "Tessarin/Platform/Camera/QtCameraFrameSource.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace tessarin {

QtCameraFrameSource::QtCameraFrameSource(QObject* parent) : CameraFrameSource(parent) {}

QtCameraFrameSource::~QtCameraFrameSource()
{
    stop();
}

void QtCameraFrameSource::start()
{
    if (m_camera || m_stopped)
        return;
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        // No flag is set here, so a later start() looks for a camera again.
        Q_EMIT failed(tr("未找到摄像头，请在下方手动粘贴链接。"));
        return;
    }
    m_session = std::make_unique<QMediaCaptureSession>();
    m_sink = std::make_unique<QVideoSink>();
    m_camera = std::make_unique<QCamera>(device);
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        if (m_running)
            Q_EMIT frameArrived(frame.toImage());
    });
    connect(m_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error, const QString&) {
        if (m_stopped)
            return;
        // Read before stop() clears it, since it decides which text is sent.
        const bool wasRunning = m_running;
        stop();
        Q_EMIT failed(wasRunning ? tr("摄像头中断或被占用，请在下方手动粘贴链接。") : tr("无法打开摄像头，请在下方手动粘贴链接。"));
    });
    connect(m_camera.get(), &QCamera::activeChanged, this, [this](bool active) {
        if (m_stopped)
            return;
        if (active) {
            m_running = true;
            Q_EMIT started();
        } else if (m_running) {
            stop();
            Q_EMIT failed(tr("摄像头中断或被占用，请在下方手动粘贴链接。"));
        }
    });
    m_camera->start();
}

void QtCameraFrameSource::stop()
{
    // Set before the camera stops, so that the activeChanged signal this causes is ignored and one
    // breakdown gives one failed().
    m_stopped = true;
    m_running = false;
    if (m_camera)
        m_camera->stop();
}

} // namespace tessarin
