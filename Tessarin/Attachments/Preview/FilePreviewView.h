#pragma once

#include "Tessarin/Attachments/Preview/FilePreviewState.h"
#include "Tessarin/Platform/OpenWith/FileApplications.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace tessarin {

class FileTypeIconView;
class QuickLookPreview;

// The content of a preview window: a header with the file's icon and name, the open button
// and the "更多" menu of file actions, and below it the preview: loading, the document page,
// the previewer of other files, or a failure view with the reason and ways to open or save it.
// The desktop's applications for the file name the open button and fill "打开方式"; without
// them neither names any.
class FilePreviewView : public QWidget {
    Q_OBJECT
public:
    explicit FilePreviewView(FilePreviewState* state, QWidget* parent = nullptr,
                             std::shared_ptr<FileApplications> applications = {});

    enum class Content { loading, document, quickLook, failure };
    Content content() const { return m_content; }
    // The reason the failure view gives, while it is shown.
    QString failureReason() const { return m_failureReason; }
    QMenu* moreMenu() const { return m_menu; }
    QPushButton* openButton() const { return m_openButton; }
    QPushButton* failureOpenButton() const { return m_failureOpen; }
    QPushButton* failureSaveButton() const { return m_failureSave; }
    QString failureSizeText() const;
    QuickLookPreview* quickLook() const { return m_quickLook; }
    bool isMedia() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void refreshHeader();
    void refreshContent();
    void rebuildMenu();
    void showFailure(const QString& reason);
    void applyColours();
    bool isDark() const;
    QColor contentBackground() const;
    std::optional<QUrl> readyURL() const;
    // The type of the ready file, for the desktop's applications; empty while not ready.
    QString readyType() const;

    QPointer<FilePreviewState> m_state;
    std::shared_ptr<FileApplications> m_applications;
    Content m_content = Content::loading;
    QString m_failureReason;

    QWidget* m_header;
    FileTypeIconView* m_icon;
    QLabel* m_name;
    QPushButton* m_openButton;
    QWidget* m_openSeparator;
    QToolButton* m_more;
    QMenu* m_menu;

    QStackedWidget* m_stack;
    QWidget* m_loading;
    QLabel* m_loadingText;
    QWidget* m_document;
    QWidget* m_documentView = nullptr;
    QWidget* m_quickLookHost;
    QuickLookPreview* m_quickLook = nullptr;
    QWidget* m_failure;
    FileTypeIconView* m_failureIcon;
    QLabel* m_failureName;
    QLabel* m_failureSize;
    QLabel* m_failureReasonLabel;
    QPushButton* m_failureOpen;
    QPushButton* m_failureSave;
};

} // namespace tessarin
