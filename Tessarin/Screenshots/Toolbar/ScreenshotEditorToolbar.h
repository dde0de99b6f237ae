#pragma once

#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationTool.h"
#include "Tessarin/Screenshots/Toolbar/NamedSystemColor.h"
#include "Tessarin/Screenshots/Toolbar/ScreenshotEditorAction.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <array>

class QAbstractButton;
class QLabel;

namespace tessarin {

class EmojiListStore;
class EmojiPicker;
class ScreenshotAnnotationDocument;
class ScreenshotColorSwatch;
class ScreenshotToolbarButton;
class ScreenshotWidthOption;

// The screenshot editor's control panel: a row of annotation tools, a row of editor actions
// and a row with the current tool's colour, width and emoji. It sets the document's tool,
// colour, width and emoji itself and follows every change of them, whoever made it; actions it
// only reports through `actionTriggered`, and its host carries them out (undo and redo too).
// Hosts give it `hostHeight`. Main thread.
class ScreenshotEditorToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int hostHeight = 124;
    static constexpr std::array<int, 3> strokeWidths{2, 4, 8};
    // The palette in order; the first is the document's initial colour.
    static QList<NamedSystemColor> colors();

    // `document` and `emojiLists` must outlive the toolbar. `permitsScrolling` offers the
    // scrolling capture (not in the long-screenshot review).
    ScreenshotEditorToolbar(ScreenshotAnnotationDocument& document, bool permitsScrolling, EmojiListStore& emojiLists,
                            QWidget* parent = nullptr);

    ScreenshotAnnotationDocument& document() const { return m_document; }
    bool permitsScrolling() const { return m_permitsScrolling; }

    // The emoji panel, in a popup under the toolbar; closing it without a pick changes nothing.
    bool showingEmoji() const { return m_emojiPopover && m_emojiPopover->isVisible(); }
    void setShowingEmoji(bool showing);
    // The panel while it is shown.
    EmojiPicker* emojiPicker() const;

    QAbstractButton* toolButton(ScreenshotAnnotationTool tool) const;
    QAbstractButton* actionButton(ScreenshotEditorAction action) const;
    QList<ScreenshotColorSwatch*> colorSwatches() const { return m_swatches; }
    QList<ScreenshotWidthOption*> widthOptions() const { return m_widths; }
    QAbstractButton* emojiButton() const;
    QLabel* selectionHint() const { return m_selectionHint; }
    QLabel* textHint() const { return m_textHint; }

signals:
    // The user changed the tool or the emoji here; the overlay refreshes its cursor.
    void toolPicked();
    void actionTriggered(ScreenshotEditorAction action);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeToolRow();
    QWidget* makeActionRow();
    QWidget* makeOptionsRow();
    ScreenshotToolbarButton* addActionButton(ScreenshotEditorAction action, ScreenshotToolbarButton* button,
                                             const QString& toolTip, const QString& accessibleName);
    void pressTool(ScreenshotAnnotationTool tool);
    void pickEmoji(const QString& emoji);
    void followTool();
    void followColor();
    void followStrokeWidth();
    void followEmoji();
    void followHistory();

    ScreenshotAnnotationDocument& m_document;
    const bool m_permitsScrolling;
    EmojiListStore& m_emojiLists;
    QHash<ScreenshotAnnotationTool, ScreenshotToolbarButton*> m_toolButtons;
    QHash<ScreenshotEditorAction, ScreenshotToolbarButton*> m_actionButtons;
    QList<ScreenshotColorSwatch*> m_swatches;
    QList<ScreenshotWidthOption*> m_widths;
    QWidget* m_widthDivider = nullptr;
    ScreenshotToolbarButton* m_emojiButton = nullptr;
    QLabel* m_selectionHint = nullptr;
    QLabel* m_textHint = nullptr;
    QPointer<QWidget> m_emojiPopover;
};

} // namespace tessarin
