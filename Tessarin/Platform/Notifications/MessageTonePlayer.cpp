/*
 * Finds the file of a message tone and plays it through a sound output, holding the current sound
 * in m_sound so that it lives on after play returns. The folder is settled once, in the
 * constructor, and a null output is replaced by the GStreamer one.
 */
#include "Tessarin/Platform/Notifications/MessageTonePlayer.h"

#include "Platform/CallMedia/GStreamerSoundOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tessarin {

MessageTonePlayer::MessageTonePlayer(std::shared_ptr<CallSoundOutput> output, QString folder)
    : m_output(output ? std::move(output) : std::make_shared<GStreamerSoundOutput>()),
      m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder))
{
}

MessageTonePlayer::~MessageTonePlayer() { stop(); }

QString MessageTonePlayer::defaultFolder()
{
    const QString configured = qEnvironmentVariable("TESSARIN_MESSAGE_TONES");
    if (!configured.isEmpty())
        return configured;
    // applicationDirPath needs an application object; without one the empty folder leads straight
    // to the build's tones.
    return folderBeside(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString());
}

QString MessageTonePlayer::folderBeside(const QString& programFolder)
{
    // An installed binary's tones lie in its prefix's share folder; a built one's where the build made them.
    if (!programFolder.isEmpty()) {
        // For example, /usr/bin becomes /usr/share/tessarin/messages.
        const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../share/tessarin/messages"));
        if (QFileInfo(installed).isDir())
            return installed;
    }
    return QStringLiteral(TESSARIN_MESSAGE_TONES_DIR);
}

QString MessageTonePlayer::path(MessageNotificationSound tone) const
{
    return QDir(m_folder).filePath(messageToneFileName(tone));
}

void MessageTonePlayer::play(MessageNotificationSound tone)
{
    // The earlier tone is silenced before the file is checked, so a missing or unloadable new one
    // still ends it. The stopped sound then stays held.
    if (m_sound)
        m_sound->stop();
    const QString file = path(tone);
    if (!QFileInfo(file).isFile())
        return;
    std::unique_ptr<CallSound> sound = m_output->load(file, 0);
    if (!sound)
        return;
    m_sound = std::move(sound);
    m_sound->play();
}

void MessageTonePlayer::stop()
{
    if (m_sound)
        m_sound->stop();
    m_sound.reset();
}

} // namespace tessarin
