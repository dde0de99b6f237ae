/*
 * Shows a spinner on a painted capsule; the layout's margins set the size and the painting merely
 * fills whatever rectangle results.
 */
#include "Tessarin/Chat/Conversation/PageLoadingCapsule.h"

#include "Tessarin/Design/RegularMaterial.h"
#include "Tessarin/Design/Spinner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tessarin {

namespace {
constexpr int spinnerDiameter = 16;
constexpr int padding = 8;
} // namespace

PageLoadingCapsule::PageLoadingCapsule(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(new Spinner(spinnerDiameter, this));
}

void PageLoadingCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape(rect());
    // Half the height turns both ends into semicircles: a height of 32 gives a radius of 16.
    const double radius = shape.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(shape, radius, radius);
    // The material is resolved for this widget on each paint.
    painter.fillPath(capsule, regularMaterial().in(this));
}

} // namespace tessarin
