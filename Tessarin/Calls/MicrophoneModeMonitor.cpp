#include "Tessarin/Calls/MicrophoneModeMonitor.h"

#include <QSettings>

namespace tessarin {

MicrophoneModeMonitor::MicrophoneModeMonitor(QSettings& settings, std::shared_ptr<MicrophoneModeSystem> system,
                                             QObject* parent)
    : QObject(parent), m_settings(settings), m_system(std::move(system)), m_mode(readMode())
{
}

MicrophoneMode MicrophoneModeMonitor::readMode() const
{
    return m_system ? m_system->activeMode() : MicrophoneMode::standard;
}

void MicrophoneModeMonitor::refresh()
{
    const MicrophoneMode mode = readMode();
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

bool MicrophoneModeMonitor::hasPanel() const
{
    return m_system && m_system->hasPanel();
}

void MicrophoneModeMonitor::showPanel()
{
    if (hasPanel())
        m_system->showPanel();
}

void MicrophoneModeMonitor::promptIfNeeded()
{
    refresh();
    // With no panel to offer, the one invitation is kept for a system that has one.
    if (m_mode == MicrophoneMode::voiceIsolation || !hasPanel())
        return;
    const QString key = QString::fromLatin1(promptedKey);
    if (m_settings.value(key, false).toBool())
        return;
    // Stored first: the panel is offered once, whatever the user does in it.
    m_settings.setValue(key, true);
    m_system->showPanel();
}

QString MicrophoneModeMonitor::label(MicrophoneMode mode)
{
    switch (mode) {
    case MicrophoneMode::wideSpectrum: return tr("宽频谱");
    case MicrophoneMode::voiceIsolation: return tr("语音突显");
    case MicrophoneMode::standard: break;
    }
    return tr("标准");
}

} // namespace tessarin
