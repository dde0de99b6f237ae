/*
 * Hides private values in log lines behind one process-wide flag, consulted for each value, so a
 * change affects only text produced afterwards.
 */
#include "Platform/Logging/LogPrivacy.h"

#include <atomic>

namespace tessarin {

namespace {
std::atomic<bool>& revealFlag()
{
    // The environment is read once, at first use; an unset or non-numeric variable gives 0 and
    // keeps values hidden.
    static std::atomic<bool> flag{qEnvironmentVariableIntValue("TESSARIN_LOG_PRIVATE") == 1};
    return flag;
}
} // namespace

bool LogPrivacy::revealsPrivate()
{
    return revealFlag().load(std::memory_order_relaxed);
}

void LogPrivacy::setRevealsPrivate(bool reveal)
{
    revealFlag().store(reveal, std::memory_order_relaxed);
}

QString privateValue(const QString& value)
{
    return LogPrivacy::revealsPrivate() ? value : QStringLiteral("<private>");
}

} // namespace tessarin
