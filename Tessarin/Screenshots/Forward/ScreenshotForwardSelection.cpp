/*
 * Keeps the send state of a forwarding dialog as overlapping sets and derives lists, button titles
 * and messages from them on demand. Ticks enter through toggle; a run then calls beginRun, and for
 * each recipient beginSending followed by noteResult, and finally endRun. No derived value is
 * stored, so a caller has to read the texts again after any of these calls. A sent conversation
 * stays in the ticked set, which is why what is left to send is computed as a difference.
 */
#include "Tessarin/Screenshots/Forward/ScreenshotForwardSelection.h"

#include "Tessarin/Model/LocalizedOrder.h"
#include "TessarinCore/Text/IsolatedText.h"

#include <algorithm>

namespace tessarin {

ScreenshotForwardSelection::ScreenshotForwardSelection(TitleOf titleOf) : m_titleOf(std::move(titleOf)) {}

void ScreenshotForwardSelection::toggle(const ConversationID& id, const QString& title)
{
    if (m_isSending || isSent(id))
        return;
    // Written on both ticking and unticking, so the stored name is the title passed with the
    // latest accepted tap, even if the model renames the conversation later.
    m_names.insert(id, title);
    // Unticking keeps the name and a failure mark: the row still says its last send failed.
    if (!m_selected.remove(id))
        m_selected.insert(id);
}

QString ScreenshotForwardSelection::recipientName(const ConversationID& id) const
{
    const auto found = m_names.constFind(id);
    if (found != m_names.constEnd())
        return *found;
    return m_titleOf ? m_titleOf(id) : QString();
}

QList<ConversationID> ScreenshotForwardSelection::pendingIDs() const
{
    // Ticked minus successful: with A, B and C ticked and A sent, the result is B and C. A failed
    // conversation counts as pending, which is what makes a retry pick it up.
    QList<ConversationID> pending;
    for (const ConversationID& id : m_selected) {
        if (!m_successful.contains(id))
            pending.append(id);
    }
    const QCollator collator = localizedStandardCollator();
    // Equal names keep one fixed order between runs: the id decides.
    std::sort(pending.begin(), pending.end(), [&](const ConversationID& a, const ConversationID& b) {
        const int order = collator.compare(recipientName(a), recipientName(b));
        return order != 0 ? order < 0 : a.hex() < b.hex();
    });
    return pending;
}

QList<ConversationID> ScreenshotForwardSelection::failedSelectedIDs() const
{
    // A failure mark outlives unticking, so the failed set alone would also name conversations the
    // user has since dropped from the selection.
    QList<ConversationID> failed;
    for (const ConversationID& id : m_failed) {
        if (m_selected.contains(id))
            failed.append(id);
    }
    // A QSet iterates in no particular order; without this sort the names in the failure line
    // could change places between two refreshes.
    std::sort(failed.begin(), failed.end(), [&](const ConversationID& a, const ConversationID& b) {
        const QString left = recipientName(a), right = recipientName(b);
        return left != right ? left < right : a.hex() < b.hex();
    });
    return failed;
}

QString ScreenshotForwardSelection::statusText() const
{
    // Composed from counts and shown as it is.
    if (m_successful.isEmpty())
        return QStringLiteral("已选择 %1 个会话").arg(m_selected.size());
    return QStringLiteral("已发送 %1 个会话，待发送 %2 个").arg(m_successful.size()).arg(pendingIDs().size());
}

QString ScreenshotForwardSelection::sendButtonTitle() const
{
    if (m_isSending)
        return QStringLiteral("发送中…");
    const qsizetype pending = pendingIDs().size();
    const bool failures = !failedSelectedIDs().isEmpty();
    // Must come before the next test, which also matches zero pending: ticks with nothing pending
    // mean everything ticked was delivered, while no ticks at all leaves the plain send title.
    if (!m_selected.isEmpty() && pending == 0)
        return QStringLiteral("完成");
    if (!failures && pending == 0)
        return QStringLiteral("发送");
    if (!failures)
        return QStringLiteral("发送（%1）").arg(pending);
    // Counts the whole pending list, not just the failures: with three ticked, one sent, one
    // failed and one never tried, the title says 2.
    return QStringLiteral("重试发送（%1）").arg(pending);
}

QString ScreenshotForwardSelection::failedNames() const
{
    QStringList names;
    for (const ConversationID& id : failedSelectedIDs())
        names.append(isolated(recipientName(id)));
    return names.join(QStringLiteral("、"));
}

QString ScreenshotForwardSelection::failureLine() const
{
    const QString names = failedNames();
    // Appended, not filled in: names are shown as they are.
    return names.isEmpty() ? QString() : tr("发送失败：") + names;
}

QString ScreenshotForwardSelection::progressText() const
{
    if (!m_sendingTo)
        return {};
    return tr("正在发送给 ") + isolated(recipientName(*m_sendingTo)) + QStringLiteral("…");
}

// Locks ticking before the first recipient is known; progressText stays empty until beginSending
// names one.
void ScreenshotForwardSelection::beginRun() { m_isSending = true; }

void ScreenshotForwardSelection::beginSending(const ConversationID& id) { m_sendingTo = id; }

void ScreenshotForwardSelection::noteResult(const ConversationID& id, bool sent)
{
    if (sent) {
        // Success also clears an earlier failure mark, so a conversation that failed and then
        // succeeded on retry is no longer listed as failed. The tick is left in place.
        m_successful.insert(id);
        m_failed.remove(id);
    } else {
        m_failed.insert(id);
    }
}

void ScreenshotForwardSelection::endRun()
{
    m_sendingTo.reset();
    m_isSending = false;
}

} // namespace tessarin
