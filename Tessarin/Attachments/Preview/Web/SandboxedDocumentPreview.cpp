/*
 * Picks the document preview for a window and adapts it to the DocumentPreview interface. The
 * factory tests the sandbox first, then looks up the web module's entry; if either fails, it
 * returns a preview that is in the failed state from the start. Otherwise calls go straight to the
 * module's page, and the page's callbacks come back as signals.
 */
#include "Tessarin/Attachments/Preview/Web/SandboxedDocumentPreview.h"

#include "Tessarin/Attachments/Preview/Web/WebDocumentPage.h"
#include "Tessarin/Platform/WebEngine/WebEngineModule.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

namespace tessarin {

namespace {

Q_LOGGING_CATEGORY(documentPreviewLog, "com.vemlo.tessarin.preview")

class RefusedPreview final : public DocumentPreview {
public:
    RefusedPreview(QString reason, QString why) : m_reason(std::move(reason)), m_why(std::move(why)) {}
    DocumentPreviewState state() const override { return DocumentPreviewState::failed(m_reason); }
    void load(const QUrl&, const QString&) override
    {
        qCWarning(documentPreviewLog).noquote() << "document preview refused:" << m_why;
        // The state was already failed before this call; the signal makes listeners read it again
        // for each file.
        emit stateChanged();
    }
    void perform(const QString&) override {}
    QWidget* view(QWidget* parent) override
    {
        // The parent owns the widget, so the QPointer turns null if the parent deletes it, and the
        // next call makes another.
        if (!m_view)
            m_view = new QWidget(parent);
        return m_view;
    }

private:
    QString m_reason;
    QString m_why;
    QPointer<QWidget> m_view;
};

class ModulePreview final : public DocumentPreview {
public:
    // The callbacks hold this object's address, so it must stay in place while the page lives;
    // m_page owns the page.
    explicit ModulePreview(MakeWebDocumentPage make)
        : m_page(make({[this] { emit stateChanged(); }, [this] { emit pageChanged(); }}))
    {
    }
    DocumentPreviewState state() const override { return m_page->state(); }
    std::optional<std::pair<qint64, qint64>> page() const override { return m_page->page(); }
    void load(const QUrl& fileURL, const QString& fileName) override { m_page->load(fileURL, fileName); }
    void perform(const QString& command) override { m_page->perform(command); }
    QWidget* view(QWidget* parent) override { return m_page->view(parent); }
    void setAppearance(bool dark, const QColor& background) override { m_page->setAppearance(dark, background); }

private:
    std::unique_ptr<WebDocumentPage> m_page;
};

} // namespace

std::unique_ptr<DocumentPreview> makeSandboxedDocumentPreview(const WebEngineSandbox& sandbox)
{
    // Tested before the module lookup, so a refused sandbox never gets as far as the module.
    if (!sandbox.engineCanStart())
        return std::make_unique<RefusedPreview>(QStringLiteral("sandbox"),
                                                QStringLiteral("the web engine cannot start its sandbox as root"));
    const WebEngineModule::Entry entry = WebEngineModule::entry(makeWebDocumentPageEntry);
    if (!entry.function)
        return std::make_unique<RefusedPreview>(QStringLiteral("module"),
                                                QStringLiteral("the web engine module is missing: ") + entry.error);
    // The lookup is by name and yields an untyped function, so the module's entry must have
    // exactly the MakeWebDocumentPage signature; the compiler cannot check it.
    return std::make_unique<ModulePreview>(reinterpret_cast<MakeWebDocumentPage>(entry.function));
}

} // namespace tessarin
