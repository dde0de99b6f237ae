#pragma once

#include "Tessarin/Settings/TranslationLanguagePacks.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QMessageBox;
class QPushButton;
class QSlider;

namespace tessarin {

class AppPreferences;
class LanguagePicker;
class SettingsToggle;
class TranslationLanguagePackagesView;

// The general page: appearance, interface language, chat font size with a live preview, the
// translation target and automatic translation, the translation packs, and the voice, file,
// browser and screenshot preferences. Every control writes its field at once; transcription is
// switched on only once speech recognition is allowed.
class GeneralSettingsView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<TranslationLanguagePacks> packs;           // empty: the system's
        std::function<QCoro::Task<bool>()> requestSpeechAuthorization; // empty: the system's
    };

    explicit GeneralSettingsView(AppPreferences* preferences, Services services = {}, QWidget* parent = nullptr);
    ~GeneralSettingsView() override;

    // The preview's text size in points for a font step: 14 times the chat text scale.
    static double previewPointSize(int fontStep);
    // The speech-recognition languages offered, in order.
    static QStringList speechLanguages();

    QComboBox* appearancePicker() const { return m_appearance; }
    QComboBox* interfaceLanguagePicker() const { return m_language; }
    QSlider* fontSlider() const { return m_fontSlider; }
    QLabel* fontPreview() const { return m_preview; }
    LanguagePicker* translationPicker() const { return m_translation; }
    SettingsToggle* automaticTranslationToggle() const { return m_autoTranslate; }
    QPushButton* languagePacksButton() const { return m_packsButton; }
    SettingsToggle* transcriptionToggle() const { return m_transcription; }
    LanguagePicker* speechLanguagePicker() const { return m_speechLanguage; }
    SettingsToggle* readOnlyFilesToggle() const { return m_readOnly; }
    SettingsToggle* defaultBrowserToggle() const { return m_browser; }
    SettingsToggle* keepWindowToggle() const { return m_keepWindow; }
    bool isRequestingSpeech() const { return m_requestingSpeech; }
    QMessageBox* speechAlert() const;
    TranslationLanguagePackagesView* languagePackages() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeDisplaySection();
    QWidget* makeFeaturesSection();
    QWidget* makeFontControl();
    void showValues();
    void showLanguageNames();
    void loadTranslationLanguages();
    void setTranscription(bool on);
    void openLanguagePackages();

    QPointer<AppPreferences> m_preferences;
    Services m_services;
    QStringList m_translationLanguages;
    bool m_requestingSpeech = false;
    QString m_namesLanguage; // the interface language the entry names are in

    QComboBox* m_appearance = nullptr;
    QComboBox* m_language = nullptr;
    QSlider* m_fontSlider = nullptr;
    QLabel* m_preview = nullptr;
    LanguagePicker* m_translation = nullptr;
    SettingsToggle* m_autoTranslate = nullptr;
    QPushButton* m_packsButton = nullptr;
    SettingsToggle* m_transcription = nullptr;
    LanguagePicker* m_speechLanguage = nullptr;
    SettingsToggle* m_readOnly = nullptr;
    SettingsToggle* m_browser = nullptr;
    SettingsToggle* m_keepWindow = nullptr;
    QPointer<QMessageBox> m_speechAlert;
    QPointer<TranslationLanguagePackagesView> m_packages;
};

} // namespace tessarin
