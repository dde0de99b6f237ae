#pragma once

#include "TessarinCore/Identifiers/TypedID.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tessarin {

// What the forward sheet knows about its recipients during one presentation: the ticked
// conversations, those that have received the screenshot, those whose last attempt failed, the
// names as they were when ticked, and the send run in progress. Texts and orders derived from
// it take the model's current title of a conversation through `TitleOf`.
class ScreenshotForwardSelection {
    Q_DECLARE_TR_FUNCTIONS(ScreenshotForwardSelection)

public:
    using TitleOf = std::function<QString(const ConversationID&)>;

    explicit ScreenshotForwardSelection(TitleOf titleOf);

    const QSet<ConversationID>& selectedIDs() const { return m_selected; }
    const QSet<ConversationID>& successfulIDs() const { return m_successful; }
    const QSet<ConversationID>& failedIDs() const { return m_failed; }
    const std::optional<ConversationID>& sendingTo() const { return m_sendingTo; }
    bool isSending() const { return m_isSending; }

    bool isSelected(const ConversationID& id) const { return m_selected.contains(id); }
    bool isSent(const ConversationID& id) const { return m_successful.contains(id); }
    bool isFailed(const ConversationID& id) const { return m_failed.contains(id); }

    // A row tap, with the title shown at the time; nothing while sending or once sent.
    void toggle(const ConversationID& id, const QString& title);

    // The name remembered at the last tap, else the current title.
    QString recipientName(const ConversationID& id) const;
    // Ticked and not yet sent, by name as a file browser orders names.
    QList<ConversationID> pendingIDs() const;
    // Failed and still ticked, by name in code-point order.
    QList<ConversationID> failedSelectedIDs() const;

    QString statusText() const;
    QString sendButtonTitle() const;
    // The footer's failure line; empty when nothing ticked has failed.
    QString failureLine() const;
    // The failed names alone, joined, as the failure line's tooltip.
    QString failedNames() const;
    QString progressText() const;

    // The run over `pendingIDs`, one conversation at a time.
    void beginRun();
    void beginSending(const ConversationID& id);
    void noteResult(const ConversationID& id, bool sent);
    void endRun();

private:
    TitleOf m_titleOf;
    QSet<ConversationID> m_selected;
    QSet<ConversationID> m_successful;
    QSet<ConversationID> m_failed;
    QHash<ConversationID, QString> m_names;
    std::optional<ConversationID> m_sendingTo;
    bool m_isSending = false;
};

} // namespace tessarin
