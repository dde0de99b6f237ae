#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;

namespace tessarin {

class ProfileCropInteraction;
class Spinner;

// The sheet that turns a picked picture into the moments cover: the picture on a black area
// under a 9 : 16 frame, moved and zoomed by pointer, wheel, pinch, keys or the accessibility
// sliders; "完成" renders the framed part off the main thread and hands the JPEG bytes to
// `onConfirm`. The presenter closes the sheet from its callbacks.
class CoverCropSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 400;
    static constexpr int minimumHeight = 600;
    static constexpr int idealWidth = 480;
    static constexpr int idealHeight = 760;

    CoverCropSheet(QUrl sourceURL, std::function<void()> onCancel, std::function<void(QByteArray)> onConfirm,
                   QWidget* parent = nullptr);
    ~CoverCropSheet() override;

    // The frame was laid out at a new size: the framed part of the picture stays in place.
    void cropSizeChanged(QSizeF frame);
    void setZoom(double zoom);
    void pan(QSizeF delta);
    void setOffset(QPointF offset);
    void reset();
    void confirm();
    // "取消" and Escape; nothing while saving.
    void cancel();

    const std::optional<QImage>& image() const { return m_image; }
    bool loading() const { return !m_image && !m_failed; }
    double zoom() const { return m_zoom; }
    QPointF offset() const { return m_offset; }
    QSizeF cropSize() const { return m_cropSize; }
    bool saving() const { return m_saving; }
    bool failed() const { return m_failed; }

    QWidget* cropArea() const;
    ProfileCropInteraction* interaction() const { return m_interaction; }
    QLabel* failureLabel() const { return m_failure; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* confirmButton() const { return m_confirm; }
    // Zoom, horizontal and vertical position, for assistive technologies.
    QList<QSlider*> sliders() const { return m_sliders; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Area;

    QSizeF pictureSize() const;
    QPointF clamped(QPointF offset) const;
    QCoro::Task<void> runLoad(QUrl url);
    QCoro::Task<void> runRender(QImage image, QRectF crop, std::shared_ptr<std::atomic_bool> cancelled);
    void setFailed();
    void refresh();

    std::function<void()> m_onCancel;
    std::function<void(QByteArray)> m_onConfirm;
    std::optional<QImage> m_image;
    double m_zoom = 1;
    QPointF m_offset;
    QSizeF m_cropSize;
    bool m_saving = false;
    bool m_failed = false;
    std::shared_ptr<std::atomic_bool> m_renderCancelled;

    Area* m_area;
    ProfileCropInteraction* m_interaction;
    QList<QSlider*> m_sliders;
    QLabel* m_failure;
    Spinner* m_savingIndicator;
    QPushButton* m_cancel;
    QPushButton* m_reset;
    QPushButton* m_confirm;
};

} // namespace tessarin
