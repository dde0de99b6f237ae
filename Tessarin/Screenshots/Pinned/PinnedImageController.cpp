/*
 * Connects a floating picture panel to its copy, save and close commands. PNG encoding and file
 * writing run on worker threads, and two future watchers bring the results back to the
 * controller's thread, where the clipboard, alerts and signals are handled. Saving passes from the
 * dialog to write, then to the watcher's handler, which reports the outcome. Closing first
 * dismisses an open save dialog and then emits closing.
 */
#include "Tessarin/Screenshots/Pinned/PinnedImageController.h"

#include "Tessarin/Preferences/FileDialogFolder.h"
#include "Tessarin/Screenshots/Pinned/PinnedImageView.h"
#include "Tessarin/Screenshots/Pinned/PinnedPanel.h"

#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSaveFile>
#include <QScreen>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace tessarin {

namespace {

const QString proposedFileName = QStringLiteral("截图.png");

// An empty array stands for failure; both callers test for it and never treat it as a picture.
QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, "png").write(image))
        return {};
    return bytes;
}

// All or nothing: a failed write leaves an existing file as it was.
bool writePNGFile(const QImage& image, const QString& path)
{
    // Encoding finishes in memory before the file is opened, so an encoding failure does not touch
    // the destination.
    const QByteArray bytes = pngBytes(image);
    if (bytes.isEmpty())
        return false;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target on commit. A short write stops
    // the chain before commit, and the temporary file is then discarded.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

PinnedImageController::PinnedImageController(QImage image, std::optional<QSizeF> displaySize, QObject* parent)
    : QObject(parent), m_identifier(QUuid::createUuid()), m_image(std::move(image)),
      m_panel(std::make_unique<PinnedPanel>())
{
    // The menu has to exist before the view, which receives it in its constructor. Both are
    // children of the panel and are destroyed with it.
    m_menu = new QMenu(tr("截图"), m_panel.get());
    m_menu->addAction(tr("复制"), this, &PinnedImageController::copyImage);
    m_menu->addAction(tr("存储为…"), this, &PinnedImageController::saveImage);
    m_menu->addAction(tr("关闭"), this, &PinnedImageController::closeImage);
    m_view = new PinnedImageView(m_image, m_menu, m_panel.get());
    auto* layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_panel->setGeometry(initialFrame(m_image.size(), displaySize, visibleFrameUnderPointer()));
    connect(m_panel.get(), &PinnedPanel::aboutToClose, this, &PinnedImageController::panelWillClose);
    connect(&m_copying, &QFutureWatcher<QByteArray>::finished, this, [this] {
        auto* data = new QMimeData;
        data->setImageData(m_image);
        // If encoding failed, the clipboard still gets the plain image, just without the PNG form.
        // The clipboard takes ownership of the mime data.
        const QByteArray png = m_copying.result();
        if (!png.isEmpty())
            data->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(data);
        emit copied();
    });
    connect(&m_writing, &QFutureWatcher<bool>::finished, this, [this] {
        const bool written = m_writing.result();
        if (!written)
            showSaveFailure();
        emit saveFinished(written);
    });
}

PinnedImageController::~PinnedImageController()
{
    // The panel is destroyed after this body, along with the other members; without the
    // disconnect, a signal from it at that point could call panelWillClose on a half-destroyed
    // controller.
    disconnect(m_panel.get(), nullptr, this, nullptr);
}

QRect PinnedImageController::initialFrame(QSize imagePixels, std::optional<QSizeF> displaySize, const QRect& visibleFrame)
{
    // With no display size, a 2000×1000 picture on a 1600×1000 frame at the origin may take up
    // 1200×750. The ratios are 0.6 and 0.75, the smaller gives 1200×600, and centring puts the
    // corner at (200, 200).
    const QSizeF start = displaySize.value_or(QSizeF(imagePixels));
    auto usable = [](double side) { return std::isfinite(side) && side > 0; };
    const double aspect = double(imagePixels.width()) / double(std::max(imagePixels.height(), 1));
    // Each side is replaced on its own: a display size of 400×0 for a picture twice as wide as
    // high becomes 400×200.
    double width = usable(start.width()) ? start.width() : fallbackWidth;
    double height = usable(start.height()) ? start.height() : width / aspect;
    const double sx = screenShare * visibleFrame.width() / width;
    const double sy = screenShare * visibleFrame.height() / height;
    // Entered only when a side is too large, so small pictures are not enlarged. One factor for
    // both sides keeps the proportions.
    if (sx < 1 || sy < 1) {
        const double factor = std::min(sx, sy);
        width *= factor;
        height *= factor;
    }
    // Applied after scaling and to each side separately, so a very thin strip can lose its
    // proportions: 1200×8 becomes 1200×32.
    width = std::max<double>(width, PinnedImageView::minimumSide);
    height = std::max<double>(height, PinnedImageView::minimumSide);
    const QPointF centre = QRectF(visibleFrame).center();
    return QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height).toRect();
}

QRect PinnedImageController::visibleFrameUnderPointer()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().first();
    // The fixed rectangle gives initialFrame something to work with when no screen is available.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1000, 800);
}

QFileDialog* PinnedImageController::savePanel() const
{
    return m_savePanel;
}

QMessageBox* PinnedImageController::saveFailureAlert() const
{
    return m_saveFailure;
}

void PinnedImageController::copyImage()
{
    // A second copy while the first is being encoded would put the same picture there again.
    if (m_copying.isRunning())
        return;
    // The worker captures its own QImage, which shares the pixels without copying them and stays
    // valid independently of this object.
    m_copying.setFuture(QtConcurrent::run([image = m_image] { return pngBytes(image); }));
}

void PinnedImageController::saveImage()
{
    // Allows one save at a time, from the open dialog to the end of the write; the watcher follows
    // a single future, so a second write would replace the first and its result would go
    // unreported.
    if (m_savePanel || m_writing.isRunning() || !m_panel)
        return;
    auto* dialog = new QFileDialog(m_panel.get());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setMimeTypeFilters({QStringLiteral("image/png")});
    // Added when the typed name has no suffix: "photo" is saved as "photo.png".
    dialog->setDefaultSuffix(QStringLiteral("png"));
    FileDialogFolder::follow(dialog);
    dialog->selectFile(proposedFileName);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Clearing the pointer first lets a new save be started. The chosen path is read here while
    // the dialog still exists, as it deletes itself on closing.
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        m_savePanel = nullptr;
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            write(chosen.first());
    });
    m_savePanel = dialog;
    dialog->open();
}

void PinnedImageController::closeImage()
{
    m_panel->close();
}

void PinnedImageController::panelWillClose()
{
    // The member is cleared before reject, which runs the finished handler at once; its rejected
    // result means nothing is written.
    if (QFileDialog* dialog = m_savePanel) {
        m_savePanel = nullptr;
        dialog->reject();
    }
    // Comes last because a receiver may let go of the controller in response.
    emit closing();
}

void PinnedImageController::write(const QString& path)
{
    m_writing.setFuture(QtConcurrent::run([image = m_image, path] { return writePNGFile(image, path); }));
}

void PinnedImageController::showSaveFailure()
{
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("截图保存失败"), tr("截图保存失败"), QMessageBox::NoButton,
                                  m_panel.get());
    alert->setInformativeText(tr("请检查保存位置是否可写，然后重试。"));
    alert->addButton(tr("好"), QMessageBox::AcceptRole);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // A guarded pointer, so it returns to null when the alert deletes itself. As open does not
    // block, saveFinished is emitted while the alert is still showing.
    m_saveFailure = alert;
    alert->open();
}

} // namespace tessarin
