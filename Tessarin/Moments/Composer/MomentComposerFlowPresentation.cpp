// What the flow shows: the composer sheet with its import notice, and over it the keep-draft
// question and the audience sheet, each exactly while the flow's state says so.

#include "Tessarin/Moments/Composer/MomentComposerFlow.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/Composer/MomentAudienceSheet.h"
#include "Tessarin/Moments/Composer/MomentComposerSheet.h"
#include "Tessarin/Moments/Composer/MomentKeepDraftDialog.h"

namespace tessarin {

// Null while the composer is closed, so callers must check.
MomentComposer* MomentComposerFlow::composer() const
{
    return m_sheet ? m_sheet->composer() : nullptr;
}

// The order matters: the other two windows are children of the sheet and are shown only while
// m_sheet is set. When composing ends, the first call clears m_sheet and the next two then take
// their windows down.
void MomentComposerFlow::present()
{
    presentSheet();
    presentKeepDraftDialog();
    presentAudienceSheet();
}

// Can be called after any change: it creates, updates or removes the sheet until it agrees with
// m_composing.
void MomentComposerFlow::presentSheet()
{
    if (!m_composing) {
        if (m_sheet) {
            MomentComposerSheet* sheet = m_sheet;
            // Cleared before dismiss(), so a call that comes back here meanwhile finds no sheet to
            // close a second time.
            m_sheet = nullptr;
            sheet->dismiss();
            sheet->deleteLater();
        }
        return;
    }
    if (!m_sheet) {
        // The sheet changes nothing in the draft itself. Each action goes to the flow, and the
        // result comes back through setInputs().
        MomentComposer::Callbacks callbacks;
        callbacks.setText = [this](const QString& text) { setDraft(text); };
        callbacks.setLinkURL = [this](const QString& text) { setLinkDraftURL(text); };
        callbacks.setLinkTitle = [this](const QString& text) { setLinkDraftTitle(text); };
        callbacks.onPickMedia = [this] { pickMoreMedia(); };
        callbacks.onRemoveImage = [this](const QUrl& url) { removeDraftImage(url); };
        callbacks.onRemoveVideo = [this] { removeDraftVideo(); };
        callbacks.onChooseAudience = [this] { chooseAudience(); };
        callbacks.onFetchLinkTitle = [this] { fetchLinkTitle(); };
        callbacks.onPublish = [this] { publishDraft(); };
        callbacks.onCancel = [this] { cancelComposer(); };
        m_sheet = new MomentComposerSheet(std::move(callbacks), *m_emojiLists, m_environment.thumbnails, m_host);
        // A new sheet gets its contents before it opens, so it does not appear empty first.
        m_sheet->composer()->setInputs(composerInputs());
        m_sheet->open();
    }
    m_sheet->composer()->setInputs(composerInputs());
    // With no import running the notice stays empty, which clears an earlier one.
    std::optional<QString> notice;
    if (m_importingVideo)
        notice = tr("正在导入视频并生成封面…");
    else if (m_importingImages)
        notice = tr("正在导入图片…");
    m_sheet->setImportNotice(notice);
}

void MomentComposerFlow::presentKeepDraftDialog()
{
    const bool shown = m_discardDraft && m_sheet;
    if (!shown) {
        if (m_keepDraftDialog) {
            // The cast holds because this method stores nothing but a MomentKeepDraftDialog in the
            // member.
            auto* dialog = static_cast<MomentKeepDraftDialog*>(m_keepDraftDialog.data());
            m_keepDraftDialog = nullptr;
            dialog->dismiss();
            dialog->deleteLater();
        }
        return;
    }
    // The question has no contents that change, so an open one is left alone.
    if (m_keepDraftDialog)
        return;
    MomentKeepDraftDialog::Callbacks callbacks;
    // The answers do not close the dialog directly. Each clears m_discardDraft, and the next
    // present() takes the dialog down.
    callbacks.onKeep = [this] { keepDraft(); };
    callbacks.onDiscard = [this] { dropDraft(); };
    callbacks.onEscape = [this] { dismissKeepDraftQuestion(); };
    auto* dialog = new MomentKeepDraftDialog(std::move(callbacks), m_sheet);
    m_keepDraftDialog = dialog;
    dialog->open();
}

void MomentComposerFlow::presentAudienceSheet()
{
    const bool shown = m_choosingAudience && m_sheet;
    if (!shown) {
        if (m_audienceSheet) {
            auto* sheet = static_cast<MomentAudienceSheet*>(m_audienceSheet.data());
            m_audienceSheet = nullptr;
            sheet->dismiss();
            sheet->deleteLater();
        }
        return;
    }
    if (m_audienceSheet)
        return;
    // The sheet starts from the current audience. What is chosen in it reaches m_audience only
    // through confirmAudience(), so cancelling keeps the old selection.
    auto* sheet = new MomentAudienceSheet(
        m_model, m_environment.avatarStore, m_audience, [this] { cancelAudience(); },
        [this](const MomentAudienceSelection& selection) { confirmAudience(selection); }, m_sheet);
    m_audienceSheet = sheet;
    sheet->open();
}

} // namespace tessarin
