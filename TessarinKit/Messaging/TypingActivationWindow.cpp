/*
 * Moves one conversation's window through two flags: entry must fall within both inclusive ends,
 * and editing can begin only after entry.
 */
#include "TessarinKit/Messaging/TypingActivationWindow.h"

namespace tessarin {

void TypingActivationWindow::markEntered(const QDateTime& now)
{
    if (entered)
        return;
    entered = sentAt.addMSecs(-leadMillis) <= now && now <= expiresAt;
}

bool TypingActivationWindow::markEditing(const QDateTime& now)
{
    // A time before the window's start gives false even while editing is set.
    if (!entered || now < sentAt.addMSecs(-leadMillis))
        return false;
    if (editing)
        return true;
    if (now <= expiresAt) {
        editing = true;
        return true;
    }
    return false;
}

} // namespace tessarin
