/*
 * Tests when MicrophoneModeMonitor offers the system's microphone panel and when it tells
 * observers of a new mode. A fake system supplies the mode and counts the panels shown, while a
 * settings file in a temporary folder holds the mark that the one invitation was made.
 */
#include "CallFakes.h"

#include "Tessarin/Calls/MicrophoneModeMonitor.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tessarin::test {
namespace {

class MicrophoneModeMonitorTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Members are built in the order declared: the folder must exist before the settings name a
    // file in it, and the monitor comes last because it takes both settings and system.
    QSettings settings{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    std::shared_ptr<FakeMicrophoneModes> system = std::make_shared<FakeMicrophoneModes>();
    MicrophoneModeMonitor monitor{settings, system};

    // Asks only whether the key is there, so an invitation that was kept back must leave no entry
    // at all, not even false.
    bool prompted() const { return settings.contains(QString::fromLatin1(MicrophoneModeMonitor::promptedKey)); }
};

TEST_F(MicrophoneModeMonitorTest, TheInvitationIsMadeOnceAndOnlyOutsideVoiceIsolation)
{
    // Voice isolation already on: nothing is offered and the one invitation is kept.
    system->mode = MicrophoneMode::voiceIsolation;
    monitor.promptIfNeeded();
    EXPECT_EQ(monitor.mode(), MicrophoneMode::voiceIsolation);
    EXPECT_EQ(system->panelsShown, 0);
    EXPECT_FALSE(prompted());

    system->mode = MicrophoneMode::wideSpectrum;
    monitor.promptIfNeeded();
    EXPECT_EQ(system->panelsShown, 1);
    EXPECT_TRUE(settings.value(QString::fromLatin1(MicrophoneModeMonitor::promptedKey)).toBool());

    // Once made, a later call only reads the mode again.
    system->mode = MicrophoneMode::standard;
    // The mode is again one that would earn an invitation, so only the stored mark keeps the count
    // at 1.
    monitor.promptIfNeeded();
    EXPECT_EQ(system->panelsShown, 1);
    EXPECT_EQ(monitor.mode(), MicrophoneMode::standard);
}

TEST_F(MicrophoneModeMonitorTest, WithoutAPanelNothingIsOfferedAndTheInvitationIsKept)
{
    system->panel = false;
    monitor.promptIfNeeded();
    // An explicit request is also without effect when the system has no panel.
    monitor.showPanel();
    EXPECT_EQ(system->panelsShown, 0);
    EXPECT_FALSE(prompted());

    // This desktop: no system at all reads as standard.
    MicrophoneModeMonitor bare(settings);
    bare.promptIfNeeded();
    EXPECT_EQ(bare.mode(), MicrophoneMode::standard);
    EXPECT_FALSE(bare.hasPanel());
    EXPECT_EQ(bare.label(), QString::fromUtf8("标准"));
    EXPECT_FALSE(prompted());
}

TEST_F(MicrophoneModeMonitorTest, ObserversHearOnlyOfARealChange)
{
    // The spy starts before the first refresh, which finds the mode the monitor already holds and
    // so must stay silent.
    QSignalSpy changes(&monitor, &MicrophoneModeMonitor::modeChanged);
    monitor.refresh();
    EXPECT_EQ(changes.count(), 0);
    system->mode = MicrophoneMode::voiceIsolation;
    monitor.refresh();
    // The second refresh reads the same mode as the first; a signal for each refresh would make
    // the count 2.
    monitor.refresh();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(monitor.mode(), MicrophoneMode::voiceIsolation);
}

TEST(MicrophoneModeLabelTest, EachModeHasItsText)
{
    EXPECT_EQ(MicrophoneModeMonitor::label(MicrophoneMode::standard), QString::fromUtf8("标准"));
    EXPECT_EQ(MicrophoneModeMonitor::label(MicrophoneMode::wideSpectrum), QString::fromUtf8("宽频谱"));
    EXPECT_EQ(MicrophoneModeMonitor::label(MicrophoneMode::voiceIsolation), QString::fromUtf8("语音突显"));
    // A mode this build does not know reads as standard.
    EXPECT_EQ(MicrophoneModeMonitor::label(static_cast<MicrophoneMode>(7)), QString::fromUtf8("标准"));
}

} // namespace
} // namespace tessarin::test
