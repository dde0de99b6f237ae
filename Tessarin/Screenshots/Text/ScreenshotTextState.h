#pragma once

#include "Tessarin/Screenshots/Text/ScreenshotTextLanguage.h"
#include "Tessarin/Screenshots/Text/ScreenshotTranslationConfiguration.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

namespace tessarin {

class TextRecognizer;
class TranslationService;

// The model of one text window: the picture, its recognised and translated text, the chosen
// languages and the progress texts. A result arriving after its job was superseded or stopped
// is dropped: every job start draws a fresh token that must still be current at its end.
class ScreenshotTextState : public QObject {
    Q_OBJECT
public:
    ScreenshotTextState(QImage image, bool initiallyTranslate, std::shared_ptr<TextRecognizer> recognizer,
                        std::shared_ptr<TranslationService> translation, QObject* parent = nullptr);
    ~ScreenshotTextState() override;

    const QImage& image() const { return m_image; }
    bool initiallyTranslate() const { return m_initiallyTranslate; }
    const QString& sourceText() const { return m_sourceText; }
    const QString& translatedText() const { return m_translatedText; }
    ScreenshotTextLanguage sourceLanguage() const { return m_sourceLanguage; }
    ScreenshotTextLanguage targetLanguage() const { return m_targetLanguage; }
    bool isRecognizing() const { return m_recognizing; }
    bool isTranslating() const { return m_translating; }
    bool isWorking() const { return m_recognizing || m_translating; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const QString& status() const { return m_status; }
    const std::optional<ScreenshotTranslationConfiguration>& configuration() const { return m_configuration; }
    QUuid translationGeneration() const { return m_translationGeneration; }
    QUuid recognitionGeneration() const { return m_recognitionGeneration; }

    void setSourceText(const QString& text);
    void setTranslatedText(const QString& text);
    void setSourceLanguage(ScreenshotTextLanguage language);
    void setTargetLanguage(ScreenshotTextLanguage language);

    // Replaces the source text with what the picture holds; translates it when the window
    // was opened for translation and text was found.
    QCoro::Task<void> recognize();
    // Checks the language pair and, if it can be translated, sets or renews the configuration,
    // which runs the translation.
    QCoro::Task<void> startTranslation();
    // Abandons whatever runs and keeps the texts.
    void stop();

signals:
    // Any observed field took a new value.
    void changed();

private:
    QCoro::Task<void> translate();
    void setConfiguration(std::optional<ScreenshotTranslationConfiguration> configuration);
    void setFlags(bool recognizing, bool translating);
    void setStatus(const QString& status);
    void setErrorMessage(std::optional<QString> message);
    template <typename T> void assign(T& field, T value);

    const QImage m_image;
    const bool m_initiallyTranslate;
    std::shared_ptr<TextRecognizer> m_recognizer;
    std::shared_ptr<TranslationService> m_translation;
    QString m_sourceText;
    QString m_translatedText;
    ScreenshotTextLanguage m_sourceLanguage = ScreenshotTextLanguage::automatic;
    ScreenshotTextLanguage m_targetLanguage = ScreenshotTextLanguage::chinese;
    bool m_recognizing = false;
    bool m_translating = false;
    std::optional<QString> m_errorMessage;
    QString m_status;
    std::optional<ScreenshotTranslationConfiguration> m_configuration;
    QUuid m_translationGeneration = QUuid::createUuid();
    QUuid m_recognitionGeneration = QUuid::createUuid();
    // The recognition on its way, cancelled once nobody waits for it.
    QFuture<void> m_recognition;
};

} // namespace tessarin
