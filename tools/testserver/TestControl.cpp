/*
 * Keeps the faults a test has queued and hands them out as matching calls arrive. Failures and
 * lost answers are lists searched from the oldest entry, and a take call uses up one count of the
 * first entry whose method and path both match exactly.
 */
#include "tools/testserver/TestControl.h"

namespace tessarin::testserver {

void TestControl::failCalls(const QString& method, const QString& path, int status, const QString& code, int times)
{
    m_failures.append({method, path, status, code, times});
}

std::optional<TestControl::InjectedFailure> TestControl::takeFailure(const QString& method, const QString& path)
{
    for (qsizetype i = 0; i < m_failures.size(); ++i) {
        PendingFailure& failure = m_failures[i];
        if (failure.method != method || failure.path != path)
            continue;
        // Copied before the countdown, because removeAt() invalidates the reference. With times 2,
        // the first call leaves 1 and the second reaches 0 and removes the entry.
        InjectedFailure result{failure.status, failure.code};
        if (--failure.remaining <= 0)
            m_failures.removeAt(i);
        return result;
    }
    return std::nullopt;
}

void TestControl::loseAnswers(const QString& method, const QString& path, int times)
{
    m_lostAnswers.append({method, path, times});
}

bool TestControl::takeLostAnswer(const QString& method, const QString& path)
{
    for (qsizetype i = 0; i < m_lostAnswers.size(); ++i) {
        LostAnswers& lost = m_lostAnswers[i];
        if (lost.method != method || lost.path != path)
            continue;
        if (--lost.remaining <= 0)
            m_lostAnswers.removeAt(i);
        return true;
    }
    return false;
}

void TestControl::setDeliveryFault(const QString& deviceId, DeliveryFault fault, int delayMs)
{
    if (fault == DeliveryFault::None)
        m_deliveryFaults.remove(deviceId.toLower());
    else
        m_deliveryFaults.insert(deviceId.toLower(), {fault, delayMs});
}

// The id is looked up as given, so it matches only in lower case; an unknown device gives None.
TestControl::DeliveryFault TestControl::deliveryFault(const QString& deviceId) const
{
    return m_deliveryFaults.value(deviceId).fault;
}

int TestControl::deliveryDelay(const QString& deviceId) const
{
    return m_deliveryFaults.value(deviceId).delayMs;
}

} // namespace tessarin::testserver
