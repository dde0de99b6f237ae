#pragma once

namespace tessarin {

// What the screenshot editor's action buttons ask their owner to do, in toolbar order. The
// toolbar only reports them; the editor session carries them out.
enum class ScreenshotEditorAction {
    translate,
    ocr,
    scroll,
    undo,
    redo,
    copy,
    save,
    pin,
    forward,
    cancel,
    done,
};

} // namespace tessarin
