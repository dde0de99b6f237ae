#pragma once

#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

class QWidget;

namespace tessarin {

class AppModel;

// The notification text of a message: its body, or a bracketed label of its kind.
QString reminderSummary(const MessageRecord& message);
// Presents the reminder sheet for a message over a page; a scheduled reminder is confirmed as
// a banner, and clicking the delivered notification opens the message's conversation.
void presentMessageReminder(QWidget* parent, AppModel* model, const MessageRecord& message);

} // namespace tessarin
