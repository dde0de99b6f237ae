#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <memory>

namespace tessarin {

// `text` laid out in lines `width` wide, one under the other from the origin: wrapped at word
// boundaries, breaking words too long for a line, and anywhere in a text holding a run no line
// can hold (see wrapModeFor). `formats` style parts of it. Drawn with QTextLayout::draw at the
// text's top-left corner, in the painter's pen where no format gives a colour.
std::unique_ptr<QTextLayout> wrappedLayout(const QString& text, const QFont& font, double width,
                                           const QList<QTextLayout::FormatRange>& formats = {});

// The height `text` takes laid out as above, rounded up.
int wrappedHeight(const QString& text, const QFont& font, double width);

} // namespace tessarin
