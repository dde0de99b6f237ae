#pragma once

#include "Tessarin/Attachments/Preview/FilePreviewState.h"
#include "Tessarin/Model/AttachmentPreviewCategory.h"
#include "Tessarin/Platform/OpenWith/FileApplications.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

namespace tessarin {

class FilePreviewView;

// One preview window: its category, the state it owns and the view of that state. Escape
// closes it, as do Ctrl+W; Ctrl+S saves, Ctrl+F finds and Ctrl+P prints where the file allows.
class FilePreviewWindow : public QWidget {
    Q_OBJECT
public:
    FilePreviewWindow(AttachmentPreviewCategory category, FilePreviewRequest request,
                      std::unique_ptr<DocumentPreview> documentPreview, std::optional<QRect> frame,
                      std::shared_ptr<FileApplications> applications = {});
    ~FilePreviewWindow() override;

    AttachmentPreviewCategory category() const { return m_category; }
    FilePreviewState* previewState() const { return m_state; }
    FilePreviewView* view() const { return m_view; }
    // Shows another file of the category in this window.
    void update(FilePreviewRequest request);
    // A key pressed with exactly Ctrl ("w", "s", "f", "p"); true when the window used it.
    bool handleShortcut(const QString& key);

    static QSize defaultSize(AttachmentPreviewCategory category);

signals:
    void closing(AttachmentPreviewCategory category, QRect frame);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AttachmentPreviewCategory m_category;
    FilePreviewState* m_state;
    FilePreviewView* m_view;
    bool m_closed = false;
};

// The open preview windows, at most one per category, and the frames they had when they last
// closed (kept for the life of the process). Images and files without a category open none.
class FilePreviewWindows : public QObject {
    Q_OBJECT
public:
    using DocumentPreviewFactory = std::function<std::unique_ptr<DocumentPreview>()>;
    explicit FilePreviewWindows(DocumentPreviewFactory documentPreviews, QObject* parent = nullptr,
                                std::shared_ptr<FileApplications> applications = {});
    ~FilePreviewWindows() override;

    void show(FilePreviewRequest request);
    FilePreviewWindow* window(AttachmentPreviewCategory category) const { return m_windows.value(category); }
    std::optional<QRect> savedFrame(AttachmentPreviewCategory category) const;
    int openCount() const { return int(m_windows.size()); }
    // Closes every open window, each as its own close would.
    void closeAll();

private:
    DocumentPreviewFactory m_documentPreviews;
    std::shared_ptr<FileApplications> m_applications;
    QHash<AttachmentPreviewCategory, QPointer<FilePreviewWindow>> m_windows;
    QHash<AttachmentPreviewCategory, QRect> m_savedFrames;
};

} // namespace tessarin
