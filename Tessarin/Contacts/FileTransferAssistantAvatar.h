#pragma once

#include <QWidget>

#include <optional>

class QPainter;

namespace tessarin {

// The fixed picture of the conversation with one's own devices: a white folder with a green
// arrow on a brand-green rounded square.
class FileTransferAssistantAvatar : public QWidget {
    Q_OBJECT
public:
    explicit FileTransferAssistantAvatar(double size, std::optional<double> corner = std::nullopt,
                                         QWidget* parent = nullptr);

    static void paint(QPainter& painter, const QRectF& box, std::optional<double> corner);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    std::optional<double> m_corner;
};

} // namespace tessarin
