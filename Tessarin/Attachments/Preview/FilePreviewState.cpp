/*
 * Drives one preview from its request to the shown file. load() resolves the request
 * asynchronously, setPhase() announces the result, and a document file then goes to the
 * DocumentPreview. Setting a request starts nothing; the caller follows it with load(). The
 * request number is advanced before the old stop source is stopped: request_stop() runs stop
 * callbacks at once, and a resolution resumed by one must already find itself outdated.
 */
#include "Tessarin/Attachments/Preview/FilePreviewState.h"

#include "Tessarin/Model/AttachmentPreviewCategory.h"

namespace tessarin {

FilePreviewState::FilePreviewState(FilePreviewRequest request, std::unique_ptr<DocumentPreview> documentPreview,
                                   QObject* parent)
    : QObject(parent), m_request(std::move(request)), m_documentPreview(std::move(documentPreview))
{
}

FilePreviewState::~FilePreviewState()
{
    ++m_requestNumber;
    m_resolution.request_stop();
    if (m_phase.kind == FilePreviewPhase::Kind::ready && m_shownRelease)
        m_shownRelease(m_phase.url);
}

void FilePreviewState::setRequest(FilePreviewRequest request)
{
    m_request = std::move(request);
    emit requestChanged();
}

void FilePreviewState::load()
{
    const qint64 number = ++m_requestNumber;
    stopResolving();
    resolve(QPointer(this), m_request, number, m_resolution.get_token());
}

void FilePreviewState::cancel()
{
    ++m_requestNumber;
    stopResolving();
    setPhase(FilePreviewPhase{});
}

void FilePreviewState::stopResolving()
{
    m_resolution.request_stop();
    // A stop source stays stopped once it has been, so the next load needs a new one.
    m_resolution = std::stop_source();
}

QCoro::Task<void> FilePreviewState::resolve(QPointer<FilePreviewState> self, FilePreviewRequest request, qint64 number,
                                            std::stop_token stop)
{
    std::optional<QUrl> url;
    if (request.resolveURL) {
        try {
            QCoro::Task<QUrl> resolving = request.resolveURL(std::move(stop));
            url = co_await std::move(resolving);
        } catch (...) {
            // The reason is not shown: the window says the file cannot be previewed.
        }
    }
    // With number 5 current, a resolution started as 4 ends here; its file was never shown, so it
    // is released through its own request.
    if (!self || self->m_requestNumber != number) {
        if (url && request.releaseURL)
            request.releaseURL(*url);
        co_return;
    }
    if (!url) {
        self->setPhase(FilePreviewPhase{FilePreviewPhase::Kind::failed, {}});
        co_return;
    }
    self->setPhase(FilePreviewPhase{FilePreviewPhase::Kind::ready, *url});
    // Set after setPhase(), which empties this member in order to release the file shown before.
    self->m_shownRelease = request.releaseURL;
    // The phase signal has by now let a connected FilePreviewView create the document's widget, so
    // the load finds it in place.
    if (usesDocumentPreview(request.fileName) && self->m_documentPreview)
        self->m_documentPreview->load(*url, request.fileName);
}

void FilePreviewState::setPhase(FilePreviewPhase phase)
{
    // The file shown until now is let go once nothing shows it any more.
    const FilePreviewPhase previous = m_phase;
    const std::function<void(const QUrl&)> release = std::exchange(m_shownRelease, {});
    m_phase = std::move(phase);
    emit phaseChanged();
    if (previous.kind == FilePreviewPhase::Kind::ready && release)
        release(previous.url);
}

bool FilePreviewState::usesDocumentPreview(const QString& fileName)
{
    // A peer's PDF is parsed in the sandboxed page, never in the application.
    return attachmentPreviewCategory(fileName) == AttachmentPreviewCategory::pdf
        || documentPreviewExtensions().contains(attachmentPreviewExtension(fileName));
}

// Two states must agree: the file is resolved, and the document itself reports that it is ready.
bool FilePreviewState::perform(const QString& command)
{
    if (m_phase.kind != FilePreviewPhase::Kind::ready || !usesDocumentPreview() || !m_documentPreview)
        return false;
    if (m_documentPreview->state().kind != DocumentPreviewState::Kind::ready)
        return false;
    m_documentPreview->perform(command);
    return true;
}

} // namespace tessarin
