#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tessarin {

class IconLabel;

// One QR code for a text on a white rounded plate, modules enlarged by a whole factor and
// drawn without smoothing; a short fallback label when no code can be made.
class QRCodeView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        double size = 220;                       // side of the code itself, points
        QString correctionLevel = QStringLiteral("M");
        std::optional<double> quietZoneOverride; // none: four modules, at least 16 points
        QString accessibilityName;
    };

    QRCodeView(QString content, Options options, QWidget* parent = nullptr);

    // A widget laid over the centre of the code; it never enlarges the view.
    void setCenterMark(QWidget* mark);

    // The code enlarged by the whole factor, black on white; none when it cannot be made.
    static std::optional<QImage> render(const QString& content, double size, const QString& correctionLevel);
    static int scaleFactor(double size, int moduleCount);
    static double quietZone(const QString& content, const Options& options);
    static double cornerRadius(const Options& options);

    bool showsFallback() const { return !m_image.has_value(); }
    double quietZone() const { return m_quietZone; }
    double cornerRadius() const { return m_radius; }
    QRect codeRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutChildren();

    QString m_content;
    Options m_options;
    std::optional<QImage> m_image;
    double m_quietZone;
    double m_radius;
    IconLabel* m_fallback = nullptr;
    QPointer<QWidget> m_centerMark;
};

} // namespace tessarin
