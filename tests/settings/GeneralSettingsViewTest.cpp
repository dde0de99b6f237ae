/*
 * Checks the general settings page in both directions: operating a control must write its
 * preference, and changing a preference from outside must move the control. Each test opens the
 * page over shared preferences, with fake language packs and a fake speech permission, operates
 * its widgets and compares the stored values. The preferences outlive the page, so a test can
 * close it and open another over the same values. Answers from the fakes that arrive later need
 * the event loop, which waitUntil runs.
 */
#include "Tessarin/Settings/GeneralSettingsView.h"
#include "Tessarin/Settings/LanguagePicker.h"
#include "Tessarin/Settings/TranslationLanguagePackagesView.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/settings/FakeLanguagePacks.h"
#include "tests/settings/SettingsTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>

namespace tessarin::test {
namespace {

class GeneralSettingsViewTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The page goes first, while the preferences it points to still exist. Objects it left to
        // deleteLater are then destroyed by hand, as no event loop runs between tests to do it.
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // May be called again while a page is open: the new page is built first, and the old one is
    // destroyed by the assignment. Set up preferences and fakes before calling it.
    GeneralSettingsView* open()
    {
        GeneralSettingsView::Services services;
        services.packs = packs;
        services.requestSpeechAuthorization = [this]() -> QCoro::Task<bool> {
            ++speechRequests;
            // Even a zero delay suspends the coroutine until the event loop runs. That gives a
            // test the time between the click and the answer, in which it can look at the pending
            // state or destroy the page.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            co_return speechGranted;
        };
        page = std::make_unique<GeneralSettingsView>(&s.preferences, std::move(services));
        page->show();
        return page.get();
    }
    const AppPreferenceValues& values() const { return s.preferences.values(); }

    SettingsSurroundings s;
    std::shared_ptr<FakeLanguagePacks> packs = std::make_shared<FakeLanguagePacks>();
    int speechRequests = 0;
    bool speechGranted = true;
    std::unique_ptr<GeneralSettingsView> page;
};

TEST_F(GeneralSettingsViewTest, SwitchesWriteTheirFieldsAndTheKeepWindowSwitchIsInverted)
{
    open();
    expectTogglesWriteTheirFields(
        s.preferences,
        {{"automatic translation", page->automaticTranslationToggle(), &AppPreferenceValues::translateReceivedMessages},
         {"read-only files", page->readOnlyFilesToggle(), &AppPreferenceValues::openFilesReadOnly},
         {"default browser", page->defaultBrowserToggle(), &AppPreferenceValues::useDefaultBrowser}});

    // The switch says "keep" where the field says "hide", so on stands for false. The click turns
    // it off and stores true, and writing false from outside turns it on again.
    EXPECT_TRUE(page->keepWindowToggle()->isOn());
    QTest::mouseClick(page->keepWindowToggle()->toggle(), Qt::LeftButton);
    EXPECT_TRUE(values().hideScreenshotWindow);
    s.preferences.update([](AppPreferenceValues& v) { v.hideScreenshotWindow = false; });
    EXPECT_TRUE(page->keepWindowToggle()->isOn());
}

TEST_F(GeneralSettingsViewTest, PickersWriteTheirChoiceAndNameLanguagesInTheInterfaceLanguage)
{
    // Set before the page opens, so the first language names are built in Chinese; the switch to
    // English further down happens with the page open.
    s.preferences.update([](AppPreferenceValues& v) { v.interfaceLanguage = AppInterfaceLanguage::simplifiedChinese; });
    open();
    // Entries are found by their data and not by position. A missing entry gives index -1, which
    // would clear the choice and fail the check that follows.
    page->appearancePicker()->setCurrentIndex(page->appearancePicker()->findData(int(AppAppearance::dark)));
    EXPECT_EQ(values().appearance, AppAppearance::dark);
    page->translationPicker()->setCurrentIndex(page->translationPicker()->findData(QStringLiteral("ja")));
    EXPECT_EQ(values().translationLanguage, QStringLiteral("ja"));
    page->speechLanguagePicker()->setCurrentIndex(page->speechLanguagePicker()->findData(QStringLiteral("zh-TW")));
    EXPECT_EQ(values().voiceRecognitionLanguage, QStringLiteral("zh-TW"));
    EXPECT_EQ(page->speechLanguagePicker()->languages(), GeneralSettingsView::speechLanguages());
    EXPECT_EQ(page->translationPicker()->itemText(page->translationPicker()->findData(QStringLiteral("en"))),
              QStringLiteral("英语"));

    page->interfaceLanguagePicker()->setCurrentIndex(
        page->interfaceLanguagePicker()->findData(int(AppInterfaceLanguage::english)));
    EXPECT_EQ(values().interfaceLanguage, AppInterfaceLanguage::english);
    EXPECT_EQ(page->translationPicker()->itemText(page->translationPicker()->findData(QStringLiteral("en"))),
              QStringLiteral("English"));
    // Renaming the entries must not lose the choice or write another one: Japanese stays selected
    // under its new name.
    EXPECT_EQ(page->translationPicker()->currentLanguage(), QStringLiteral("ja"));

    // A stored target outside the entries matches none of them.
    s.preferences.update([](AppPreferenceValues& v) { v.translationLanguage = QStringLiteral("pt"); });
    EXPECT_EQ(page->translationPicker()->currentIndex(), -1);
}

TEST_F(GeneralSettingsViewTest, TheTargetListIsTheServicesSortedUnionWithTheStoredTarget)
{
    // The built-in list, in its own order, stands until the service answers, and it also stays
    // when the answer is empty.
    const QStringList initial{QStringLiteral("zh-Hans"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("ko"),
                              QStringLiteral("fr"),      QStringLiteral("de"), QStringLiteral("es")};
    open();
    EXPECT_EQ(page->translationPicker()->languages(), initial);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->translationPicker()->languages(), initial); // the service reported nothing

    page.reset();
    // Unsorted and with "en" twice. Together with the stored "pt", which the service does not
    // offer, this has to become de, en, ko, pt: each once, in order, and with the stored target
    // still selectable.
    packs->languages = {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("en")};
    s.preferences.update([](AppPreferenceValues& v) { v.translationLanguage = QStringLiteral("pt"); });
    open();
    const QStringList sorted{QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("ko"), QStringLiteral("pt")};
    ASSERT_TRUE(waitUntil([&] { return page->translationPicker()->languages() == sorted; }));
    EXPECT_EQ(page->translationPicker()->currentLanguage(), QStringLiteral("pt"));
}

TEST_F(GeneralSettingsViewTest, TheSliderStoresWholeStepsAndThePreviewFollows)
{
    // Steps outside 0 to 7 are held at the ends: 9 gives the 21.7 of step 7, and -2 gives the 12.6
    // of step 0.
    const std::pair<int, double> sizes[] = {{1, 14.0}, {0, 12.6}, {7, 21.7}, {9, 21.7}, {-2, 12.6}};
    for (const auto& [step, points] : sizes)
        EXPECT_NEAR(GeneralSettingsView::previewPointSize(step), points, 1e-9) << step;
    open();
    EXPECT_EQ(page->fontSlider()->value(), 1);
    page->fontSlider()->setValue(5);
    EXPECT_EQ(values().fontStep, 5);
    // The preview font is set in whole pixels, so the computed size is rounded before comparing.
    EXPECT_EQ(page->fontPreview()->font().pixelSize(), qRound(GeneralSettingsView::previewPointSize(5)));
    page->fontSlider()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(values().fontStep, 7);
    s.preferences.update([](AppPreferenceValues& v) { v.fontStep = 0; });
    EXPECT_EQ(page->fontSlider()->value(), 0);
}

TEST_F(GeneralSettingsViewTest, TranscriptionIsSwitchedOnOnlyWithThePermission)
{
    open();
    QTest::mouseClick(page->transcriptionToggle()->toggle(), Qt::LeftButton);
    // Checked straight after the click, before the event loop has run: while the answer is pending
    // the switch is locked and still shows off, so a second click cannot start another request.
    EXPECT_TRUE(page->isRequestingSpeech());
    EXPECT_FALSE(page->transcriptionToggle()->toggle()->isEnabled());
    EXPECT_FALSE(page->transcriptionToggle()->isOn());
    EXPECT_TRUE(page->speechLanguagePicker()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !page->isRequestingSpeech(); }));
    EXPECT_TRUE(values().transcribeVoiceMessages);
    EXPECT_TRUE(page->transcriptionToggle()->isOn());
    EXPECT_FALSE(page->speechAlert());

    // Off never asks.
    QTest::mouseClick(page->transcriptionToggle()->toggle(), Qt::LeftButton);
    EXPECT_FALSE(values().transcribeVoiceMessages);
    // Still the one request from the first click, so switching off went straight to the
    // preference.
    EXPECT_EQ(speechRequests, 1);

    // A refusal leaves the field and the switch off and raises the alert, which a granted request
    // does not do.
    speechGranted = false;
    QTest::mouseClick(page->transcriptionToggle()->toggle(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !page->isRequestingSpeech(); }));
    EXPECT_FALSE(values().transcribeVoiceMessages);
    EXPECT_FALSE(page->transcriptionToggle()->isOn());
    ASSERT_TRUE(page->speechAlert());
    EXPECT_EQ(page->speechAlert()->text(), QStringLiteral("语音识别权限"));
    EXPECT_EQ(page->speechAlert()->informativeText(),
              QStringLiteral("请在系统设置的「隐私与安全性 → 语音识别」中允许 Tessarin。"));
}

TEST_F(GeneralSettingsViewTest, APermissionAnsweredAfterThePageWentIsStillStored)
{
    open();
    QTest::mouseClick(page->transcriptionToggle()->toggle(), Qt::LeftButton);
    // Destroys the page while the permission coroutine is suspended. The answer must still reach
    // the preferences without touching the page that is gone.
    page.reset();
    ASSERT_TRUE(waitUntil([&] { return values().transcribeVoiceMessages; }));
}

TEST_F(GeneralSettingsViewTest, TheLanguagePacksSheetOpensInTheInterfaceLanguage)
{
    const std::pair<AppInterfaceLanguage, const char*> cases[] = {{AppInterfaceLanguage::english, "en_US"},
                                                                   {AppInterfaceLanguage::simplifiedChinese, "zh_CN"}};
    for (const auto& [language, locale] : cases) {
        // The language is copied by an init capture because C++17 does not let a lambda capture a
        // structured binding by its name.
        s.preferences.update([language = language](AppPreferenceValues& v) { v.interfaceLanguage = language; });
        open();
        page->languagePacksButton()->click();
        ASSERT_TRUE(page->languagePackages());
        EXPECT_EQ(page->languagePackages()->locale().name(), QString::fromLatin1(locale));
        EXPECT_EQ(page->languagePackages()->source(), QStringLiteral("zh-Hans"));
        EXPECT_EQ(page->languagePackages()->target(), QStringLiteral("en"));
        page->languagePackages()->close();
        // The closed sheet is deleted through a posted event, which has to be delivered here
        // before the page can report that it has no sheet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(page->languagePackages());
    }
}

} // namespace
} // namespace tessarin::test
