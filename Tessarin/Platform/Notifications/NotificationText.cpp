#include "Tessarin/Platform/Notifications/NotificationText.h"

#include "Tessarin/Design/TextHead.h"

namespace tessarin {

namespace {
// More than a notification bubble shows in any case, "…" included.
constexpr qsizetype summaryCharacterLimit = 100;
constexpr qsizetype bodyCharacterLimit = 500;

// A bus string ends at its first NUL, which would hide all that follows it.
QString withoutNul(QString text)
{
    text.remove(QChar(0));
    return text;
}
} // namespace

QString notificationSummary(const QString& summary)
{
    return textHead(withoutNul(summary), summaryCharacterLimit - 1, true);
}

QString notificationBody(const QString& body, bool serverReadsMarkup)
{
    const QString cut = textHead(withoutNul(body), bodyCharacterLimit - 1, true);
    return serverReadsMarkup ? cut.toHtmlEscaped() : cut;
}

} // namespace tessarin
