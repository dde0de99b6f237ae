#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace tessarin {

// Formats dates from a skeleton ("MMMdjmm": abbreviated month, day, hour in the locale's own
// cycle with its day-period marker, minute) in a locale's best pattern, through ICU, in the
// system time zone.
class SkeletonDateFormatter {
public:
    SkeletonDateFormatter(const QString& skeleton, const QLocale& locale = QLocale());
    ~SkeletonDateFormatter();
    SkeletonDateFormatter(const SkeletonDateFormatter&) = delete;
    SkeletonDateFormatter& operator=(const SkeletonDateFormatter&) = delete;

    // The pattern ICU chose; empty when ICU has none for the locale.
    QString pattern() const { return m_pattern; }
    QString format(const QDateTime& date) const;

private:
    struct State;
    State* m_state;
    QString m_pattern;
};

} // namespace tessarin
