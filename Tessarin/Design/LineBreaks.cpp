#include "Tessarin/Design/LineBreaks.h"

#include "TessarinCore/Text/LineBreakCharacters.h"

#include <QTextBoundaryFinder>

namespace tessarin {

namespace {
// Far wider than any line: a run shorter than this costs little whichever way it wraps.
constexpr qsizetype longestWrappedRun = 500;
} // namespace

QTextOption::WrapMode wrapModeFor(const QString& text)
{
    if (text.size() > longestWrappedRun) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
        qsizetype previous = 0;
        for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
            if (at - previous > longestWrappedRun)
                return QTextOption::WrapAnywhere;
            previous = at;
        }
    }
    return QTextOption::WrapAtWordBoundaryOrAnywhere;
}

QString withoutLineBreaks(QString text)
{
    for (QChar& c : text) {
        if (isLineBreak(c.unicode()))
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace tessarin
