/*
 * Supplies the sliders and the confirm button style of a crop stage. `makeSliders` creates one
 * unseen slider per name, and `updateSliders` later copies the stage's ranges into them, matched
 * by position, so both lists must keep the same order.
 */
#include "Tessarin/Design/CropStageControls.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Typography.h"

#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace tessarin::CropStageControls {

QList<QSlider*> makeSliders(QWidget* stage, const QStringList& names)
{
    QList<QSlider*> sliders;
    for (const QString& name : names) {
        auto* slider = new QSlider(Qt::Horizontal, stage);
        slider->setAccessibleName(name);
        // Zero opacity rather than hiding: the slider paints nothing, yet Qt still treats it as a
        // visible widget with its accessible name.
        auto* invisible = new QGraphicsOpacityEffect(slider);
        invisible->setOpacity(0);
        slider->setGraphicsEffect(invisible);
        slider->setGeometry(0, 0, 1, 1);
        sliders.append(slider);
    }
    return sliders;
}

void updateSliders(const QList<QSlider*>& sliders, const QList<Range>& ranges, bool visible)
{
    // Stops at the shorter list; sliders beyond it keep their previous state.
    for (qsizetype i = 0; i < sliders.size() && i < ranges.size(); ++i) {
        QSlider* slider = sliders[i];
        const Range& range = ranges[i];
        // Keeps these writes from coming back as valueChanged, as if the user had moved the
        // slider.
        const QSignalBlocker quiet(slider);
        slider->setVisible(visible);
        // The range goes before the value, because setValue clamps to the range in force.
        slider->setRange(int(std::lround(range.low * sliderScale)), int(std::lround(range.high * sliderScale)));
        slider->setValue(int(std::lround(range.value * sliderScale)));
        slider->setEnabled(range.enabled);
    }
}

void styleConfirmButton(QPushButton* button)
{
    button->setAutoDefault(false);
    button->setFont(Typography::font(Typography::Style::headline));
    const QColor green = DesignTokens::brandGreen().light;
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 6px;"
                                         " padding: 0 24px; min-height: 44px; }"
                                         "QPushButton:disabled { background: %2; color: rgba(255, 255, 255, 120); }")
                              .arg(green.name(), green.darker(220).name()));
}

} // namespace tessarin::CropStageControls
