#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

namespace tessarin {

// The gallery's pane while a file loads: its stored thumbnail scaled to fit, under a progress
// badge.
class MacMediaGalleryLoadingPage : public QWidget {
    Q_OBJECT
public:
    explicit MacMediaGalleryLoadingPage(QWidget* parent = nullptr);

    void setPlaceholder(std::optional<QImage> placeholder);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QImage> m_placeholder;
    QWidget* m_badge;
};

} // namespace tessarin
