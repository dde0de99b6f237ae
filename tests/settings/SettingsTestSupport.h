#pragma once

#include "Platform/CallMedia/CallSoundOutput.h"
#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/App/TessarinApp.h"
#include "Tessarin/Design/SettingsToggle.h"
#include "Tessarin/Design/SidebarSwitch.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <initializer_list>
#include <memory>

namespace tessarin::test {

// Sounds that write what happens to them into one shared log: "load MessageTone2.wav",
// "play MessageTone2.wav", "stop MessageTone2.wav".
class LoggingSoundOutput final : public CallSoundOutput {
public:
    std::unique_ptr<CallSound> load(const QString& path, int) override
    {
        const QString name = QFileInfo(path).fileName();
        log->append(QStringLiteral("load ") + name);
        return std::make_unique<Sound>(name, log);
    }
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();

private:
    class Sound final : public CallSound {
    public:
        Sound(QString name, std::shared_ptr<QStringList> log) : m_name(std::move(name)), m_log(std::move(log)) {}
        bool play() override
        {
            m_log->append(QStringLiteral("play ") + m_name);
            return true;
        }
        void stop() override { m_log->append(QStringLiteral("stop ") + m_name); }

    private:
        QString m_name;
        std::shared_ptr<QStringList> m_log;
    };
};

// Preferences in a private settings file, and a folder holding the four message tones.
struct SettingsSurroundings {
    TempFolder folder;
    QSettings settings{folder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat};
    AppPreferences preferences{&settings, std::nullopt};
    std::shared_ptr<LoggingSoundOutput> sounds = std::make_shared<LoggingSoundOutput>();

    SettingsSurroundings()
    {
        for (int tone = 1; tone <= 4; ++tone) {
            QFile file(toneFolder() + QStringLiteral("/MessageTone%1.wav").arg(tone));
            file.open(QIODevice::WriteOnly);
        }
    }
    QString toneFolder() const { return folder.path(); }
};

// A switch of a settings page and the preference field it stands for.
struct ToggleCase {
    const char* name;
    SettingsToggle* toggle;
    bool AppPreferenceValues::*field;
};

// Each switch shows its field, a click flips only that field, and the switch follows the
// record when it is written elsewhere.
inline void expectTogglesWriteTheirFields(AppPreferences& preferences, std::initializer_list<ToggleCase> cases)
{
    for (const ToggleCase& c : cases) {
        const AppPreferenceValues before = preferences.values();
        EXPECT_EQ(c.toggle->isOn(), before.*c.field) << c.name;
        QTest::mouseClick(c.toggle->toggle(), Qt::LeftButton);
        AppPreferenceValues expected = before;
        expected.*c.field = !(before.*c.field);
        EXPECT_EQ(preferences.values(), expected) << c.name;
        EXPECT_EQ(c.toggle->isOn(), expected.*c.field) << c.name;
        preferences.update([field = c.field](AppPreferenceValues& v) { v.*field = !(v.*field); });
        EXPECT_EQ(c.toggle->isOn(), before.*c.field) << c.name;
        preferences.update([field = c.field](AppPreferenceValues& v) { v.*field = !(v.*field); });
    }
}

// What a whole application needs here: private settings (Chinese interface) and data, an
// in-memory keychain, and a server address on this machine where nothing answers.
struct ApplicationSurroundings {
    EnvironmentOverride environment;
    TempFolder folder;
    QSettings settings{folder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat};

    ApplicationSurroundings()
    {
        environment.set("TESSARIN_SERVER", QStringLiteral("http://127.0.0.1:9"));
        environment.unset("TESSARIN_INSTANCE");
        // The application installs the interface language for the whole process: Chinese here.
        AppPreferences chinese(&settings, std::nullopt);
        chinese.update([](AppPreferenceValues& v) { v.interfaceLanguage = AppInterfaceLanguage::simplifiedChinese; });
    }
    TessarinApp::Options options()
    {
        TessarinApp::Options options;
        options.settings = &settings;
        options.modelEnvironment.dataRoot = folder.filePath(QStringLiteral("data"));
        options.modelEnvironment.keychain = std::make_shared<MemoryKeychainBackend>();
        options.refreshPolicyPeriodically = false;
        return options;
    }
};

} // namespace tessarin::test
