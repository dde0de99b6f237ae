/*
 * Supplies the PrintTo overloads gtest uses for call effects, events and phases and for Qt
 * strings. gtest finds PrintTo by argument-dependent lookup, so each overload stands in the
 * namespace of the type it prints: the call types in tessarin, QString and QStringList in the
 * global one.
 */
#pragma once

// Readable gtest output for call events and effects, so a failing table shows which effect differs.

#include "Tessarin/Calls/CallEffect.h"
#include "Tessarin/Calls/CallEvent.h"

#include <ostream>

namespace tessarin {

QString describe(const CallEffect& effect);
QString describe(const CallEvent& event);

inline void PrintTo(const CallEffect& effect, std::ostream* out)
{
    *out << describe(effect).toStdString();
}

inline void PrintTo(const CallEvent& event, std::ostream* out)
{
    *out << describe(event).toStdString();
}

} // namespace tessarin

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace tessarin {
inline void PrintTo(const CallPhase& phase, std::ostream* out)
{
    // Indexed by the number behind phase.kind, so these names must keep the order of the enum's
    // values.
    static const char* kinds[] = {"ended", "outgoing", "incoming", "connecting", "active"};
    *out << kinds[static_cast<int>(phase.kind)];
    if (phase.isEnded())
        *out << '(' << callEndReasonName(phase.reason).toStdString() << ')';
}
} // namespace tessarin
