#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace tessarin {

// The control panel of a scrolling capture, 370 × 184 points: title, hint, status, stitched
// size and the cancel, resume and finish buttons. Floats above other windows without taking the
// focus; its owner fills it and places it.
class ScrollingCaptureHUD : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize panelSize{370, 184};

    ScrollingCaptureHUD();

    QLabel* statusLabel() const { return m_status; }
    QLabel* sizeLabel() const { return m_size; }
    QPushButton* finishButton() const { return m_finish; }
    QPushButton* resumeButton() const { return m_resume; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_status;
    QLabel* m_size;
    QPushButton* m_finish;
    QPushButton* m_resume;
    QPushButton* m_cancel;
};

} // namespace tessarin
