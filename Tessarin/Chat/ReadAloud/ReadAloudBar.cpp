/*
 * Builds the strip with a reading label on the left and a stop button on the right, and leaves
 * both the reading and its own removal to its owner, as a click does nothing but run onStop.
 */
#include "Tessarin/Chat/ReadAloud/ReadAloudBar.h"

#include "Tessarin/Design/AppIconImage.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/IconLabel.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tessarin {

ReadAloudBar::ReadAloudBar(QWidget* drawnIn, std::function<void()> onStop, QWidget* parent) : QWidget(parent)
{
    // Without this a child widget does not paint its Window colour, and the panel background set
    // next would not show.
    setAutoFillBackground(true);
    setTokenColor(this, QPalette::Window, DesignTokens::panelBackground(), drawnIn);
    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(16, 8, 16, 8);
    auto* reading = new IconLabel(tr("正在朗读"), AppIcon::waveform, AppIconVariant::outline, 15);
    reading->titleLabel()->setFont(Typography::font(Typography::Style::footnote));
    bar->addWidget(reading);
    bar->addStretch(1);
    auto* stop = new QPushButton(tr("停止"));
    stop->setObjectName(QStringLiteral("stopReadingAloud"));
    stop->setFlat(true);
    stop->setCursor(Qt::PointingHandCursor);
    stop->setFont(Typography::font(Typography::Style::footnote, QFont::Medium));
    stop->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px; }"));
    // Tied to the bar, so the callback is released with it.
    connect(stop, &QPushButton::clicked, this, std::move(onStop));
    bar->addWidget(stop);
}

} // namespace tessarin
