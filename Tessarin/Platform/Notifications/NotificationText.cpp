#include "Tessarin/Platform/Notifications/NotificationText.h"

#include "Tessarin/Design/TextHead.h"

namespace tessarin {

namespace {
// More than a notification bubble shows in any case, "…" included.
constexpr qsizetype summaryCharacterLimit = 100;
constexpr qsizetype bodyCharacterLimit = 500;
} // namespace

QString notificationSummary(const QString& summary)
{
    return textHead(summary, summaryCharacterLimit - 1, true);
}

QString notificationBody(const QString& body, bool serverReadsMarkup)
{
    const QString cut = textHead(body, bodyCharacterLimit - 1, true);
    return serverReadsMarkup ? cut.toHtmlEscaped() : cut;
}

} // namespace tessarin
