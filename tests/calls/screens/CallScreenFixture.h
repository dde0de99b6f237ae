#pragma once

#include "tests/calls/CoordinatorFixture.h"

#include "Tessarin/CallWindow/CallButton.h"
#include "Tessarin/CallWindow/CallScreenContent.h"
#include "Tessarin/Calls/MicrophoneModeMonitor.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace tessarin::test {

// The shared microphone-mode monitor over a fake panel, and a real coordinator on fakes that a
// table of cases renews for each case.
class CallScreenFixture : public ::testing::Test {
protected:
    QTemporaryDir settingsFolder;
    QSettings settings{settingsFolder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
    std::shared_ptr<FakeMicrophoneModes> modes = std::make_shared<FakeMicrophoneModes>();
    MicrophoneModeMonitor microphoneMode{settings, modes};
    std::unique_ptr<CallHarness> calls = std::make_unique<CallHarness>();

    CallCoordinator& coordinator() { return *calls->coordinator; }

    // Presses a shown control in its circle.
    static void press(CallScreenContent* content, const QString& name)
    {
        ASSERT_TRUE(content);
        CallButton* button = content->control(name);
        ASSERT_TRUE(button && button->isVisible()) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, CallButton::diameter / 2));
        settle();
    }

    static void remoteHangup(CallHarness& harness, const QString& reason)
    {
        CallSignal hangup = harness.signal(CallSignal::Kind::hangup, harness.callA);
        hangup.reason = reason;
        harness.await(harness.coordinator->handle(hangup));
    }
};

} // namespace tessarin::test
