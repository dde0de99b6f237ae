#pragma once

#include "Tessarin/Settings/TranslationLanguagePacks.h"

#include <QDialog>
#include <QLocale>

#include <memory>

class QLabel;
class QPushButton;

namespace tessarin {

class LanguagePicker;
class Spinner;

// The sheet that tells whether the translation packs of a language pair are installed, can be
// fetched or are not supported, and asks for them. It stores nothing: every opening starts
// again from Chinese to English.
class TranslationLanguagePackagesView : public QDialog {
    Q_OBJECT
public:
    TranslationLanguagePackagesView(std::shared_ptr<TranslationLanguagePacks> packs, const QLocale& locale,
                                    QWidget* parent = nullptr);
    ~TranslationLanguagePackagesView() override;

    QString source() const { return m_source; }
    QString target() const { return m_target; }
    bool isWorking() const { return m_working; }
    bool isInstalled() const { return m_installed; }
    bool isSupported() const { return m_supported; }

    LanguagePicker* sourcePicker() const { return m_sourcePicker; }
    LanguagePicker* targetPicker() const { return m_targetPicker; }
    QLabel* statusLabel() const { return m_status; }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* doneButton() const { return m_done; }
    Spinner* progress() const { return m_progress; }

private:
    void loadLanguages();
    void refreshStatus();
    void startDownload();
    void setStatus(const QString& status);
    void showState();

    std::shared_ptr<TranslationLanguagePacks> m_packs;
    QLocale m_locale;
    QString m_source = QStringLiteral("zh-Hans");
    QString m_target = QStringLiteral("en");
    QStringList m_languages{QStringLiteral("zh-Hans"), QStringLiteral("en")};
    bool m_working = false;
    bool m_installed = false;
    bool m_supported = true;
    quint64 m_checkGeneration = 0; // a pair check answered for an earlier pair is dropped

    LanguagePicker* m_sourcePicker;
    LanguagePicker* m_targetPicker;
    QLabel* m_status;
    Spinner* m_progress;
    QPushButton* m_download;
    QPushButton* m_done;
};

} // namespace tessarin
