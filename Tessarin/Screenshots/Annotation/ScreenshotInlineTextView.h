#pragma once

#include <QTextEdit>

#include <functional>

namespace tessarin {

// The borderless box in which a text annotation is typed on the annotation canvas. Return or
// Enter commits, Shift-Return starts a new line, Escape cancels; while an input method is
// composing, every key goes to it.
class ScreenshotInlineTextView : public QTextEdit {
    Q_OBJECT
public:
    explicit ScreenshotInlineTextView(QWidget* parent = nullptr);

    std::function<void()> onCommit;
    std::function<void()> onCancel;

    bool isComposing() const;
    // Takes over an unfinished input-method composition as typed text.
    void acceptComposition();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace tessarin
