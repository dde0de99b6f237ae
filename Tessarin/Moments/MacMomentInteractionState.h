#pragma once

#include "Tessarin/Moments/MacMomentCommentTarget.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace tessarin {

struct MomentCommentItem;

// The comment interactions of one page that shows posts: at most one open action menu and one
// open comment input, the drafts that outlive closing an input, the running sends and the last
// failure of each. The page owns it and every post cell of the page changes it.
struct MacMomentInteractionState {
    std::optional<QString> openPostID;
    std::optional<MacMomentCommentTarget> commentTarget;
    QUuid presentationID = QUuid::createUuid();
    std::optional<QString> replyToName;
    QHash<MacMomentCommentTarget, QString> drafts;
    QSet<MacMomentCommentTarget> sending;
    QHash<MacMomentCommentTarget, QString> failures;

    void toggleActionMenu(const QString& postID);
    void openCommentInput(const QString& postID, const MomentCommentItem* replyTo);
    void editDraft(const QString& text);
    // Closes the open menu and input; drafts, sends and failures stay.
    void close();

    // What a send about to start needs; none when there is nothing to send or the target's send
    // runs already. On a value the target is marked as sending and its failure cleared.
    struct SendStart {
        MacMomentCommentTarget target;
        QString draft;   // as typed: reconcile compares it with the draft when the send ends
        QString trimmed; // what is sent
        QUuid presentationID;
    };
    std::optional<SendStart> startSend(const QString& postID);

    // Settles a finished send. A failure keeps the input and the draft; a success removes the
    // draft only if it was left unchanged, and closes the input only if it is still the opening
    // the send started from.
    void reconcile(const QString& postID, const std::optional<QString>& replyToID, const QString& startingDraft,
                   const QUuid& presentationID, const std::optional<QString>& failure);
};

} // namespace tessarin
