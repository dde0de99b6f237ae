// The draft's audience and link, and publishing it through the application model.

#include "Tessarin/Moments/Composer/MomentComposerFlow.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/Composer/MomentDraftErrorText.h"
#include "TessarinKit/Moments/MomentLinkPayload.h"
#include "TessarinStorage/ChatStore/UserCharacters.h"

namespace tessarin {

void MomentComposerFlow::chooseAudience()
{
    m_choosingAudience = true;
    emit changed();
}

void MomentComposerFlow::confirmAudience(const MomentAudienceSelection& selection)
{
    m_audience = selection;
    m_choosingAudience = false;
    emit changed();
}

void MomentComposerFlow::cancelAudience()
{
    m_choosingAudience = false;
    emit changed();
}

// Does nothing while a publish or another read runs, or when the address is not valid. The answer
// arrives later in applyLinkTitle().
void MomentComposerFlow::fetchLinkTitle()
{
    if (m_publishing || m_fetchingLinkTitle)
        return;
    QUrl page;
    try {
        page = MomentLinkPayload::normalizedURL(m_linkDraftURL);
    } catch (const MomentLinkPayload::ValidationError&) {
        return;
    }
    // The id, address and title are captured now so that applyLinkTitle() can tell whether the
    // answer still belongs to this draft and whether the title was edited meanwhile.
    const QUuid request = QUuid::createUuid();
    const QString capturedURL = m_linkDraftURL;
    const QString capturedTitle = m_linkDraftTitle;
    m_linkTitleRequest = request;
    m_fetchingLinkTitle = true;
    m_linkTitleStatus.reset();
    QPointer<MomentComposerFlow> self(this);
    m_linkTitleRead = m_environment.readLinkTitle(
        page, [self, request, capturedURL, capturedTitle](bool failed, std::optional<QString> title) {
            if (self)
                self->applyLinkTitle(request, capturedURL, failed, std::move(title), capturedTitle);
        });
    emit changed();
}

void MomentComposerFlow::cancelLinkTitleFetch()
{
    // A fresh id makes the old request stale, so an answer that still arrives after cancel() is
    // ignored.
    m_linkTitleRequest = QUuid::createUuid();
    if (m_linkTitleRead)
        m_linkTitleRead->cancel();
    m_linkTitleRead.reset();
    // Worked out before the fields are reset; otherwise it would always be false and no change
    // would be announced.
    const bool changedState = m_fetchingLinkTitle || m_linkTitleStatus;
    m_fetchingLinkTitle = false;
    m_linkTitleStatus.reset();
    if (changedState)
        emit changed();
}

void MomentComposerFlow::applyLinkTitle(const QUuid& request, const QString& capturedURL, bool failed,
                                        std::optional<QString> title, const QString& capturedTitle)
{
    // An answer counts only if no cancel or newer request replaced the id and the address is still
    // the one that was read.
    if (request != m_linkTitleRequest || m_linkDraftURL != capturedURL)
        return;
    m_linkTitleRead.reset();
    m_fetchingLinkTitle = false;
    // A title made only of white space becomes empty here and is treated like a failed read.
    const QString fetched = title.value_or(QString()).trimmed();
    if (failed || fetched.isEmpty()) {
        m_linkTitleStatus = tr("未能读取标题，可继续手动填写");
    } else if (m_linkDraftTitle == capturedTitle) {
        // The title is replaced only if it has not changed since the request. If the field was
        // empty then and the user has typed "News" since, "News" stays and the status says so. A
        // long title is cut to the limit.
        m_linkDraftTitle = UserCharacters::left(fetched, MomentLinkPayload::maxTitleCharacters);
        m_linkTitleStatus = tr("已读取网页标题");
    } else {
        m_linkTitleStatus = tr("标题已读取，已保留你手动编辑的内容");
    }
    emit changed();
}

QCoro::Task<void> MomentComposerFlow::publishDraft()
{
    if (busy() || !m_model)
        co_return;
    // A blank address means no link, even if a title was typed. A link that fails validation stops
    // the publish before m_publishing is set, so the draft stays editable.
    std::optional<MomentLinkPayload> link;
    if (!m_linkDraftURL.trimmed().isEmpty()) {
        try {
            link = MomentLinkPayload{m_linkDraftURL, m_linkDraftTitle, std::nullopt, std::nullopt}.validated();
        } catch (...) {
            m_publishError = momentDraftErrorText(std::current_exception());
            emit changed();
            co_return;
        }
    }
    // The post is sent from these snapshots, so a change to the draft while the publish is awaited
    // does not alter it. The audience is likewise resolved against the contacts of this moment.
    const QString text = m_draft;
    const QList<QUrl> images = m_pickedImages;
    const std::optional<QUrl> video =
        m_pickedVideo ? std::optional<QUrl>(QUrl::fromLocalFile(m_pickedVideo->videoURL)) : std::nullopt;
    const std::optional<QList<UserID>> audience = m_audience.audienceUserIDs(m_model->contacts().keys());
    // Stops a late title from changing the draft while it is being published.
    cancelLinkTitleFetch();
    m_publishing = true;
    m_publishError.reset();
    emit changed();

    // Flow and model can each go away during the wait, so both are held weakly and checked
    // afterwards.
    QPointer<MomentComposerFlow> self(this);
    QPointer<AppModel> model = m_model;
    auto publishing = model->moments().publishMoment(text, images, video, link, audience);
    const bool published = co_await publishing;
    if (!self)
        co_return;
    m_publishing = false;
    // Only success deletes the draft and its copied files. After a failure everything stays for
    // another try, with the model's banner text as the reason when there is one.
    if (published) {
        resetDraft();
        m_composing = false;
    } else {
        const std::optional<AppBanner> banner = model ? model->banner() : std::nullopt;
        m_publishError = banner ? banner->text : tr("发表失败，请重试");
    }
    emit changed();
}

} // namespace tessarin
