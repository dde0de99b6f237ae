#include "Tessarin/Platform/Notifications/NotificationText.h"

#include "Tessarin/Design/PlainText.h"

namespace tessarin {

namespace {
// More than a notification bubble shows in any case.
constexpr qsizetype summaryCharacterLimit = 100;
constexpr qsizetype bodyCharacterLimit = 500;
} // namespace

QString notificationSummary(const QString& summary)
{
    return cutToCharacters(summary, summaryCharacterLimit);
}

QString notificationBody(const QString& body, bool serverReadsMarkup)
{
    const QString cut = cutToCharacters(body, bodyCharacterLimit);
    return serverReadsMarkup ? cut.toHtmlEscaped() : cut;
}

} // namespace tessarin
