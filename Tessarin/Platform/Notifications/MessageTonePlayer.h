#pragma once

#include "Tessarin/Preferences/AppPreferenceValues.h"

#include "Platform/CallMedia/CallSoundOutput.h"

#include <QString>

#include <memory>

namespace tessarin {

// Plays one message tone at a time: a new tone stops the one before it, so two never overlap.
class MessageTonePlayer {
public:
    // `folder` holds the MessageTone files; empty: the application's own tones.
    explicit MessageTonePlayer(std::shared_ptr<CallSoundOutput> output = {}, QString folder = {});
    ~MessageTonePlayer();

    // The application's tone folder: TESSARIN_MESSAGE_TONES when set, else folderBeside the
    // running program's folder.
    static QString defaultFolder();
    // share/tessarin/messages of the prefix a program in `programFolder` is installed in, when
    // that exists; otherwise the tones the build made.
    static QString folderBeside(const QString& programFolder);
    QString path(MessageNotificationSound tone) const;
    // Stops the tone that plays and starts `tone` from its beginning; a missing file stays silent.
    void play(MessageNotificationSound tone);
    void stop();
    bool isHolding() const { return bool(m_sound); }

private:
    std::shared_ptr<CallSoundOutput> m_output;
    QString m_folder;
    std::unique_ptr<CallSound> m_sound;
};

} // namespace tessarin
