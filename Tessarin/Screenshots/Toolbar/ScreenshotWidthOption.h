#pragma once

#include <QAbstractButton>

namespace tessarin {

// One stroke width of the toolbar: a dot w + 2 points across in a 20 by 22 frame, on the
// accent plate while it is exactly the document's width (the check state).
class ScreenshotWidthOption : public QAbstractButton {
    Q_OBJECT
public:
    explicit ScreenshotWidthOption(int width, QWidget* parent = nullptr);

    int strokeWidth() const { return m_width; }

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent* event) override;

private:
    int m_width;
};

} // namespace tessarin
