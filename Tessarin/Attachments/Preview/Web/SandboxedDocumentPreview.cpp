#include "Tessarin/Attachments/Preview/Web/SandboxedDocumentPreview.h"

#include "Tessarin/Attachments/Preview/Web/PreviewWebController.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

namespace tessarin {

namespace {

Q_LOGGING_CATEGORY(documentPreviewLog, "com.vemlo.tessarin.preview")

class UnsandboxedPreview final : public DocumentPreview {
public:
    DocumentPreviewState state() const override { return DocumentPreviewState::failed(QStringLiteral("sandbox")); }
    void load(const QUrl&, const QString&) override
    {
        qCWarning(documentPreviewLog) << "document preview refused: the web engine cannot start its sandbox as root";
        emit stateChanged();
    }
    void perform(const QString&) override {}
    QWidget* view(QWidget* parent) override
    {
        if (!m_view)
            m_view = new QWidget(parent);
        return m_view;
    }

private:
    QPointer<QWidget> m_view;
};

} // namespace

std::unique_ptr<DocumentPreview> makeSandboxedDocumentPreview(const WebEngineSandbox& sandbox)
{
    if (sandbox.engineCanStart())
        return std::make_unique<PreviewWebController>();
    return std::make_unique<UnsandboxedPreview>();
}

} // namespace tessarin
