/*
 * Holds the fixed table of annotation tools from which the toolbar builds its tool row. Titles are
 * stored as source texts and translated at each call, so the shared table does not depend on the
 * language.
 */
#include "Tessarin/Screenshots/Toolbar/ScreenshotToolbarTool.h"

#include <QCoreApplication>

namespace tessarin {

// The toolbar's own texts share its context.
QString ScreenshotToolbarTool::localizedTitle() const
{
    return QCoreApplication::translate("tessarin::ScreenshotEditorToolbar", title);
}

QString ScreenshotToolbarTool::toolTip() const
{
    // Both places are filled in one pass, so a percent sign in a title is not taken for a
    // placeholder. The rectangle's untranslated tooltip is 矩形（R）.
    return QCoreApplication::translate("tessarin::ScreenshotEditorToolbar", "%1（%2）")
        .arg(localizedTitle(), QString(QLatin1Char(key)));
}

const QList<ScreenshotToolbarTool>& ScreenshotToolbarTool::all()
{
    using T = ScreenshotAnnotationTool;
    // The order here is the order of the buttons. Each title's context must equal the one used in
    // localizedTitle, and each symbol must be a name known to ScreenshotToolbarSymbols, or the
    // button gets a null glyph.
    static const QList<ScreenshotToolbarTool> tools{
        {T::selection, "crop", QT_TRANSLATE_NOOP("tessarin::ScreenshotEditorToolbar", "调整选区"), 'C'},
        {T::move, "cursorarrow", QT_TRANSLATE_NOOP("tessarin::ScreenshotEditorToolbar", "选择标注"), 'V'},
        {T::rectangle, "rectangle", QT_TRANSLATE_NOOP("tessarin::ScreenshotEditorToolbar", "矩形"), 'R'},
        {T::ellipse, "oval", QT_TRANSLATE_NOOP("tessarin::ScreenshotEditorToolbar", "椭圆"), 'O'},
        {T::line, "line.diagonal", QT_TRANSLATE_NOOP("tessarin::ScreenshotEditorToolbar", "直线"), 'L'},
        {T::arrow, "arrow.up.right", QT_TRANSLATE_NOOP("tessarin::ScreenshotEditorToolbar", "箭头"), 'A'},
        {T::pen, "pencil.tip", QT_TRANSLATE_NOOP("tessarin::ScreenshotEditorToolbar", "画笔"), 'P'},
        {T::highlight, "highlighter", QT_TRANSLATE_NOOP("tessarin::ScreenshotEditorToolbar", "荧光笔"), 'H'},
        {T::number, "1.circle", QT_TRANSLATE_NOOP("tessarin::ScreenshotEditorToolbar", "序号"), 'N'},
        {T::mosaic, "square.grid.3x3.fill", QT_TRANSLATE_NOOP("tessarin::ScreenshotEditorToolbar", "马赛克"), 'M'},
        {T::redact, "rectangle.fill", QT_TRANSLATE_NOOP("tessarin::ScreenshotEditorToolbar", "实心遮挡"), 'B'},
        {T::text, "textformat", QT_TRANSLATE_NOOP("tessarin::ScreenshotEditorToolbar", "文本"), 'T'},
        {T::emoji, "face.smiling", QT_TRANSLATE_NOOP("tessarin::ScreenshotEditorToolbar", "表情"), 'E'},
    };
    return tools;
}

const ScreenshotToolbarTool& ScreenshotToolbarTool::of(ScreenshotAnnotationTool tool)
{
    for (const ScreenshotToolbarTool& row : all()) {
        if (row.tool == tool)
            return row;
    }
    // A tool without a row falls back to the selection entry, so a reference can be returned in
    // every case; this relies on the table not being empty.
    return all().first();
}

} // namespace tessarin
