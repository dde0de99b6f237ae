#pragma once

#include "Tessarin/Screenshots/Text/ScreenshotTextServices.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>

namespace tessarin {

class ScreenshotTextState;
class ScreenshotTextView;

// One text window, opened for a picture to read its text and, when asked, translate it. Every
// open window is kept by a process-wide registry until it is closed; closing stops its work,
// releases it and runs the caller's close action once.
class ScreenshotTextWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr QSize windowSize{680, 570};
    static constexpr QSize minimumWindowSize{520, 440};

    // Main thread only. Each call opens a new, independent window.
    static void open(QImage image, bool translate, std::function<void()> onClose = {},
                     ScreenshotTextServices services = ScreenshotTextServices::system());
    // The windows open now, in no particular order.
    static QList<ScreenshotTextWindowController*> openWindows();

    ~ScreenshotTextWindowController() override;

    QUuid identifier() const { return m_identifier; }
    ScreenshotTextState* state() const { return m_state; }
    QWidget* window() const { return m_window.get(); }
    ScreenshotTextView* view() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ScreenshotTextWindowController(QImage image, bool translate, std::function<void()> onClose,
                                   ScreenshotTextServices services);
    void windowWillClose();

    const QUuid m_identifier = QUuid::createUuid();
    ScreenshotTextState* m_state;
    std::function<void()> m_onClose;
    std::unique_ptr<QWidget> m_window;
    ScreenshotTextView* m_view;
};

} // namespace tessarin
