#pragma once

#include "Tessarin/Model/AppPhase.h"
#include "TessarinStorage/ChatStore/Records/MessageRecord.h"

#include <QDateTime>

class QWidget;

namespace tessarin {

class AppModel;

// The banner that confirms a scheduled reminder.
AppBanner reminderConfirmation(const QDateTime& date);
// Presents the reminder sheet for a message over a page; a scheduled reminder is confirmed as
// a banner, and clicking the delivered notification opens the message's conversation.
void presentMessageReminder(QWidget* parent, AppModel* model, const MessageRecord& message);

} // namespace tessarin
