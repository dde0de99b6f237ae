/*
 * Finds the trimmed query in the shown text and returns one coloured range per match.
 */
#include "Tessarin/Design/QueryMarks.h"

namespace tessarin {

QList<QTextLayout::FormatRange> queryMarks(const QString& shown, const QString& query, const QColor& colour)
{
    constexpr int markLimit = 32;
    QList<QTextLayout::FormatRange> marks;
    const QString needle = query.trimmed();
    if (needle.isEmpty())
        return marks;
    QTextCharFormat format;
    format.setForeground(colour);
    // The search resumes after the whole match, so ranges never overlap: "aa" in "aaaa" marks 0
    // and 2.
    for (qsizetype at = shown.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0 && marks.size() < markLimit;
         at = shown.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
        marks.append({int(at), int(needle.size()), format});
    return marks;
}

} // namespace tessarin
