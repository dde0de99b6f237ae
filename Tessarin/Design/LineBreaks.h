#pragma once

#include <QString>
#include <QTextOption>

namespace tessarin {

// Qt wraps a run with nowhere to break a line (one "word" of thousands of letters) at word
// boundaries in time that grows with the square of its length: 16 ms for 10,000 letters, where
// as many letters in words take 3. A text holding a run that no line can hold wraps anywhere.
QTextOption::WrapMode wrapModeFor(const QString& text);

// `text` with a space for each character that breaks a line (line feed, carriage return, vertical
// tab, form feed, next line, line and paragraph separators): what a row shows on one line. Qt's
// single-line drawing turns only the line feed into a space.
QString withoutLineBreaks(QString text);

} // namespace tessarin
