/*
 * Turns a call tone into a WAV path in the resource folder and plays it through the sound output,
 * holding at most one sound at a time. A missing file, a failed load or a failed start is logged
 * and not returned to the caller.
 */
#include "Tessarin/Calls/CallTonePlayer.h"

#include "Platform/Logging/LogCategories.h"

#include <QDir>
#include <QFileInfo>

namespace tessarin {

CallTonePlayer::CallTonePlayer(QString resourceFolder, std::shared_ptr<CallSoundOutput> output)
    : m_resourceFolder(std::move(resourceFolder)), m_output(std::move(output))
{
}

QString CallTonePlayer::resourceName(CallTone tone)
{
    switch (tone) {
    case CallTone::ringback: return QStringLiteral("CallRingback");
    case CallTone::busy: return QStringLiteral("CallBusy");
    case CallTone::ended: return QStringLiteral("CallEnded");
    }
    return {};
}

void CallTonePlayer::play(CallTone tone)
{
    // Stopped before the checks, so a tone that cannot be loaded leaves silence and not the
    // previous tone still looping.
    stop();
    const QString path = QDir(m_resourceFolder).filePath(resourceName(tone) + QStringLiteral(".wav"));
    if (m_resourceFolder.isEmpty() || !QFileInfo(path).isFile()) {
        qCCritical(log::call, "通话提示音资源缺失");
        return;
    }
    // The count -1 loops the ringback until stop(); 0 plays the others once.
    std::unique_ptr<CallSound> player = m_output ? m_output->load(path, tone == CallTone::ringback ? -1 : 0) : nullptr;
    if (!player) {
        qCCritical(log::call, "通话提示音加载失败");
        return;
    }
    m_player = std::move(player);
    if (!m_player->play())
        qCCritical(log::call, "通话提示音播放失败");
}

void CallTonePlayer::stop()
{
    if (m_player)
        m_player->stop();
    m_player.reset();
}

} // namespace tessarin
