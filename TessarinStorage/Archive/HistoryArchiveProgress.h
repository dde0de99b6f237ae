#pragma once

#include <QtGlobal>

#include <functional>
#include <stop_token>

namespace tessarin::HistoryArchive {

// Called once per line with the running number of lines handled, from inside the database work.
using Progress = std::function<void(qint64)>;

} // namespace tessarin::HistoryArchive
