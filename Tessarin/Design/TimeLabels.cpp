// The time labels of DesignTokens: wording and thresholds shared by every list and timeline.
#include "Tessarin/Design/DesignTokens.h"

#include <QCoreApplication>
#include <QLocale>

#include <optional>

namespace tessarin::DesignTokens {

namespace {

// The Chinese source text is the lookup key, and is itself returned when no translation is
// installed. Callers wrap their literals in QT_TRANSLATE_NOOP because lupdate cannot collect a
// text passed on as a variable.
QString word(const char* chinese) { return QCoreApplication::translate("DesignTokens", chinese); }

// Whole calendar days from the day of `date` to the day of `now`, in local time.
qint64 dayDistance(const QDateTime& date, const QDateTime& now)
{
    // Counts midnights, not hours: from 23:59 to 00:01 is 1. A date on a later day than `now`
    // gives a negative number.
    return date.toLocalTime().date().daysTo(now.toLocalTime().date());
}

bool chineseLocale() { return QLocale().language() == QLocale::Chinese; }

QString weekday(const QDateTime& date)
{
    return QLocale().dayName(date.toLocalTime().date().dayOfWeek(), QLocale::LongFormat);
}

QString twoDigitDate(const QDateTime& date)
{
    return QLocale().toString(date.toLocalTime().date(), chineseLocale() ? QStringLiteral("yy/MM/dd")
                                                                         : QStringLiteral("MM/dd/yy"));
}

QString abbreviatedDate(const QDateTime& date)
{
    return QLocale().toString(date.toLocalTime().date(), chineseLocale() ? QStringLiteral("yyyy年M月d日")
                                                                         : QStringLiteral("MMM d, yyyy"));
}

} // namespace

QString timeOfDay(const QDateTime& date)
{
    const QTime t = date.toLocalTime().time();
    // A 24-hour clock in every locale, padded to two digits: 9:05 becomes 09:05.
    return QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

QString listTimestamp(const QDateTime& date, const QDateTime& now)
{
    const qint64 d = dayDistance(date, now);
    if (d == 0)
        return timeOfDay(date);
    if (d == 1)
        return word(QT_TRANSLATE_NOOP("DesignTokens", "昨天"));
    // Stops at 6 because the weekday 7 days back has the same name as today's.
    if (d >= 2 && d <= 6)
        return weekday(date);
    // Reached from 7 days on, and also for a date on a coming day, whose distance is negative.
    return twoDigitDate(date);
}

QString messageTimestamp(const QDateTime& date, const QDateTime& now)
{
    const qint64 d = dayDistance(date, now);
    const QString clock = timeOfDay(date);
    if (d == 0)
        return clock;
    if (d == 1)
        return word(QT_TRANSLATE_NOOP("DesignTokens", "昨天")) + QLatin1Char(' ') + clock;
    if (d >= 2 && d <= 6)
        return weekday(date) + QLatin1Char(' ') + clock;
    return abbreviatedDate(date) + QLatin1Char(' ') + clock;
}

QString relativeTime(const QDateTime& date, const QDateTime& now)
{
    const qint64 elapsed = date.secsTo(now);
    // Also catches dates after `now`, whose elapsed time is negative.
    if (elapsed < 60)
        return word(QT_TRANSLATE_NOOP("DesignTokens", "刚刚"));
    // Tested before the calendar day, so 23:50 seen at 00:10 reads as 20 minutes and not as
    // yesterday.
    if (elapsed < 3600)
        return QCoreApplication::translate("DesignTokens", "%1 分钟前").arg(elapsed / 60);
    const qint64 d = dayDistance(date, now);
    // Hours are given only within the same day: 23:00 seen at 01:00 is 2 hours old, but with d ==
    // 1 it falls through to the last line.
    if (elapsed < 86400 && d == 0)
        return QCoreApplication::translate("DesignTokens", "%1 小时前").arg(elapsed / 3600);
    if (d >= 2 && d <= 6)
        return weekday(date);
    if (d >= 7)
        return twoDigitDate(date);
    return word(QT_TRANSLATE_NOOP("DesignTokens", "昨天"));
}

} // namespace tessarin::DesignTokens
