#pragma once

#include <QString>

#include <exception>

namespace tessarin {

// The description shown after a draft failure's prefix: the importers' and the link card's own
// texts, the file system's message (never the private path), else the model's general text.
QString momentDraftErrorText(const std::exception_ptr& failure);

} // namespace tessarin
