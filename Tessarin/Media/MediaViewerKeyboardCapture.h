#pragma once

#include <QWidget>

#include <functional>

class QKeyEvent;

namespace tessarin {

// An invisible element a viewer places anywhere in its window: while it is shown and enabled,
// the left and right arrows and Esc typed into that window (without Ctrl, Alt or Meta) step
// through the media or close the viewer, whichever widget has the focus; the keys are consumed.
// Keys of other windows and dialogs pass untouched, and it never takes a click. Main thread.
class MediaViewerKeyboardCapture : public QWidget {
    Q_OBJECT
public:
    explicit MediaViewerKeyboardCapture(QWidget* parent = nullptr);
    ~MediaViewerKeyboardCapture() override;

    bool captureEnabled() const { return m_enabled; }
    void setCaptureEnabled(bool enabled) { m_enabled = enabled; }
    void setOnPrevious(std::function<void()> action) { m_onPrevious = std::move(action); }
    void setOnNext(std::function<void()> action) { m_onNext = std::move(action); }
    void setOnClose(std::function<void()> action) { m_onClose = std::move(action); }
    bool hasMonitor() const { return m_monitoring; }

    // True when the key was one of the three and went to its action.
    bool handleKeyDown(QObject* target, const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void installMonitor();
    void removeMonitor();

    bool m_enabled = true;
    bool m_monitoring = false;
    std::function<void()> m_onPrevious = [] {};
    std::function<void()> m_onNext = [] {};
    std::function<void()> m_onClose = [] {};
};

} // namespace tessarin
