#pragma once

#include <QCollator>

namespace tessarin {

// Name order as people read it in the interface language: case-insensitive, runs of digits
// by value ("用户2" before "用户10").
QCollator localizedStandardCollator();

} // namespace tessarin
