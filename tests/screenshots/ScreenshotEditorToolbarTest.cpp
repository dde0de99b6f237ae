/*
 * Checks that the editor toolbar and the annotation document stay in step in both directions.
 * Presses on tools, colours, widths and emoji must reach the document, and changes made directly
 * on the document must show in the buttons. Action buttons are different: they only emit
 * actionTriggered, and carrying out the action is left to the receiver. Each fixture test builds
 * its toolbar over the fixture's document and emoji lists, then reads button states and signal
 * counts. The last test needs no toolbar and checks the drawn symbols.
 */
#include "Tessarin/Design/Emoji/EmojiCatalogue.h"
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Design/Emoji/EmojiPicker.h"
#include "Tessarin/Design/IconMetrics.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationDocument.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotColorSwatch.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotEditorToolbar.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotToolbarSymbols.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotToolbarTool.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotWidthOption.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

using Tool = ScreenshotAnnotationTool;
using Action = ScreenshotEditorAction;

// The order matters: the buttons are clicked in this order and the reported list is compared with
// it. An action left out here is not covered by the loops over this array.
constexpr Action everyAction[] = {Action::translate, Action::ocr,  Action::scroll,  Action::undo,
                                  Action::redo,      Action::copy, Action::save,    Action::pin,
                                  Action::forward,   Action::cancel, Action::done};

QImage toolbarTestImage()
{
    QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// The members build on each other: the settings file lies in the folder, and the emoji lists are
// kept in the settings. The crop reaches from (10, 10) to (160, 100), inside the 200 x 120 image.
struct ToolbarFixture : ::testing::Test {
    test::TempFolder folder;
    QSettings settings{folder.filePath("settings.ini"), QSettings::IniFormat};
    EmojiListStore emojiLists{&settings};
    ScreenshotAnnotationDocument document{toolbarTestImage(), QRectF(10, 10, 150, 90)};

    // The toolbar is shown because isVisible is false for the children of a hidden widget, which
    // would defeat the checks of the options row. The toolbar works on the fixture's document, so
    // tests keep it in a local that goes away first.
    std::unique_ptr<ScreenshotEditorToolbar> makeToolbar(bool permitsScrolling = true)
    {
        auto toolbar = std::make_unique<ScreenshotEditorToolbar>(document, permitsScrolling, emojiLists);
        toolbar->resize(460, ScreenshotEditorToolbar::hostHeight);
        toolbar->show();
        return toolbar;
    }

    // One recorded change: a rectangle drawn between mouse-down and mouse-up.
    void drawRectangle(QPointF at)
    {
        // Begin and commit enclose the addition, so the history gains a single entry for the whole
        // rectangle. A start of (20, 20) gives an end of (50, 40).
        document.beginChange();
        ScreenshotAnnotation annotation = document.makeAnnotation(Tool::rectangle, at);
        annotation.end = at + QPointF(30, 20);
        document.addAnnotation(annotation);
        document.commitChange();
    }

    // Returns a list and not a single tool, so that a test also notices when no button or more
    // than one is checked.
    static QList<Tool> checkedTools(const ScreenshotEditorToolbar& toolbar)
    {
        QList<Tool> checked;
        for (const ScreenshotToolbarTool& row : ScreenshotToolbarTool::all()) {
            if (toolbar.toolButton(row.tool)->isChecked())
                checked.append(row.tool);
        }
        return checked;
    }
};

TEST_F(ToolbarFixture, UndoAndRedoFollowTheHistory)
{
    auto toolbar = makeToolbar();
    // The cases run in order on one document, each starting from the state the previous one left,
    // so they cannot be reordered or removed singly. Undo is enabled when there is an entry or a
    // change in progress; redo needs an entry and no change in progress. Committing an empty
    // change adds no undo entry and keeps the redo entry, hence undo off and redo on in that case.
    const struct {
        const char* state;
        std::function<void(ToolbarFixture&)> reach;
        bool undo;
        bool redo;
    } cases[] = {
        {"fresh document", [](ToolbarFixture&) {}, false, false},
        {"change in progress, empty stacks", [](ToolbarFixture& f) { f.document.beginChange(); }, true, false},
        {"change abandoned", [](ToolbarFixture& f) { f.document.revertChange(); }, false, false},
        {"one recorded change", [](ToolbarFixture& f) { f.drawRectangle({20, 20}); }, true, false},
        {"undone", [](ToolbarFixture& f) { f.document.undo(); }, false, true},
        {"change in progress with a redo entry", [](ToolbarFixture& f) { f.document.beginChange(); }, true, false},
        {"empty change committed", [](ToolbarFixture& f) { f.document.commitChange(); }, false, true},
        {"redone", [](ToolbarFixture& f) { f.document.redo(); }, true, false},
        {"undone again, then in progress",
         [](ToolbarFixture& f) {
             // The undo fills the redo stack first, so this shows again that a change in progress
             // disables redo.
             f.document.undo();
             f.document.beginChange();
         },
         true, false},
    };
    for (const auto& c : cases) {
        c.reach(*this);
        EXPECT_EQ(toolbar->actionButton(Action::undo)->isEnabled(), c.undo) << c.state;
        EXPECT_EQ(toolbar->actionButton(Action::redo)->isEnabled(), c.redo) << c.state;
        // The remaining buttons do not depend on the history and must stay enabled in all of these
        // states.
        for (const Action action : everyAction) {
            if (action != Action::undo && action != Action::redo) {
                EXPECT_TRUE(toolbar->actionButton(action)->isEnabled()) << c.state << " action " << int(action);
            }
        }
    }
}

TEST_F(ToolbarFixture, ActionButtonsOnlyReportTheirAction)
{
    // Both passes use the same document, so the second adds its rectangles to what the first left.
    // The values to compare with are therefore taken anew in each pass.
    for (const bool permitsScrolling : {true, false}) {
        auto toolbar = makeToolbar(permitsScrolling);
        // Something to undo and something to redo, so both buttons can be pressed.
        drawRectangle({40, 40});
        drawRectangle({60, 40});
        document.undo();
        const QList<ScreenshotAnnotation> annotations = document.annotations();
        const qsizetype undoDepth = document.undoStack().size();
        // The revision would also reveal a change that was made and taken back, which the
        // annotations and the stack depth could miss.
        const qint64 revision = document.revision();

        QSignalSpy actions(toolbar.get(), &ScreenshotEditorToolbar::actionTriggered);
        QSignalSpy tools(toolbar.get(), &ScreenshotEditorToolbar::toolPicked);
        QList<Action> expected;
        for (const Action action : everyAction) {
            // click() does nothing on a disabled button. Without scrolling, that button reports
            // nothing and the expected list has 10 actions instead of 11.
            toolbar->actionButton(action)->click();
            if (action != Action::scroll || permitsScrolling)
                expected.append(action);
        }
        QList<Action> reported;
        for (const QList<QVariant>& call : std::as_const(actions))
            reported.append(call[0].value<Action>());
        EXPECT_EQ(reported, expected) << "scrolling " << permitsScrolling;
        EXPECT_EQ(toolbar->actionButton(Action::scroll)->isEnabled(), permitsScrolling);
        EXPECT_EQ(tools.count(), 0);
        // The receiver here ignores the actions, so undo and the rest left the document alone.
        EXPECT_EQ(document.annotations(), annotations);
        EXPECT_EQ(document.undoStack().size(), undoDepth);
        EXPECT_EQ(document.revision(), revision);
    }
}

TEST_F(ToolbarFixture, ActionTipsAndNames)
{
    auto toolbar = makeToolbar();
    // Tip and name are separate columns because they can differ: for copy and redo the tip adds
    // the shortcut, which the accessible name leaves out, and copy's name is also longer.
    const struct {
        Action action;
        const char* tip;
        const char* name;
    } cases[] = {
        {Action::translate, "翻译", "翻译"},       {Action::ocr, "提取文字", "提取文字"},
        {Action::scroll, "滚动截图", "滚动截图"},  {Action::undo, "撤销", "撤销"},
        {Action::redo, "重做（Ctrl+Shift+Z）", "重做"}, {Action::copy, "复制（Ctrl+C）", "复制截图"},
        {Action::save, "保存图片", "保存图片"},    {Action::pin, "置顶在桌面", "置顶在桌面"},
        {Action::forward, "转发", "转发"},         {Action::cancel, "退出", "退出"},
        {Action::done, "完成", "完成"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toolbar->actionButton(c.action)->toolTip(), QString::fromUtf8(c.tip));
        EXPECT_EQ(toolbar->actionButton(c.action)->accessibleName(), QString::fromUtf8(c.name));
    }
}

TEST_F(ToolbarFixture, ToolButtonsChooseTheToolAndReportIt)
{
    auto toolbar = makeToolbar();
    EXPECT_EQ(checkedTools(*toolbar), QList<Tool>{Tool::selection});
    QSignalSpy picked(toolbar.get(), &ScreenshotEditorToolbar::toolPicked);
    int presses = 0;
    for (const ScreenshotToolbarTool& row : ScreenshotToolbarTool::all()) {
        // The emoji tool is left out because its button opens the panel as well, and the loop
        // expects the panel to stay closed. The next test covers it.
        if (row.tool == Tool::emoji)
            continue;
        toolbar->toolButton(row.tool)->click();
        ++presses;
        EXPECT_EQ(document.activeTool(), row.tool) << row.symbol;
        EXPECT_EQ(checkedTools(*toolbar), QList<Tool>{row.tool}) << row.symbol;
        // Each click reports exactly one pick, so the count has to equal the presses so far.
        EXPECT_EQ(picked.count(), presses) << row.symbol;
        EXPECT_FALSE(toolbar->showingEmoji()) << row.symbol;
    }
    // The buttons follow the document, whoever changes its tool.
    document.setActiveTool(Tool::arrow);
    EXPECT_EQ(checkedTools(*toolbar), QList<Tool>{Tool::arrow});
    // A tool set on the document moves the checked button but is not reported as a pick;
    // toolPicked stands for choices made in the toolbar.
    EXPECT_EQ(picked.count(), presses);

    EXPECT_EQ(toolbar->toolButton(Tool::rectangle)->toolTip(), QString::fromUtf8("矩形（R）"));
    EXPECT_EQ(toolbar->toolButton(Tool::rectangle)->accessibleName(), QString::fromUtf8("矩形"));
    EXPECT_EQ(toolbar->toolButton(Tool::redact)->toolTip(), QString::fromUtf8("实心遮挡（B）"));
    EXPECT_EQ(toolbar->toolButton(Tool::selection)->toolTip(), QString::fromUtf8("调整选区（C）"));
}

TEST_F(ToolbarFixture, PressingTheChosenToolStillSelectsItAndReopensTheEmojiPanel)
{
    auto toolbar = makeToolbar();
    QSignalSpy picked(toolbar.get(), &ScreenshotEditorToolbar::toolPicked);
    toolbar->toolButton(Tool::emoji)->click();
    EXPECT_EQ(document.activeTool(), Tool::emoji);
    ASSERT_TRUE(toolbar->showingEmoji());
    // Hides the panel but leaves the tool chosen, so the next click lands on a button that is
    // already checked.
    toolbar->setShowingEmoji(false);
    EXPECT_FALSE(toolbar->showingEmoji());

    // A change in progress shows that the press went through selectTool again: it is committed.
    document.beginChange();
    document.addAnnotation(document.makeAnnotation(Tool::emoji, {50, 50}));
    // The press ends the pending change with a commit, not a revert: no snapshot is pending and
    // the undo stack holds one entry.
    toolbar->toolButton(Tool::emoji)->click();
    EXPECT_FALSE(document.pendingSnapshot());
    EXPECT_EQ(document.undoStack().size(), 1);
    EXPECT_EQ(document.selectedAnnotationID(), QUuid());
    EXPECT_TRUE(toolbar->showingEmoji());
    // Both clicks count, including the one on the tool already chosen.
    EXPECT_EQ(picked.count(), 2);
}

TEST_F(ToolbarFixture, OptionsRowShowsWhatTheToolUses)
{
    auto toolbar = makeToolbar();
    // Selection comes first and last, so the row must also return to the hint after the other
    // tools. Move shows the colours and widths because they restyle the selected annotation.
    const struct {
        Tool tool;
        bool selectionHint;
        bool styles;
        bool emojiButton;
        bool textHint;
    } cases[] = {
        {Tool::selection, true, false, false, false}, {Tool::rectangle, false, true, false, false},
        {Tool::move, false, true, false, false},      {Tool::text, false, true, false, true},
        {Tool::emoji, false, true, true, false},      {Tool::mosaic, false, true, false, false},
        {Tool::selection, true, false, false, false},
    };
    for (const auto& c : cases) {
        document.setActiveTool(c.tool);
        // Used only to name the failing case in the messages.
        const char* name = ScreenshotToolbarTool::of(c.tool).symbol;
        EXPECT_EQ(toolbar->selectionHint()->isVisible(), c.selectionHint) << name;
        for (ScreenshotColorSwatch* swatch : toolbar->colorSwatches())
            EXPECT_EQ(swatch->isVisible(), c.styles) << name;
        for (ScreenshotWidthOption* option : toolbar->widthOptions())
            EXPECT_EQ(option->isVisible(), c.styles) << name;
        EXPECT_EQ(toolbar->emojiButton()->isVisible(), c.emojiButton) << name;
        EXPECT_EQ(toolbar->textHint()->isVisible(), c.textHint) << name;
    }
    EXPECT_EQ(toolbar->selectionHint()->text(), QString::fromUtf8("拖动调整范围 · 方向键微调 · Enter完成"));
    EXPECT_EQ(toolbar->textHint()->text(), QString::fromUtf8("点击输入 · Shift回车换行"));
}

TEST_F(ToolbarFixture, PaletteAndWidthsReachTheDocument)
{
    auto toolbar = makeToolbar();
    document.setActiveTool(Tool::rectangle);
    // Collects the colours of the checked swatches, so an empty list means that none matches the
    // document and two entries would show a stale ring.
    const auto ringed = [&] {
        QList<QColor> colors;
        for (ScreenshotColorSwatch* swatch : toolbar->colorSwatches()) {
            if (swatch->isChecked())
                colors.append(swatch->color());
        }
        return colors;
    };
    const auto highlighted = [&] {
        QList<int> widths;
        for (ScreenshotWidthOption* option : toolbar->widthOptions()) {
            if (option->isChecked())
                widths.append(option->strokeWidth());
        }
        return widths;
    };
    // A new document's red and 4 are the palette's first colour and the middle width.
    EXPECT_EQ(ringed(), QList<QColor>{ScreenshotEditorToolbar::colors().first().color});
    EXPECT_EQ(highlighted(), QList<int>{4});

    QSignalSpy picked(toolbar.get(), &ScreenshotEditorToolbar::toolPicked);
    // The names below follow the order of this palette: index i must give the same colour in the
    // swatches, the palette and the names.
    const QList<NamedSystemColor> palette = ScreenshotEditorToolbar::colors();
    const char* names[] = {"红色", "黄色", "绿色", "蓝色", "白色", "黑色"};
    ASSERT_EQ(toolbar->colorSwatches().size(), 6);
    for (int i = 0; i < 6; ++i) {
        ScreenshotColorSwatch* swatch = toolbar->colorSwatches()[i];
        EXPECT_EQ(swatch->accessibleName(), QString::fromUtf8(names[i]));
        swatch->click();
        EXPECT_EQ(document.color(), palette[i].color) << names[i];
        EXPECT_EQ(ringed(), QList<QColor>{palette[i].color}) << names[i];
    }
    ASSERT_EQ(toolbar->widthOptions().size(), 3);
    for (ScreenshotWidthOption* option : toolbar->widthOptions()) {
        EXPECT_EQ(option->accessibleName(), QStringLiteral("线条粗细 %1").arg(option->strokeWidth()));
        // A click must reach the document and move the highlight, leaving just the clicked width
        // checked.
        option->click();
        EXPECT_EQ(document.strokeWidth(), option->strokeWidth());
        EXPECT_EQ(highlighted(), QList<int>{option->strokeWidth()});
    }
    // Colours and widths are styles, not tools, so none of the clicks above may report a pick.
    EXPECT_EQ(picked.count(), 0);

    // Values from elsewhere (the overlay's width keys, a selected annotation) match no option.
    document.applyStrokeWidth(5);
    // A width of 5 must not highlight the nearby 4. The options show exact matches only, and the
    // same holds for colours.
    EXPECT_TRUE(highlighted().isEmpty());
    document.setColor(QColor(12, 34, 56));
    EXPECT_TRUE(ringed().isEmpty());
}

TEST_F(ToolbarFixture, PaletteRestylesTheSelectedAnnotationInTheMoveTool)
{
    auto toolbar = makeToolbar();
    drawRectangle({30, 30});
    // The id is kept so that the rectangle can be selected once the move tool is chosen; selecting
    // it after the press keeps the tool change from affecting the selection.
    const QUuid drawn = document.annotations().first().id;
    toolbar->toolButton(Tool::move)->click();
    document.selectAnnotation(drawn);
    const qsizetype undoDepth = document.undoStack().size();
    // Index 3 is blue in the palette and index 2 is the widest option, 8.
    toolbar->colorSwatches()[3]->click();
    toolbar->widthOptions()[2]->click();
    ASSERT_TRUE(document.selectedAnnotation());
    EXPECT_EQ(document.selectedAnnotation()->color, ScreenshotEditorToolbar::colors()[3].color);
    EXPECT_EQ(document.selectedAnnotation()->width, 8);
    // Colour and width are recorded as two separate changes, so each can be undone on its own.
    EXPECT_EQ(document.undoStack().size(), undoDepth + 2);
}

TEST_F(ToolbarFixture, PickingAnEmojiSetsItAndSwitchesToTheEmojiTool)
{
    auto toolbar = makeToolbar();
    toolbar->toolButton(Tool::rectangle)->click();
    // Created after the rectangle press, so the single pick counted below belongs to the emoji
    // alone. Opening the panel through setShowingEmoji does not count as one.
    QSignalSpy picked(toolbar.get(), &ScreenshotEditorToolbar::toolPicked);
    toolbar->setShowingEmoji(true);
    ASSERT_TRUE(toolbar->emojiPicker());
    const EmojiPickerItem& item = EmojiCatalogue::catalog()[4];
    // Recording an item as recent is what the toolbar takes as a pick. This one call sets the
    // emoji, switches from rectangle to the emoji tool, closes the panel and puts the item first
    // in the stored list.
    toolbar->emojiPicker()->recordRecent(item);
    EXPECT_EQ(document.selectedEmoji(), item.symbol);
    EXPECT_EQ(document.activeTool(), Tool::emoji);
    EXPECT_FALSE(toolbar->showingEmoji());
    EXPECT_EQ(picked.count(), 1);
    // value(0) gives a default item when the list is empty, so a missing entry fails the
    // comparison and does not stop the program.
    EXPECT_EQ(emojiLists.recent().value(0), item);
    // The emoji button shows the chosen emoji and opens the panel again.
    EXPECT_EQ(toolbar->emojiButton()->text(), item.symbol);
    toolbar->emojiButton()->click();
    EXPECT_TRUE(toolbar->showingEmoji());
    EXPECT_EQ(toolbar->emojiButton()->accessibleName(), QString::fromUtf8("选择表情贴图"));
}

TEST_F(ToolbarFixture, ClosingTheEmojiPanelWithoutAPickChangesNothing)
{
    auto toolbar = makeToolbar();
    toolbar->toolButton(Tool::arrow)->click();
    toolbar->setShowingEmoji(true);
    ASSERT_TRUE(toolbar->emojiPicker());
    // Created after the arrow press, so that closing the popup is the only thing that could be
    // counted.
    QSignalSpy picked(toolbar.get(), &ScreenshotEditorToolbar::toolPicked);
    // What a click elsewhere does to the popup.
    toolbar->emojiPicker()->window()->close();
    // The popup was closed directly and not through setShowingEmoji, so the toolbar has to notice
    // it by itself. The tool and the emoji of a new document must be as before.
    EXPECT_FALSE(toolbar->showingEmoji());
    EXPECT_EQ(document.activeTool(), Tool::arrow);
    EXPECT_EQ(document.selectedEmoji(), QString::fromUtf8("🙂"));
    EXPECT_EQ(picked.count(), 0);
}

TEST(ScreenshotToolbarSymbolsTest, EverySymbolTheToolbarNamesIsDrawn)
{
    // These two names are added by hand; the rest come from the table of tools.
    QStringList names{QStringLiteral("arrow.uturn.forward"), QStringLiteral("doc.on.doc")};
    for (const ScreenshotToolbarTool& row : ScreenshotToolbarTool::all())
        names.append(QString::fromLatin1(row.symbol));
    for (const QString& name : names) {
        const IconGlyph* glyph = ScreenshotToolbarSymbols::glyph(name);
        // ASSERT, because the glyph is dereferenced on the next line.
        ASSERT_NE(glyph, nullptr) << name.toStdString();
        const QRectF box = IconMetrics::bounds(*glyph);
        // Guards against a glyph that exists but is empty or close to it: a box of 2 x 2 has an
        // area of 4 and is already too small.
        EXPECT_GT(box.width() * box.height(), 4.0) << name.toStdString();
        // Glyphs are drawn in a 24 x 24 box with one unit of tolerance on each side, so
        // coordinates may run from -1 to 25.
        EXPECT_TRUE(QRectF(0, 0, 24, 24).adjusted(-1, -1, 1, 1).contains(box)) << name.toStdString();
    }
    // An unknown name must give null, not a substitute glyph; otherwise the null check in the loop
    // would prove nothing.
    EXPECT_EQ(ScreenshotToolbarSymbols::glyph(QStringLiteral("no.such.symbol")), nullptr);
    // Adding or removing a tool means changing this number too.
    EXPECT_EQ(ScreenshotToolbarTool::all().size(), 13);
}

} // namespace
