/*
 * Opens files in top-level windows and reuses the open window when another file of the same
 * category arrives. A request enters through show(), which passes it to that window's update() or
 * builds a window whose state loads the file and whose view displays that state. On close a window
 * cancels its state, reports its frame through closing() and schedules its own deletion. The
 * manager answers that signal by keeping the frame for the category's next window and dropping its
 * pointer, so the next show() builds a new one.
 */
#include "Tessarin/Attachments/Preview/FilePreviewWindow.h"

#include "Tessarin/Attachments/FileMessageCard.h"
#include "Tessarin/Attachments/Preview/FilePreviewView.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace tessarin {

QSize FilePreviewWindow::defaultSize(AttachmentPreviewCategory category)
{
    // A text file gets 720 by 680, any other category 900 by 680.
    return {category == AttachmentPreviewCategory::text ? 720 : 900, 680};
}

FilePreviewWindow::FilePreviewWindow(AttachmentPreviewCategory category, FilePreviewRequest request,
                                     std::unique_ptr<DocumentPreview> documentPreview, std::optional<QRect> frame,
                                     std::shared_ptr<FileApplications> applications)
    : QWidget(nullptr, Qt::Window), m_category(category)
{
    m_state = new FilePreviewState(std::move(request), std::move(documentPreview), this);
    // The name is read back from the state because request was moved from on the line above.
    setWindowTitle(FileMessageCard::oneLineName(m_state->request().fileName));
    setMinimumSize(520, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new FilePreviewView(m_state, this, std::move(applications));
    layout->addWidget(m_view);
    if (frame) {
        setGeometry(*frame);
    } else {
        resize(defaultSize(category));
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect centred(QPoint(), size());
            // Centres on the area free of panels: in 1920 by 1040 at the origin, a 900 by 680
            // window lands at (510, 180).
            centred.moveCenter(screen->availableGeometry().center());
            move(centred.topLeft());
        }
    }
    // Keys reach the window even while the page or the player has the focus.
    const std::pair<QKeySequence, QString> shortcuts[] = {{QKeySequence(Qt::CTRL | Qt::Key_W), QStringLiteral("w")},
                                                          {QKeySequence(Qt::CTRL | Qt::Key_S), QStringLiteral("s")},
                                                          {QKeySequence(Qt::CTRL | Qt::Key_F), QStringLiteral("f")},
                                                          {QKeySequence(Qt::CTRL | Qt::Key_P), QStringLiteral("p")}};
    for (const auto& [sequence, key] : shortcuts) {
        auto* shortcut = new QShortcut(sequence, this);
        // The key is copied into the lambda, since the shortcut table is gone once the constructor
        // returns.
        connect(shortcut, &QShortcut::activated, this, [this, key = key] { handleShortcut(key); });
    }
    // This matches Escape without modifiers wherever the focus is in the window; keyPressEvent()
    // covers the other combinations.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // Loading starts last, when the view already exists to show the state's changes.
    m_state->load();
}

FilePreviewWindow::~FilePreviewWindow()
{
    if (m_state)
        m_state->cancel();
}

void FilePreviewWindow::update(FilePreviewRequest request)
{
    // The title is taken first, because the request is moved into the state below.
    setWindowTitle(FileMessageCard::oneLineName(request.fileName));
    // The load of the previous file is cancelled before its request is replaced.
    m_state->cancel();
    m_state->setRequest(std::move(request));
    m_state->load();
}

bool FilePreviewWindow::handleShortcut(const QString& key)
{
    if (key == QLatin1String("w")) {
        close();
        return true;
    }
    if (key == QLatin1String("s")) {
        if (!m_state->request().actions.saveAs)
            return false;
        m_state->request().actions.saveAs();
        return true;
    }
    if (key == QLatin1String("f"))
        return m_state->find();
    if (key == QLatin1String("p"))
        return m_state->print();
    return false;
}

void FilePreviewWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape closes whatever modifiers are held.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FilePreviewWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // Deletion is deferred, so a second close event can still arrive; the flag keeps closing() to
    // one emission.
    if (m_closed)
        return;
    m_closed = true;
    const QRect frame = geometry();
    m_state->cancel();
    emit closing(m_category, frame);
    deleteLater();
}

FilePreviewWindows::FilePreviewWindows(DocumentPreviewFactory documentPreviews, QObject* parent,
                                       std::shared_ptr<FileApplications> applications)
    : QObject(parent), m_documentPreviews(std::move(documentPreviews)), m_applications(std::move(applications))
{
}

FilePreviewWindows::~FilePreviewWindows()
{
    // Deleting a window sends no close event, so no frame is saved and m_windows is not changed
    // during this loop.
    for (const QPointer<FilePreviewWindow>& window : std::as_const(m_windows))
        delete window.data();
}

std::optional<QRect> FilePreviewWindows::savedFrame(AttachmentPreviewCategory category) const
{
    const auto found = m_savedFrames.constFind(category);
    return found == m_savedFrames.constEnd() ? std::nullopt : std::optional(found.value());
}

void FilePreviewWindows::closeAll()
{
    // Iterates over a copy, because each close() removes its window from m_windows through
    // closing().
    const QList<QPointer<FilePreviewWindow>> open = m_windows.values();
    for (const QPointer<FilePreviewWindow>& window : open)
        if (window)
            window->close();
}

void FilePreviewWindows::show(FilePreviewRequest request)
{
    const AttachmentPreviewCategory category = attachmentPreviewCategory(request.fileName);
    if (category == AttachmentPreviewCategory::image || category == AttachmentPreviewCategory::none)
        return;
    // The QPointer reads as null if the window was destroyed without closing, and a new one is
    // then built.
    if (FilePreviewWindow* open = m_windows.value(category)) {
        open->update(std::move(request));
        if (open->isMinimized())
            open->showNormal();
        open->raise();
        open->activateWindow();
        return;
    }
    // An empty factory gives the window a null document preview; a category not closed before has
    // no saved frame and gets the default size.
    auto* window = new FilePreviewWindow(category, std::move(request),
                                         m_documentPreviews ? m_documentPreviews() : nullptr, savedFrame(category),
                                         m_applications);
    // closeEvent() already calls deleteLater(), so Qt's own deletion on close stays off.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(window, &FilePreviewWindow::closing, this, [this](AttachmentPreviewCategory closed, QRect frame) {
        m_savedFrames.insert(closed, frame);
        m_windows.remove(closed);
    });
    m_windows.insert(category, window);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace tessarin
