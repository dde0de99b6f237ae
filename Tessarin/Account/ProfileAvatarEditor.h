#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QImage>
#include <QPointF>
#include <QRectF>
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

// The sheet in which the user frames a picked picture as their avatar: the picture on a black
// stage under a square window, moved and zoomed by pointer, wheel, pinch, keys or the
// accessibility sliders; "确定" renders the square and hands the bytes to `onSave`.
class ProfileAvatarEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int editorWidth = 480;
    static constexpr int editorHeight = 640;
    static constexpr double minimumZoom = 1;
    static constexpr double maximumZoom = 4;

    // True when the avatar was taken over; false keeps the editor open with a message.
    using SaveAction = std::function<QCoro::Task<bool>(QByteArray)>;

    ProfileAvatarEditor(QUrl sourceURL, SaveAction onSave, QWidget* parent = nullptr);
    ~ProfileAvatarEditor() override;

    // Crop geometry of a picture of W × H pixels under a square window of S points.
    // The scale at which the picture just covers the window.
    static double fillScale(QSizeF picture, double side);
    // How far the picture's centre may move from the window's centre, per axis.
    static QSizeF offsetLimits(QSizeF picture, double side, double zoom);
    static QPointF clampOffset(QPointF offset, QSizeF picture, double side, double zoom);
    // The window's square in the picture's pixels, origin top-left.
    static QRectF cropRect(QSizeF picture, double side, double zoom, QPointF offset);

    void updateCropSide(double side);
    void pan(QSizeF delta);
    void zoomBy(double factor);
    void setZoom(double value);
    void save();

    const std::optional<QImage>& image() const { return m_image; }
    double zoom() const { return m_zoom; }
    // Displacement of the picture's centre from the window's centre, in points (y down).
    QPointF offset() const { return m_offset; }
    double cropSide() const { return m_cropSide; }
    const std::optional<QString>& error() const { return m_error; }
    bool saving() const { return m_saving; }

    QWidget* stage() const;
    ProfileCropInteraction* interaction() const { return m_interaction; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* confirmButton() const { return m_confirm; }
    QLabel* errorLabel() const { return m_errorLabel; }
    // Zoom, horizontal and vertical position, for assistive technologies.
    QList<QSlider*> sliders() const { return m_sliders; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Stage;

    QSizeF pictureSize() const;
    void storeOffset(QPointF offset);
    void load();
    QCoro::Task<void> runLoad(quint64 generation);
    QCoro::Task<void> performSave(QImage image, QRectF crop, std::shared_ptr<std::atomic_bool> cancelled);
    void cancelSave();
    void refresh();

    QUrl m_sourceURL;
    SaveAction m_onSave;
    std::optional<QImage> m_image;
    double m_zoom = 1;
    QPointF m_offset;
    double m_cropSide = 0;
    std::optional<QString> m_error;
    bool m_saving = false;
    std::shared_ptr<std::atomic_bool> m_saveCancelled;
    quint64 m_loadGeneration = 0;
    bool m_loadStarted = false;

    Stage* m_stage;
    ProfileCropInteraction* m_interaction;
    QList<QSlider*> m_sliders;
    QLabel* m_errorLabel;
    Spinner* m_savingIndicator;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

} // namespace tessarin
