/*
 * Routes a capture's result to a preview, a forward sheet or an alert, and removes the temporary
 * screenshot when it is no longer needed. m_pending and m_forwarded hold the files this object
 * still has to remove. Sending from the preview hands the file over to sendPending(), which
 * removes it on success or shows it again on failure.
 */
#include "Tessarin/Screenshots/Results/ScreenshotResultPresenter.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Screenshots/Forward/ScreenshotForwardSheet.h"
#include "Tessarin/Screenshots/Preview/ScreenshotPreview.h"
#include "Tessarin/Screenshots/Results/TemporaryScreenshotFolder.h"

#include <QMessageBox>

namespace tessarin {

namespace {
// Joins several lambdas into one visitor by inheriting their call operators. std::visit then
// refuses to compile if a result alternative has no matching case.
template <typename... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};
template <typename... Cases>
Overloaded(Cases...) -> Overloaded<Cases...>;

// Hides at once but deletes later, because the sheets' own callbacks lead here and their code is
// still running. A null sheet is accepted.
void dismiss(QWidget* sheet)
{
    if (!sheet)
        return;
    sheet->hide();
    sheet->deleteLater();
}
} // namespace

ScreenshotPreview* ScreenshotResultPresenter::preview() const
{
    return m_preview;
}

ScreenshotForwardSheet* ScreenshotResultPresenter::forwardSheet() const
{
    return m_forwardSheet;
}

QMessageBox* ScreenshotResultPresenter::failureAlert() const
{
    return m_alert;
}

ScreenshotResultPresenter::ScreenshotResultPresenter(AppModel* model, ProfileAvatarStore* avatarStore, QWidget* window,
                                                     QString root, QObject* parent)
    : QObject(parent), m_model(model), m_avatarStore(avatarStore), m_window(window), m_root(std::move(root))
{
}

ScreenshotResultPresenter::ScreenshotResultPresenter(AppModel* model, ProfileAvatarStore* avatarStore, QWidget* window,
                                                     QObject* parent)
    : ScreenshotResultPresenter(model, avatarStore, window, TemporaryScreenshotFolder::defaultRoot(), parent)
{
}

// A pending preview's file is removed at once. A forward run that is still sending needs its file,
// so in that case the cleanup is left to the sheet.
ScreenshotResultPresenter::~ScreenshotResultPresenter()
{
    closePreview();
    if (m_forwardSheet && m_forwardSheet->selection().isSending() && m_forwarded) {
        // The run goes on without us; the sheet clears up once it has answered.
        ScreenshotForwardSheet* sheet = m_forwardSheet;
        // The sheet is the connection's context and the lambda holds copies of the URL and root,
        // so the cleanup works after this presenter is gone.
        connect(sheet, &ScreenshotForwardSheet::runFinished, sheet, [sheet, url = *m_forwarded, root = m_root] {
            removeTemporaryScreenshot(url, root);
            dismiss(sheet);
        });
        return;
    }
    closeForwardSheet();
}

void ScreenshotResultPresenter::present(const ScreenshotCaptureResult& result)
{
    std::visit(Overloaded{
                   [this](const ScreenshotCaptureResult::Captured& captured) { showPreview(captured.url); },
                   [this](const ScreenshotCaptureResult::Forward& forward) { showForwardSheet(forward.url); },
                   [this](const ScreenshotCaptureResult::Failed& failed) { showFailure(failed.failure.message()); },
                   [](const ScreenshotCaptureResult::Cancelled&) {},
               },
               result.value);
}

void ScreenshotResultPresenter::showPreview(const QUrl& url)
{
    // One pending picture at a time: one that is replaced is no longer needed.
    if (m_pending && *m_pending != url)
        closePreview();
    // Presenting the same URL again keeps the file and replaces just the sheet.
    m_pending = url;
    dismiss(m_preview);
    QPointer<ScreenshotResultPresenter> self(this);
    auto* preview = new ScreenshotPreview(
        url,
        [self] {
            if (self)
                self->closePreview();
        },
        [self](QUrl file) {
            if (!self)
                return;
            // Cleared at once, so the sheet closes without deleting what is being sent.
            self->m_pending.reset();
            dismiss(self->m_preview);
            self->sendPending(std::move(file));
        },
        m_window);
    m_preview = preview;
    preview->show();
}

void ScreenshotResultPresenter::closePreview()
{
    if (m_pending)
        removeTemporaryScreenshot(*m_pending, m_root);
    m_pending.reset();
    dismiss(m_preview);
}

// The file belongs to this coroutine while it runs. The model and the root are copied first,
// because the presenter may be deleted during the wait and the file must still be removable then.
// With no model, nothing is sent and the preview comes back.
QCoro::Task<void> ScreenshotResultPresenter::sendPending(QUrl url)
{
    QPointer<ScreenshotResultPresenter> self(this);
    QPointer<AppModel> model = m_model;
    const QString root = m_root;
    ++m_sending;
    bool sent = false;
    if (model) {
        QCoro::Task<bool> sending = model->sendAttachment(url, std::nullopt);
        sent = co_await std::move(sending);
    }
    if (!self) {
        // Nobody can show the picture again: it is not needed any more either way.
        removeTemporaryScreenshot(url, root);
        co_return;
    }
    // Safe to touch members again only past the check above; the count drops before sendFinished,
    // so listeners see this send as over.
    --self->m_sending;
    if (sent)
        removeTemporaryScreenshot(url, root);
    else
        self->showPreview(url);
    emit self->sendFinished(sent);
}

void ScreenshotResultPresenter::showForwardSheet(const QUrl& url)
{
    if (m_forwarded && *m_forwarded != url)
        closeForwardSheet();
    m_forwarded = url;
    dismiss(m_forwardSheet);
    // Either way the sheet reports its end leads to the same close, which does nothing if the
    // presenter has already been deleted.
    const auto close = [self = QPointer<ScreenshotResultPresenter>(this)] {
        if (self)
            self->closeForwardSheet();
    };
    auto* sheet = new ScreenshotForwardSheet(m_model, m_avatarStore, url, close, close, {}, m_window);
    m_forwardSheet = sheet;
    sheet->show();
}

void ScreenshotResultPresenter::closeForwardSheet()
{
    // A sheet in the middle of a run keeps its file until the run ends and it closes itself.
    if (m_forwardSheet && m_forwardSheet->selection().isSending())
        return;
    // Removal comes before the reset, which would otherwise lose the URL.
    if (m_forwarded)
        removeTemporaryScreenshot(*m_forwarded, m_root);
    m_forwarded.reset();
    dismiss(m_forwardSheet);
}

void ScreenshotResultPresenter::showFailure(const QString& message)
{
    // A new failure replaces an alert that is still open, so alerts do not pile up.
    if (m_alert)
        m_alert->deleteLater();
    auto* alert = new QMessageBox(QMessageBox::Warning, tr("截图失败"), message, QMessageBox::Ok, m_window);
    // Keeps markup-like characters in the message from being rendered as rich text.
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    m_alert = alert;
    alert->show();
}

} // namespace tessarin
