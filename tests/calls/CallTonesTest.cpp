/*
 * Loads and plays each bundled tone through the GStreamer output, with a fakesink in place of an
 * audio device.
 */
#include "Platform/CallMedia/GStreamerSoundOutput.h"
#include "Tessarin/Calls/CallDefaults.h"
#include "Tessarin/Calls/CallTonePlayer.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

TEST(CallTonesTest, BuiltToneFilesLoadAndPlay)
{
    GStreamerSoundOutput output(QStringLiteral("fakesink"));
    for (const char* name : {"CallRingback", "CallBusy", "CallEnded", "Submarine"}) {
        const QString path = callSoundFolder() + u'/' + QString::fromLatin1(name) + QStringLiteral(".wav");
        // Checked apart from the load, so a tone missing from the folder is told from one that
        // GStreamer cannot open.
        ASSERT_TRUE(QFileInfo(path).isFile()) << name;
        std::unique_ptr<CallSound> sound = output.load(path, -1);
        ASSERT_TRUE(sound) << name;
        EXPECT_TRUE(sound->play()) << name;
        sound->stop();
    }
    // A file that is not there must give a null sound.
    EXPECT_FALSE(output.load(callSoundFolder() + QStringLiteral("/Missing.wav"), 0));
}

} // namespace
} // namespace tessarin::test
