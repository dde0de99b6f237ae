/*
 * Carries a cover change from the file chooser through the crop sheet to a scratch file, the model
 * and the image shown, and also loads the stored cover. chooseCover() leads by callbacks to
 * handleCoverImport(), the sheet and saveCover(), whose coroutine writes on a worker thread,
 * offers the file to the model, reloads and then removes the scratch folder. m_savingCover turns
 * away new picks and saves while one runs, and m_coverRequest tells the latest load from older
 * ones. The coroutines may outlive the flow, so they reach it through a QPointer after suspending.
 */
#include "Tessarin/Moments/Cover/MomentCoverFlow.h"

#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/PrivateScratchFolder.h"
#include "Tessarin/Moments/Composer/MomentComposerFlow.h"
#include "Tessarin/Moments/Cover/CoverCropSheet.h"
#include "Tessarin/Preferences/FileDialogFolder.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace tessarin {
namespace {

struct WrittenCover {
    QString file;
    bool failed = false;
};

// The framed cover in a scratch folder of its own, readable by the user only.
WrittenCover writeCoverFile(const QString& root, const QByteArray& jpeg)
{
    const std::optional<QString> folder = PrivateScratchFolder::makeFolder(root, MomentCoverFlow::scratchPrefix);
    if (!folder)
        return {{}, true};
    const QString file = QDir(*folder).filePath(MomentCoverFlow::scratchPrefix +
                                                QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                                QStringLiteral(".jpg"));
    QSaveFile out(file);
    // QSaveFile writes to a temporary file that takes its final name at commit(). Access is
    // narrowed to the owner before the bytes go in, and a short write counts as a failure.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(jpeg) != jpeg.size() || !out.commit()) {
        // The folder was made for this one file, so a failed write takes the whole folder with it.
        QDir(*folder).removeRecursively();
        return {{}, true};
    }
    return {file, false};
}

} // namespace

void MomentCoverFlow::openCoverChooser(QWidget* parent, std::function<void(std::optional<QUrl>)> done)
{
    auto* dialog = new QFileDialog(parent);
    FileDialogFolder::follow(dialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNameFilter(MomentComposerFlow::mediaNameFilter(true));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        // A rejected dialog can still hold a selection, so the URLs are read only after an accept.
        const QList<QUrl> chosen = result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>();
        done(chosen.isEmpty() ? std::nullopt : std::optional<QUrl>(chosen.first()));
    });
    dialog->open();
}

MomentCoverFlow::MomentCoverFlow(AppModel* model, QWidget* host) : MomentCoverFlow(model, host, Environment()) {}

MomentCoverFlow::MomentCoverFlow(AppModel* model, QWidget* host, Environment environment)
    : QObject(host), m_model(model), m_host(host), m_environment(std::move(environment))
{
    // Fields the caller left empty get their defaults here, so later code can call pickCover and
    // use scratchRoot without checking them.
    if (!m_environment.pickCover)
        m_environment.pickCover = &openCoverChooser;
    if (m_environment.scratchRoot.isEmpty())
        m_environment.scratchRoot = defaultScratchRoot();
}

QString MomentCoverFlow::defaultScratchRoot()
{
    return PrivateScratchFolder::root(QStringLiteral("cover"));
}

void MomentCoverFlow::sweep(const QString& root)
{
    PrivateScratchFolder::sweep(root, scratchPrefix);
}

MomentCoverFlow::~MomentCoverFlow()
{
    // The sheet is a child of the host's window, not of the flow, and its callbacks capture this
    // flow, so it has to go first.
    delete m_cropSheet.data();
}

CoverCropSheet* MomentCoverFlow::cropSheet() const
{
    return m_cropSheet;
}

void MomentCoverFlow::chooseCover()
{
    if (m_savingCover)
        return;
    // The chooser answers later and may outlive the flow; the guarded pointer turns a late answer
    // into nothing.
    QPointer<MomentCoverFlow> self(this);
    m_environment.pickCover(m_host ? m_host->window() : nullptr, [self](std::optional<QUrl> file) {
        if (self)
            self->handleCoverImport(file);
    });
}

void MomentCoverFlow::handleCoverImport(const std::optional<QUrl>& file)
{
    // Tested again here because a save can have started while the chooser was open.
    if (!file || m_savingCover)
        return;
    closeCropSheet();
    auto* sheet = new CoverCropSheet(
        *file, [this] { cancelCoverCrop(); }, [this](QByteArray jpeg) { confirmCoverCrop(jpeg); },
        m_host ? m_host->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_cropSheet = sheet;
    sheet->open();
}

void MomentCoverFlow::closeCropSheet()
{
    if (!m_cropSheet)
        return;
    CoverCropSheet* sheet = m_cropSheet;
    // Cleared before hiding, so cropSheet() reports none at once. The deletion is deferred because
    // this runs from the sheet's own callbacks, whose function objects must live until they
    // return.
    m_cropSheet.clear();
    sheet->hide();
    sheet->deleteLater();
}

void MomentCoverFlow::cancelCoverCrop()
{
    closeCropSheet();
}

void MomentCoverFlow::confirmCoverCrop(const QByteArray& jpeg)
{
    closeCropSheet();
    saveCover(jpeg);
}

void MomentCoverFlow::saveCover(const QByteArray& jpeg)
{
    if (m_savingCover)
        return;
    m_savingCover = true;
    emit savingCoverChanged();
    runSave(jpeg);
}

QCoro::Task<void> MomentCoverFlow::runSave(QByteArray jpeg)
{
    // Everything needed after the first suspension is copied into locals, since the flow may be
    // gone by then. The scratch root is among them so that the cleanup below still works.
    QPointer<MomentCoverFlow> self(this);
    QPointer<AppModel> model = m_model;
    const QString root = m_environment.scratchRoot;
    QFuture<WrittenCover> writing = QtConcurrent::run([root, jpeg] { return writeCoverFile(root, jpeg); });
    const WrittenCover written = co_await writing;
    if (written.failed) {
        if (model)
            model->setBanner(AppBanner::warning(tr("封面读取失败：") + tr("无法写入临时文件")));
        if (self) {
            self->m_savingCover = false;
            emit self->savingCoverChanged();
        }
        co_return;
    }
    const QUrl file = QUrl::fromLocalFile(written.file);
    bool taken = false;
    if (model) {
        QCoro::Task<bool> updating = model->updateCover(file);
        taken = co_await std::move(updating);
    }
    // The reload is awaited while m_savingCover is still set, so the save counts as finished only
    // once that load has ended. If the model refused the file, the current cover stays.
    if (taken && self) {
        QCoro::Task<void> loading = self->loadCoverImage();
        co_await std::move(loading);
    }
    // The scratch file must exist until updateCover() has answered. Its folder is then removed
    // whether or not the model took it, and even if the flow is gone.
    PrivateScratchFolder::removeFolderOf(file, root, scratchPrefix);
    if (self) {
        self->m_savingCover = false;
        emit self->savingCoverChanged();
    }
}

QCoro::Task<void> MomentCoverFlow::loadCoverImage()
{
    QPointer<MomentCoverFlow> self(this);
    // Counted up before the signed-in user is looked at, so that clearing the cover after a
    // sign-out also outdates a load still running.
    const quint64 request = ++m_coverRequest;
    std::optional<QUrl> file;
    if (m_model && m_model->identity())
        file = m_model->profileCoverURL(m_model->identity()->userID);
    if (!file) {
        m_loadingCover = false;
        setCoverImage({});
        co_return;
    }
    m_loadingCover = true;
    // A new version every time: the file keeps its path when the cover changes.
    const LocalImageThumbnailLoader::Request thumbnail{*file, QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                       maximumPixelSize};
    QImage image;
    try {
        if (m_environment.thumbnails) {
            QCoro::Task<LocalImageThumbnail> decoding = m_environment.thumbnails->thumbnail(thumbnail);
            image = (co_await std::move(decoding)).image;
        }
    } catch (const std::exception&) {
        image = QImage(); // unreadable or not a picture: the default cover
    }
    // If load 1 is still decoding when load 2 starts, m_coverRequest is 2; load 1 then finds 1 !=
    // 2 and leaves both the image and the loading flag to load 2.
    if (!self || request != self->m_coverRequest)
        co_return;
    self->m_loadingCover = false;
    self->setCoverImage(image);
}

void MomentCoverFlow::cancelCoverLoad()
{
    // The decode itself runs on; the raised number makes loadCoverImage() discard its result.
    ++m_coverRequest;
    m_loadingCover = false;
}

void MomentCoverFlow::setCoverImage(QImage image)
{
    // Going from no cover to no cover emits nothing; any other call does, even with an equal
    // picture.
    if (image.isNull() && m_coverImage.isNull())
        return;
    m_coverImage = std::move(image);
    emit coverImageChanged();
}

} // namespace tessarin
