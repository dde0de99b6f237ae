#pragma once

#include "Tessarin/Attachments/Preview/DocumentPreview.h"
#include "Tessarin/Attachments/Preview/FilePreviewRequest.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <stop_token>

namespace tessarin {

// How far the resolution of a preview's request has come.
struct FilePreviewPhase {
    enum class Kind { loading, ready, failed };
    Kind kind = Kind::loading;
    QUrl url; // the local file, for `ready`
    bool operator==(const FilePreviewPhase&) const = default;
};

// The model behind one preview window: the request it shows, how far resolving its file has
// come, and which previewer shows it. Every load and every cancel takes a new request number;
// a resolution that finishes under an older number changes nothing, so a replaced or closed
// window never receives a late file. Main thread only.
class FilePreviewState : public QObject {
    Q_OBJECT
public:
    FilePreviewState(FilePreviewRequest request, std::unique_ptr<DocumentPreview> documentPreview,
                     QObject* parent = nullptr);
    ~FilePreviewState() override;

    const FilePreviewRequest& request() const { return m_request; }
    void setRequest(FilePreviewRequest request);
    const FilePreviewPhase& phase() const { return m_phase; }
    DocumentPreview* documentPreview() const { return m_documentPreview.get(); }
    qint64 requestNumber() const { return m_requestNumber; }

    // Starts resolving the current request; the phase stays as it is until the result.
    void load();
    // Drops the resolution in flight and returns to loading.
    void cancel();

    // Documents the page renders itself, PDF files among them, go to the document preview;
    // every other file to the previewer of files (audio and video, or its unsupported view).
    static bool usesDocumentPreview(const QString& fileName);
    bool usesDocumentPreview() const { return usesDocumentPreview(m_request.fileName); }

    // Passes "find", "print" or another page command to a document that is shown; false when
    // none is (the key press then goes on to the standard handling).
    bool perform(const QString& command);
    bool find() { return perform(QStringLiteral("find")); }
    bool print() { return perform(QStringLiteral("print")); }

signals:
    void requestChanged();
    void phaseChanged();

private:
    static QCoro::Task<void> resolve(QPointer<FilePreviewState> self, FilePreviewRequest request, qint64 number,
                                     std::stop_token stop);
    void stopResolving();
    void setPhase(FilePreviewPhase phase);

    FilePreviewRequest m_request;
    FilePreviewPhase m_phase;
    std::unique_ptr<DocumentPreview> m_documentPreview;
    qint64 m_requestNumber = 0;
    // Stops the resolution in flight, so none outlives the state waiting for a file nobody shows.
    std::stop_source m_resolution;
    // The file shown now and the request it came from, released when it is no longer shown.
    std::function<void(const QUrl&)> m_shownRelease;
};

} // namespace tessarin
