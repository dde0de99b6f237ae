#include "Tessarin/Platform/Speech/UtteranceReports.h"

namespace tessarin {

void UtteranceReports::said(bool engineSpeaking)
{
    stopped(engineSpeaking);
    m_current = true;
    m_begun = false;
}

void UtteranceReports::stopped(bool engineSpeaking)
{
    if (!m_current)
        return;
    if (m_begun) {
        ++m_staleEnds;
    } else if (engineSpeaking && m_staleStarts == 0 && m_staleEnds == 0) {
        // It started and its report has not come yet: both of its reports are still to come.
        ++m_staleStarts;
        ++m_staleEnds;
    }
    m_current = false;
    m_begun = false;
}

bool UtteranceReports::reported(bool speaking)
{
    int& stale = speaking ? m_staleStarts : m_staleEnds;
    if (stale > 0) {
        --stale;
        return false;
    }
    if (!m_current)
        return false;
    if (speaking) {
        m_begun = true;
        return false;
    }
    if (!m_begun)
        return false;
    m_current = false;
    return true;
}

} // namespace tessarin
