/*
 * Builds a settings page whose controls and stored preferences follow each other: a changed
 * control updates one field of the preferences, and valuesChanged brings the whole set back
 * through showValues. The constructor fills in missing services, builds both sections, fills the
 * language pickers and only then shows the stored values. Two jobs run as coroutines, loading the
 * translation languages and asking for speech recognition, and both hold a guarded pointer to the
 * page because it may be gone when they finish. Without a preferences object the page shows
 * default values and its changes are dropped.
 */
#include "Tessarin/Settings/GeneralSettingsView.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/SettingsConfirmation.h"
#include "Tessarin/Design/SettingsRow.h"
#include "Tessarin/Design/SettingsToggle.h"
#include "Tessarin/Design/SidebarSwitch.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Platform/Speech/SpeechAuthorization.h"
#include "Tessarin/Preferences/AppPreferences.h"
#include "Tessarin/Settings/LanguagePicker.h"
#include "Tessarin/Settings/SettingsPicker.h"
#include "Tessarin/Settings/SettingsSection.h"
#include "Tessarin/Settings/TranslationLanguagePackagesView.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace tessarin {

namespace {
// The list offered until loadTranslationLanguages delivers a supported one. It stays in use when
// that answer is empty, so the picker has entries from the start.
QStringList initialTranslationLanguages()
{
    return {QStringLiteral("zh-Hans"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("ko"),
            QStringLiteral("fr"),      QStringLiteral("de"), QStringLiteral("es")};
}

// Without preferences the names follow the system language. Both the refill in showLanguageNames
// and the staleness test in showValues go through here, so the two compare like with like.
QLocale namesLocale(const AppPreferences* preferences)
{
    return InterfaceLanguage::locale(preferences ? preferences->values().interfaceLanguage
                                                 : AppInterfaceLanguage::system);
}

QCoro::Task<void> loadLanguages(std::shared_ptr<TranslationLanguagePacks> packs, std::function<void(QStringList)> deliver)
{
    // Both parameters are taken by value and so live in the coroutine frame: the packs object
    // outlasts the wait even if the page that started it is destroyed.
    const QStringList supported = co_await packs->supportedLanguages();
    deliver(supported);
}

// Runs to its end even when the page has gone: the answer is a preference, not page state.
QCoro::Task<void> askForSpeech(std::function<QCoro::Task<bool>()> request, QPointer<AppPreferences> preferences,
                               std::function<void(bool)> answered)
{
    const bool granted = co_await request();
    // Tested after the wait, not before, since the preferences can be destroyed while the system's
    // question is open. The answer is stored before answered runs, so the callback finds the
    // preference already settled.
    if (preferences)
        preferences->update([granted](AppPreferenceValues& v) { v.transcribeVoiceMessages = granted; });
    answered(granted);
}
} // namespace

GeneralSettingsView::GeneralSettingsView(AppPreferences* preferences, Services services, QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_services(std::move(services)),
      m_translationLanguages(initialTranslationLanguages())
{
    // An empty service gets the system's one here, so the later code uses both without testing
    // them.
    if (!m_services.packs)
        m_services.packs = TranslationLanguagePacks::system();
    if (!m_services.requestSpeechAuthorization)
        m_services.requestSpeechAuthorization = [] { return requestSpeechAuthorization(); };
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(44);
    column->addWidget(makeDisplaySection());
    column->addWidget(makeFeaturesSection());
    // Names come first: this fills both language pickers and records the names' language, so
    // showValues finds entries to select and has no reason to fill them again.
    showLanguageNames();
    showValues();
    if (m_preferences)
        connect(m_preferences, &AppPreferences::valuesChanged, this, &GeneralSettingsView::showValues);
}

GeneralSettingsView::~GeneralSettingsView() = default;

QMessageBox* GeneralSettingsView::speechAlert() const { return m_speechAlert; }

TranslationLanguagePackagesView* GeneralSettingsView::languagePackages() const { return m_packages; }

double GeneralSettingsView::previewPointSize(int fontStep) { return 14.0 * chatTextScale(fontStep); }

QStringList GeneralSettingsView::speechLanguages()
{
    return {QStringLiteral("zh-CN"), QStringLiteral("zh-HK"), QStringLiteral("zh-TW"), QStringLiteral("en-US"),
            QStringLiteral("ja-JP"), QStringLiteral("ko-KR"), QStringLiteral("fr-FR"), QStringLiteral("de-DE")};
}

QWidget* GeneralSettingsView::makeDisplaySection()
{
    // Generic because each control passes its own lambda type. The connections keep copies of it,
    // and m_preferences is tested at the moment of the change, so a control used after the
    // preferences are gone does nothing.
    const auto write = [this](auto change) {
        if (m_preferences)
            m_preferences->update(change);
    };
    auto* section = new SettingsSection(tr("界面与显示"));
    m_appearance = settingsPicker(tr("外观"), 130);
    m_appearance->addItem(tr("跟随系统"), int(AppAppearance::system));
    m_appearance->addItem(tr("浅色"), int(AppAppearance::light));
    m_appearance->addItem(tr("深色"), int(AppAppearance::dark));
    // Connected after the entries are added: a combo box selects its first entry when it is
    // inserted into an empty list, and that index change would otherwise be stored as the user's
    // choice.
    connect(m_appearance, &QComboBox::currentIndexChanged, this, [this, write] {
        const auto appearance = AppAppearance(m_appearance->currentData().toInt());
        write([appearance](AppPreferenceValues& v) { v.appearance = appearance; });
    });
    section->addRow(new SettingsRow(tr("外观"), std::nullopt, m_appearance));

    m_language = settingsPicker(tr("语言"), 150);
    m_language->addItem(tr("跟随系统"), int(AppInterfaceLanguage::system));
    m_language->addItem(tr("简体中文"), int(AppInterfaceLanguage::simplifiedChinese));
    m_language->addItem(QStringLiteral("English"), int(AppInterfaceLanguage::english));
    // Storing the language also leads back to showValues through valuesChanged, where the names in
    // the language pickers are redone if their locale has changed.
    connect(m_language, &QComboBox::currentIndexChanged, this, [this, write] {
        const auto language = AppInterfaceLanguage(m_language->currentData().toInt());
        write([language](AppPreferenceValues& v) { v.interfaceLanguage = language; });
    });
    section->addRow(new SettingsRow(tr("语言"), tr("系统菜单在重新打开应用后更新。"), m_language));

    section->addRow(new SettingsRow(tr("字体大小"), tr("调整聊天文字和消息输入框的字号。"), makeFontControl()));
    // 14 points is only the starting size. showValues sets the size for the stored step before the
    // constructor returns, and again after each reported change.
    m_preview = plainLabel(tr("字体预览：你好，Tessarin。"), Typography::systemFont(14), DesignTokens::primaryLabel());
    m_preview->setContentsMargins(0, 18, 0, 18);
    section->addRow(m_preview);

    m_translation = new LanguagePicker(tr("翻译目标语言"), 150);
    connect(m_translation, &LanguagePicker::languageChosen, this, [write](const QString& language) {
        write([language](AppPreferenceValues& v) { v.translationLanguage = language; });
    });
    section->addRow(new SettingsRow(tr("将文字翻译为"), tr("翻译在本机进行，首次使用可能需要下载系统语言包。"), m_translation));
    m_autoTranslate = new SettingsToggle(tr("自动翻译聊天中收到的消息"), tr("显示译文并保留原文，不会自动发送译文。"),
                                         [write](bool on) {
                                             write([on](AppPreferenceValues& v) { v.translateReceivedMessages = on; });
                                         });
    section->addRow(m_autoTranslate);
    m_packsButton = new QPushButton(tr("管理语言包"));
    // Inside a dialog a push button is an auto-default by default and could be triggered by
    // Return; this one opens only when it is used directly.
    m_packsButton->setAutoDefault(false);
    connect(m_packsButton, &QPushButton::clicked, this, &GeneralSettingsView::openLanguagePackages);
    section->addRow(new SettingsRow(tr("系统翻译语言包"), std::nullopt, m_packsButton));
    return section;
}

QWidget* GeneralSettingsView::makeFontControl()
{
    auto* control = new QWidget;
    control->setFixedWidth(210);
    auto* column = new QVBoxLayout(control);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_fontSlider = new QSlider(Qt::Horizontal);
    // Eight steps, 0 to 7. showValues clamps to the same bounds, so the two places must change
    // together.
    m_fontSlider->setRange(0, 7);
    m_fontSlider->setSingleStep(1);
    m_fontSlider->setPageStep(1);
    m_fontSlider->setAccessibleName(tr("聊天字体大小"));
    // Connected after setRange, so setting up the slider cannot write a step. While the slider is
    // dragged, valueChanged comes for each step passed, which lets the preview follow the handle.
    connect(m_fontSlider, &QSlider::valueChanged, this, [this](int step) {
        if (m_preferences)
            m_preferences->update([step](AppPreferenceValues& v) { v.fontStep = step; });
    });
    column->addWidget(m_fontSlider);
    auto* marks = new QHBoxLayout;
    marks->setContentsMargins(0, 0, 0, 0);
    const ColorToken& secondary = DesignTokens::secondaryLabel();
    marks->addWidget(plainLabel(tr("小"), Typography::systemFont(11), secondary));
    marks->addSpacing(2);
    // "标准" sits near step 1, the default.
    marks->addWidget(plainLabel(tr("标准"), Typography::systemFont(11), secondary));
    // The stretch takes up the spare width, holding the first two marks at the left end of the
    // slider and the last one at the right.
    marks->addStretch(1);
    marks->addWidget(plainLabel(tr("大"), Typography::systemFont(11), secondary));
    column->addLayout(marks);
    return control;
}

QWidget* GeneralSettingsView::makeFeaturesSection()
{
    const auto write = [this](auto change) {
        if (m_preferences)
            m_preferences->update(change);
    };
    auto* section = new SettingsSection(tr("功能"));
    // The one toggle here that does not write its field directly: switching on has to go through
    // the permission request in setTranscription.
    m_transcription = new SettingsToggle(tr("聊天中的语音消息自动转成文字"), tr("仅使用支持的本机语音识别语言。"),
                                         [this](bool on) { setTranscription(on); });
    section->addRow(m_transcription);
    m_speechLanguage = new LanguagePicker(tr("语音识别语言"), 150);
    connect(m_speechLanguage, &LanguagePicker::languageChosen, this, [write](const QString& language) {
        write([language](AppPreferenceValues& v) { v.voiceRecognitionLanguage = language; });
    });
    section->addRow(new SettingsRow(tr("语音识别语言"), std::nullopt, m_speechLanguage));
    m_readOnly = new SettingsToggle(tr("以只读方式打开聊天中的文件"),
                                    tr("外部应用打开独立的只读副本，保护聊天和收藏中的原文件。"), [write](bool on) {
                                        write([on](AppPreferenceValues& v) { v.openFilesReadOnly = on; });
                                    });
    section->addRow(m_readOnly);
    m_browser = new SettingsToggle(tr("使用系统默认浏览器打开第三方网页"), std::nullopt, [write](bool on) {
        write([on](AppPreferenceValues& v) { v.useDefaultBrowser = on; });
    });
    section->addRow(m_browser);
    // On means the window stays: the field says whether it hides.
    m_keepWindow = new SettingsToggle(tr("点击截图按钮时保留当前窗口"), std::nullopt, [write](bool on) {
        // Inverted on the way in and again in showValues: switching on stores hideScreenshotWindow
        // = false, and a stored false shows the toggle as on. Changing one side alone would make
        // the toggle jump back.
        write([on](AppPreferenceValues& v) { v.hideScreenshotWindow = !on; });
    });
    section->addRow(m_keepWindow);
    return section;
}

void GeneralSettingsView::showValues()
{
    // A copy of the values, so one consistent set is shown even if a control's update changes the
    // stored ones along the way.
    const AppPreferenceValues values = m_preferences ? m_preferences->values() : AppPreferenceValues();
    showPickerChoice(m_appearance, int(values.appearance));
    showPickerChoice(m_language, int(values.interfaceLanguage));
    {
        // Showing a value must not store one. With a stored step of 9 the slider would move to 7,
        // and without the blocker valueChanged would write that 7 over the 9.
        const QSignalBlocker blocker(m_fontSlider);
        m_fontSlider->setValue(std::clamp(values.fontStep, 0, 7));
    }
    m_preview->setFont(Typography::systemFont(previewPointSize(values.fontStep)));
    // Refilling the pickers is needed only when the locale of the names has changed, for instance
    // from Chinese to English. For other changes the entries stay and only the selections below
    // are updated.
    if (namesLocale(m_preferences).name() != m_namesLanguage)
        showLanguageNames();
    m_translation->showCurrent(values.translationLanguage);
    m_autoTranslate->setOn(values.translateReceivedMessages);
    m_transcription->setOn(values.transcribeVoiceMessages);
    m_speechLanguage->showCurrent(values.voiceRecognitionLanguage);
    m_readOnly->setOn(values.openFilesReadOnly);
    m_browser->setOn(values.useDefaultBrowser);
    m_keepWindow->setOn(!values.hideScreenshotWindow);
}

void GeneralSettingsView::showLanguageNames()
{
    // The locale's name is remembered together with the fill, because showValues compares against
    // it to decide whether the entries are out of date. setLanguages replaces the entries, so the
    // current choices are passed in to be selected again.
    const QLocale names = namesLocale(m_preferences);
    m_namesLanguage = names.name();
    const AppPreferenceValues values = m_preferences ? m_preferences->values() : AppPreferenceValues();
    m_translation->setLanguages(m_translationLanguages, names, values.translationLanguage);
    m_speechLanguage->setLanguages(speechLanguages(), names, values.voiceRecognitionLanguage);
}

void GeneralSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Asked again each time the page is shown, so a change in the supported languages is picked up
    // without rebuilding the page.
    loadTranslationLanguages();
}

void GeneralSettingsView::loadTranslationLanguages()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The callback therefore tests the page first, and an empty answer leaves the present
    // list alone.
    loadLanguages(m_services.packs, [page = QPointer<GeneralSettingsView>(this)](QStringList supported) {
        if (!page || supported.isEmpty())
            return;
        // Read when the answer arrives, not when it was asked for, so a target chosen during the
        // wait is the one handed to languageList.
        const QString target = page->m_preferences ? page->m_preferences->values().translationLanguage : QString();
        page->m_translationLanguages = TranslationLanguagePacks::languageList(supported, {target});
        page->showLanguageNames();
    });
}

void GeneralSettingsView::setTranscription(bool on)
{
    // Switching off needs no permission and is stored at once; only switching on goes through the
    // request below.
    if (!on) {
        if (m_preferences)
            m_preferences->update([](AppPreferenceValues& v) { v.transcribeVoiceMessages = false; });
        return;
    }
    // One request at a time: a second switch-on while the first is unanswered is ignored.
    if (m_requestingSpeech)
        return;
    // The flag and the disabled toggle must be set before askForSpeech is called. A request that
    // finishes without suspending runs the callback inside that call, and setting them afterwards
    // would leave the toggle locked.
    m_requestingSpeech = true;
    // Off until the answer: the field is still false.
    m_transcription->setOn(false);
    m_transcription->toggle()->setEnabled(false);
    askForSpeech(m_services.requestSpeechAuthorization, m_preferences,
                 [page = QPointer<GeneralSettingsView>(this)](bool granted) {
                     if (!page)
                         return;
                     page->m_requestingSpeech = false;
                     // The toggle is only unlocked here. After a grant it turns on through
                     // showValues, since askForSpeech has stored the field by now; after a refusal
                     // it stays off and the notice says where to allow access.
                     page->m_transcription->toggle()->setEnabled(true);
                     if (!granted)
                         page->m_speechAlert = showSettingsNotice(
                             page, tr("语音识别权限"), tr("请在系统设置的「隐私与安全性 → 语音识别」中允许 Tessarin。"));
                 });
}

void GeneralSettingsView::openLanguagePackages()
{
    // The guarded pointer clears itself when the view is destroyed, so an existing view is brought
    // forward and a new one is made only when there is none.
    if (m_packages) {
        m_packages->raise();
        return;
    }
    const AppInterfaceLanguage language =
        m_preferences ? m_preferences->values().interfaceLanguage : AppInterfaceLanguage::system;
    // The view gets the same packs object that the page loads its languages from, and the locale
    // as it is at opening.
    m_packages = new TranslationLanguagePackagesView(m_services.packs, InterfaceLanguage::locale(language), this);
    m_packages->open();
}

} // namespace tessarin
