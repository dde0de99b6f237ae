#pragma once

#include <Qt>

class QFrame;

namespace tessarin {

// A thin line in the separator colour of the design tokens, across or down a layout.
QFrame* separatorLine(Qt::Orientation orientation = Qt::Horizontal);

} // namespace tessarin
