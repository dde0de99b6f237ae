#pragma once

#include <QList>
#include <QStringList>

class QPushButton;
class QSlider;
class QWidget;

namespace tessarin {

// What the crop sheets (avatar, cover) share around their stage: the three sliders through which
// assistive technologies see the stage, and the look of the confirming button.
namespace CropStageControls {

// Slider values are integers: hundredths of the zoom factor or of a point.
inline constexpr double sliderScale = 100;

struct Range {
    double value;
    double low;
    double high;
    bool enabled;
};

// Zoom, horizontal and vertical position, named `names`, on `stage`; they are never painted.
QList<QSlider*> makeSliders(QWidget* stage, const QStringList& names);
// Sets the sliders without their signals firing.
void updateSliders(const QList<QSlider*>& sliders, const QList<Range>& ranges, bool visible);
// White on the brand green, 44 points high.
void styleConfirmButton(QPushButton* button);

} // namespace CropStageControls
} // namespace tessarin
