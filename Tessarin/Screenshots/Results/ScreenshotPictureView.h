#pragma once

#include <QImage>
#include <QWidget>

namespace tessarin {

// A picture scaled to fit its area with the aspect ratio kept, inside a padding.
class ScreenshotPictureView : public QWidget {
    Q_OBJECT
public:
    explicit ScreenshotPictureView(int padding, QWidget* parent = nullptr);

    void setImage(QImage image);
    const QImage& image() const { return m_image; }
    // Where the picture is drawn, in the view's coordinates.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_padding;
    QImage m_image;
};

} // namespace tessarin
