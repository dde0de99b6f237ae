#include "Tessarin/Design/LineBreaks.h"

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
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace tessarin
