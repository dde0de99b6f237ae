/*
 * Plain state changes for the comment UI, with no signals: the caller repaints and does the
 * sending. A send passes through startSend, which marks the target, and must end in reconcile with
 * the returned values, because only reconcile takes the mark away again.
 */
#include "Tessarin/Moments/MacMomentInteractionState.h"

#include "Tessarin/Model/MomentItem.h"

namespace tessarin {

void MacMomentInteractionState::toggleActionMenu(const QString& postID)
{
    // With post A's menu open, a toggle for A closes it and a toggle for B moves it to B; either
    // way an open comment input closes.
    const bool wasOpen = openPostID == postID;
    commentTarget.reset();
    replyToName.reset();
    if (wasOpen)
        openPostID.reset();
    else
        openPostID = postID;
}

void MacMomentInteractionState::openCommentInput(const QString& postID, const MomentCommentItem* replyTo)
{
    openPostID.reset();
    commentTarget = MacMomentCommentTarget{postID, replyTo ? std::optional<QString>(replyTo->id) : std::nullopt};
    // A fresh id for each opening lets reconcile tell this input from an earlier one on the same
    // target.
    presentationID = QUuid::createUuid();
    replyToName = replyTo ? std::optional<QString>(replyTo->authorName) : std::nullopt;
}

void MacMomentInteractionState::editDraft(const QString& text)
{
    if (commentTarget)
        drafts.insert(*commentTarget, text);
}

void MacMomentInteractionState::close()
{
    openPostID.reset();
    commentTarget.reset();
    replyToName.reset();
}

std::optional<MacMomentInteractionState::SendStart> MacMomentInteractionState::startSend(const QString& postID)
{
    // An open input decides the target, even over postID; with none open, the draft kept for the
    // post itself is taken.
    const MacMomentCommentTarget target = commentTarget.value_or(MacMomentCommentTarget{postID, std::nullopt});
    const QString draft = drafts.value(target);
    const QString trimmed = draft.trimmed();
    if (trimmed.isEmpty() || sending.contains(target))
        return std::nullopt;
    sending.insert(target);
    failures.remove(target);
    return SendStart{target, draft, trimmed, presentationID};
}

void MacMomentInteractionState::reconcile(const QString& postID, const std::optional<QString>& replyToID,
                                          const QString& startingDraft, const QUuid& sendPresentationID,
                                          const std::optional<QString>& failure)
{
    const MacMomentCommentTarget target{postID, replyToID};
    sending.remove(target);
    if (failure) {
        failures.insert(target, *failure);
        return;
    }
    failures.remove(target);
    const auto draft = drafts.constFind(target);
    // If "hi" was sent and the draft now reads "hi there", the longer text stays for the next
    // send.
    if (draft != drafts.constEnd() && *draft == startingDraft)
        drafts.erase(draft);
    if (commentTarget == target && presentationID == sendPresentationID)
        close();
}

} // namespace tessarin
