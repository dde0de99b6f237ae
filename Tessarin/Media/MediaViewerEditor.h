#pragma once

#include "Tessarin/Design/AppIcon.h"
#include "Tessarin/Screenshots/Annotation/ScreenshotAnnotationTool.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <optional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QPushButton;

namespace tessarin {

class ColorWell;
class EmojiListStore;
class EmojiPicker;
class MediaViewerImageLoader;
class ScreenshotAnnotationCanvas;
class ScreenshotAnnotationDocument;

// The sheet in which the user draws on a copy of a picture and saves it as a new PNG: a title
// row with cancel and done, a row of seven tools with colour, line width and undo, the canvas
// scaled to fit, and the emoji panel. The picture's own file is never touched: "完成" renders
// the document, writes it as a private temporary copy and hands that file to `onSave` (at most
// once), then closes. Failures stay in the sheet as a red line. The presenter keeps the
// document; the sheet leaves it as it is on cancel. Main thread.
class MediaViewerEditor : public QDialog {
    Q_OBJECT
public:
    struct Tool {
        ScreenshotAnnotationTool tool;
        AppIcon icon;
        QString title;
    };
    struct LineWidth {
        double width;
        QString name;
    };

    static constexpr QSize sheetSize{760, 580};
    // Points kept free around the canvas on every side.
    static constexpr double canvasMargin = 16;

    static QList<Tool> tools();
    static QList<LineWidth> lineWidths();
    // Where the canvas stands in an area of that size: the crop (clamped to the source, whole
    // pixels) scaled to fit inside the margins, enlarged when small, centred.
    static QRectF canvasFrame(QSizeF area, QRectF cropRect, QSize sourceSize);
    // The document both viewers open the editor on: the whole picture, the pen chosen.
    static ScreenshotAnnotationDocument* newDocument(const QImage& picture, QObject* parent);
    // Opens a sheet over `host`'s window; it deletes itself when dismissed, after `onDismissed`.
    static MediaViewerEditor* present(ScreenshotAnnotationDocument* document, std::function<void(QUrl)> onSave,
                                      MediaViewerImageLoader* loader, QWidget* host,
                                      std::function<void()> onDismissed);

    // The shared loader unless one is given.
    MediaViewerEditor(ScreenshotAnnotationDocument* document, std::function<void(QUrl)> onSave,
                      MediaViewerImageLoader* loader = nullptr, QWidget* parent = nullptr);
    ~MediaViewerEditor() override;

    ScreenshotAnnotationDocument* document() const;
    bool saving() const { return m_saving; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    bool showingEmoji() const;
    void setShowingEmoji(bool showing);

    // A tool button: commits open text, chooses the tool, and for emoji opens the panel.
    void select(ScreenshotAnnotationTool tool);
    // The panel's choice: that emoji with the emoji tool, panel closed.
    void chooseEmoji(const QString& emoji);
    // "完成": nothing while a save runs.
    void save();
    // "取消" and Esc: nothing while a save runs.
    void reject() override;

    QAbstractButton* toolButton(ScreenshotAnnotationTool tool) const;
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* doneButton() const { return m_done; }
    QAbstractButton* undoButton() const { return m_undo; }
    ColorWell* colorWell() const { return m_colorWell; }
    QComboBox* lineWidthChoice() const { return m_lineWidth; }
    QWidget* toolRow() const { return m_toolRow; }
    QWidget* canvasArea() const { return m_canvasArea; }
    ScreenshotAnnotationCanvas* canvas() const { return m_canvas; }
    QLabel* errorLabel() const { return m_errorLabel; }
    // The open emoji panel, or none.
    EmojiPicker* emojiPicker() const;

signals:
    void savingChanged();
    void errorMessageChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeToolRow();
    QWidget* makeCanvasArea();
    QCoro::Task<void> write(QImage image);
    void setSaving(bool saving);
    void setErrorMessage(const QString& message);
    void refreshColours();
    void refreshTools();
    void refreshUndo();
    void refreshDocumentControls();

    QPointer<ScreenshotAnnotationDocument> m_document;
    std::function<void(QUrl)> m_onSave;
    QPointer<MediaViewerImageLoader> m_loader;
    bool m_saving = false;
    bool m_saved = false;
    std::optional<QString> m_errorMessage;
    EmojiListStore* m_emojiLists;

    QLabel* m_copyNote = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_done = nullptr;
    QWidget* m_toolRow = nullptr;
    QList<QAbstractButton*> m_toolButtons;
    ColorWell* m_colorWell = nullptr;
    QComboBox* m_lineWidth = nullptr;
    QAbstractButton* m_undo = nullptr;
    QWidget* m_canvasArea = nullptr;
    ScreenshotAnnotationCanvas* m_canvas = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPointer<EmojiPicker> m_emojiPicker;
};

} // namespace tessarin
