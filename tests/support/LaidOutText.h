#pragma once

#include "Tessarin/Design/LineBreaks.h"

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <functional>
#include <memory>

namespace tessarin::test {

// `text` laid out whole at `width`, as a text layout lays out lines one under the other;
// `prepare` gives the layout what else it needs before its lines are made.
inline std::unique_ptr<QTextLayout> laidOutAtOnce(const QString& text, const QFont& font, double width,
                                                  const std::function<void(QTextLayout&)>& prepare = {})
{
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(wrapModeFor(text));
    layout->setTextOption(option);
    if (prepare)
        prepare(*layout);
    layout->beginLayout();
    double y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

} // namespace tessarin::test
