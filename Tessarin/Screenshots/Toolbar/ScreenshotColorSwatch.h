#pragma once

#include "Tessarin/Screenshots/Toolbar/NamedSystemColor.h"

#include <QAbstractButton>

namespace tessarin {

// One colour of the toolbar's palette: a 15-point disc in a hairline ring with 3 points around
// it, ringed in brand green while it is the document's colour (the check state).
class ScreenshotColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int discDiameter = 15;
    static constexpr int padding = 3;

    explicit ScreenshotColorSwatch(const NamedSystemColor& color, QWidget* parent = nullptr);

    QColor color() const { return m_color.color; }

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent* event) override;

private:
    NamedSystemColor m_color;
};

} // namespace tessarin
