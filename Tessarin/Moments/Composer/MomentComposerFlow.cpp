/*
 * Holds the draft of a post and decides what may enter it. The draft setters store a new value and
 * emit changed(), which is connected to present, and composerInputs() packs the state into the
 * form the composer takes. Media travels from startComposing or pickMoreMedia through the
 * environment's chooser to handleMediaImport, which sorts the picks by kind and either starts an
 * import or reports a refusal. busy() and m_choosingMedia hold off a second start while an import,
 * publishing or a chooser is under way.
 */
#include "Tessarin/Moments/Composer/MomentComposerFlow.h"

#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/Composer/MomentComposerSheet.h"
#include "Tessarin/Moments/Composer/MomentLinkTitleReader.h"
#include "Tessarin/Preferences/FileDialogFolder.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSettings>

namespace tessarin {

namespace {

enum class MediaKind { image, movie, other };

MediaKind kindOf(const QUrl& url)
{
    // The file's type as the system sees it (contents first, then the extension).
    const QMimeType type = QMimeDatabase().mimeTypeForFile(url.toLocalFile());
    if (type.name().startsWith(QLatin1String("image/")))
        return MediaKind::image;
    if (type.name().startsWith(QLatin1String("video/")))
        return MediaKind::movie;
    // Catches types whose own name has another prefix but which derive from an image or video
    // type.
    for (const QString& parent : type.allAncestors()) {
        if (parent.startsWith(QLatin1String("image/")))
            return MediaKind::image;
        if (parent.startsWith(QLatin1String("video/")))
            return MediaKind::movie;
    }
    return MediaKind::other;
}

} // namespace

QString MomentComposerFlow::mediaNameFilter(bool imagesOnly)
{
    // The chooser takes whole type names only ("image/*" is dropped), so the filter lists the
    // file patterns of every image and video type the system knows.
    QStringList patterns;
    for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
        const QString name = type.name();
        if (name.startsWith(QLatin1String("image/")) || (!imagesOnly && name.startsWith(QLatin1String("video/"))))
            patterns.append(type.globPatterns());
    }
    // Several types can share a pattern, so repeats are dropped before sorting.
    patterns.removeDuplicates();
    patterns.sort();
    const QString title = imagesOnly ? tr("图片") : tr("图片和视频");
    // Gives the form QFileDialog parses: a title, then patterns separated by spaces in
    // parentheses, such as "图片 (*.jpg *.png)".
    return title + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

void MomentComposerFlow::openMediaChooser(QWidget* parent, bool imagesOnly, std::function<void(QList<QUrl>)> done)
{
    auto* dialog = new QFileDialog(parent);
    FileDialogFolder::follow(dialog);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNameFilter(mediaNameFilter(imagesOnly));
    // Also runs on cancelling, with an empty list; pickMedia relies on that answer to clear
    // m_choosingMedia.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        done(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>());
    });
    dialog->open();
}

MomentComposerFlow::MomentComposerFlow(AppModel* model, QWidget* host)
    : MomentComposerFlow(model, host, Environment())
{
}

MomentComposerFlow::MomentComposerFlow(AppModel* model, QWidget* host, Environment environment)
    : QObject(host), m_model(model), m_host(host), m_environment(std::move(environment))
{
    // Fills in only what the environment left empty. Without a model the drafts go under the
    // system's temporary folder.
    const QString data = model ? model->dataDirectory() : QDir::tempPath();
    if (m_environment.imageRoot.isEmpty())
        m_environment.imageRoot = QDir(data).filePath(QStringLiteral("MomentDrafts"));
    if (m_environment.videoRoot.isEmpty())
        m_environment.videoRoot = QDir(data).filePath(QStringLiteral("MomentVideoDrafts"));
    if (!m_environment.pickMedia)
        m_environment.pickMedia = &openMediaChooser;
    if (!m_environment.readLinkTitle)
        m_environment.readLinkTitle = &MomentLinkTitleReader::start;
    // A QSettings made here is a child of the flow and goes with it; one that was passed in stays
    // the caller's.
    QSettings* settings = m_environment.settings ? m_environment.settings : new QSettings(this);
    m_emojiLists = new EmojiListStore(settings, this);
    connect(this, &MomentComposerFlow::changed, this, &MomentComposerFlow::present);
    // Publishing progress lives in the model, so its signal refreshes the display directly,
    // without changed().
    if (model)
        connect(&model->moments(), &MomentsModel::momentsProgressChanged, this, &MomentComposerFlow::present);
}

MomentComposerFlow::~MomentComposerFlow()
{
    m_ended->store(true);
    // Cancelling keeps the title from being delivered to a flow that no longer exists.
    if (m_linkTitleRead)
        m_linkTitleRead->cancel();
    delete m_sheet.data();
}

std::optional<QString> MomentComposerFlow::imageDraftFolder() const
{
    return m_imageDraft ? std::optional<QString>(m_imageDraft->directory()) : std::nullopt;
}

std::optional<QString> MomentComposerFlow::videoDraftFolder() const
{
    return m_videoDraft ? std::optional<QString>(m_videoDraft->directory()) : std::nullopt;
}

void MomentComposerFlow::setDraft(const QString& text)
{
    // Writing back the same text emits nothing, so a round trip through the composer ends here.
    if (text == m_draft)
        return;
    m_draft = text;
    emit changed();
}

void MomentComposerFlow::setLinkDraftURL(const QString& text)
{
    if (text == m_linkDraftURL)
        return;
    m_linkDraftURL = text;
    // A title still being read belongs to the previous address, so the read is cancelled before
    // listeners hear of the new one.
    cancelLinkTitleFetch();
    emit changed();
}

void MomentComposerFlow::setLinkDraftTitle(const QString& text)
{
    if (text == m_linkDraftTitle)
        return;
    m_linkDraftTitle = text;
    emit changed();
}

bool MomentComposerFlow::draftHasAttachments() const
{
    return !m_pickedImages.isEmpty() || m_pickedVideo || !m_linkDraftURL.trimmed().isEmpty()
        || !m_linkDraftTitle.trimmed().isEmpty();
}

MomentComposer::Inputs MomentComposerFlow::composerInputs() const
{
    MomentComposer::Inputs inputs;
    inputs.text = m_draft;
    inputs.selectedImages = m_pickedImages;
    inputs.selectedVideo = m_pickedVideo;
    inputs.linkURL = m_linkDraftURL;
    inputs.linkTitle = m_linkDraftTitle;
    inputs.audienceTitle = MomentAudience::title(m_audience.mode);
    inputs.isPublishing = m_publishing;
    // Stays unset without a model or a running upload; the composer shows that as 0.
    if (m_model && m_model->moments().momentsProgress())
        inputs.progress = m_model->moments().momentsProgress()->first;
    inputs.errorMessage = m_publishError;
    inputs.isFetchingLinkTitle = m_fetchingLinkTitle;
    inputs.linkTitleStatus = m_linkTitleStatus;
    return inputs;
}

void MomentComposerFlow::setComposing(bool composing)
{
    if (m_composing == composing)
        return;
    m_composing = composing;
    emit changed();
}

void MomentComposerFlow::startComposing()
{
    if (busy() || m_choosingMedia)
        return;
    // Attachments do not include the text, hence both tests. A draft of nothing but spaces is not
    // empty here and opens the composer.
    if (m_draft.isEmpty() && !draftHasAttachments()) {
        pickMedia(false);
        return;
    }
    setComposing(true);
}

void MomentComposerFlow::pickMoreMedia()
{
    if (busy() || m_choosingMedia)
        return;
    // Images already in the draft rule out a video, so the chooser then offers images only.
    pickMedia(!m_pickedImages.isEmpty());
}

void MomentComposerFlow::pickMedia(bool imagesOnly)
{
    // Set before the call because a chooser may answer at once. It is cleared only in the
    // callback, so a replacement chooser must call `done` on cancelling too, or picking stays
    // blocked.
    m_choosingMedia = true;
    QWidget* parent = m_sheet && m_composing ? static_cast<QWidget*>(m_sheet.data()) : m_host.data();
    // The answer can arrive after the flow has been destroyed; the QPointer is then null.
    QPointer<MomentComposerFlow> self(this);
    m_environment.pickMedia(parent, imagesOnly, [self](QList<QUrl> picked) {
        if (!self)
            return;
        self->m_choosingMedia = false;
        self->handleMediaImport(picked);
    });
}

void MomentComposerFlow::handleMediaImport(const QList<QUrl>& urls)
{
    // An empty list is a cancelled chooser and passes without a message.
    if (busy() || urls.isEmpty())
        return;
    int videos = 0;
    int images = 0;
    for (const QUrl& url : urls) {
        switch (kindOf(url)) {
        case MediaKind::image:
            ++images;
            break;
        case MediaKind::movie:
            ++videos;
            break;
        case MediaKind::other:
            break;
        }
    }
    // The 9 in this text has to match MomentComposer::maximumImages, which the check below uses.
    const QString limit = tr("请选择最多 9 张图片或 1 个视频");
    const QString mixed = tr("不能同时选择图片或视频");
    // Picks are taken or refused as a whole. With 7 images in the draft, 2 more make 9 and are
    // imported, while 3 make 10 and are refused. A file of another kind makes `images` smaller
    // than the list and refuses it as well.
    if (videos == 0) {
        if (images > 0 && m_pickedVideo)
            reportDraftError(mixed);
        else if (images + m_pickedImages.size() <= MomentComposer::maximumImages && images == urls.size())
            importImages(urls);
        else
            reportDraftError(limit);
        return;
    }
    // A video is accepted only as the sole pick and with no images in the draft; a video picked
    // along with a file of another kind gets the limit message.
    if (images > 0 || !m_pickedImages.isEmpty())
        reportDraftError(mixed);
    else if (videos == 1 && urls.size() == 1)
        importVideo(urls.first());
    else
        reportDraftError(limit);
}

void MomentComposerFlow::reportDraftError(const QString& message)
{
    if (m_composing) {
        // Shares the field for publishing errors, which composerInputs() passes on as the error
        // message. With the composer closed and no model, the message is dropped.
        m_publishError = message;
        emit changed();
    } else if (m_model) {
        m_model->setBanner(AppBanner::warning(message));
    }
}

} // namespace tessarin
