#pragma once

#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationTool.h"

#include <QList>
#include <QString>

namespace tessarin {

// One tool button of the screenshot toolbar: the tool, the symbol it shows, its title and the
// key letter the selection overlay binds to it.
struct ScreenshotToolbarTool {
    ScreenshotAnnotationTool tool;
    const char* symbol;
    // Translated in the toolbar's context.
    const char* title;
    char key;

    QString localizedTitle() const;
    // The title with the key in full-width brackets: "矩形（R）".
    QString toolTip() const;

    // Every tool, in button order.
    static const QList<ScreenshotToolbarTool>& all();
    static const ScreenshotToolbarTool& of(ScreenshotAnnotationTool tool);
};

} // namespace tessarin
