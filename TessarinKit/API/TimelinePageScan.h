#pragma once

#include "TessarinKit/API/MomentRecords.h"

#include <QByteArrayView>
#include <QList>

#include <optional>

namespace tessarin {

// A timeline page read straight from its bytes, without building a JSON document, when it has
// the plain shape a server writes: the one key "posts", every post with its seven keys once
// each and no other, strings of printable ASCII without escapes, integers of at most 18 digits
// without fraction or exponent. None for anything else; the JSON reader then reads the page,
// and accepts or refuses it in its own words. Whatever this reads, the reader reads alike.
std::optional<QList<MomentPostDTO>> scanTimelinePage(QByteArrayView body);

} // namespace tessarin
