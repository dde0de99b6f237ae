#include "Tessarin/Platform/Speech/SpeechSynthesizer.h"

#include <QLocale>
#include <QTextToSpeech>

namespace tessarin {

namespace {

class SystemSpeechSynthesizer final : public SpeechSynthesizer {
public:
    SystemSpeechSynthesizer() : m_speech(new QTextToSpeech(this))
    {
        connect(m_speech, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
            if (state != QTextToSpeech::Ready || !m_speaking)
                return;
            m_speaking = false;
            emit finished();
        });
    }

    void speak(const QString& text, const QString& language) override
    {
        const QLocale wanted(QString(language).replace(QLatin1Char('-'), QLatin1Char('_')));
        const QList<QLocale> available = m_speech->availableLocales();
        const auto match = std::find_if(available.begin(), available.end(), [&](const QLocale& locale) {
            return locale.language() == wanted.language() && locale.territory() == wanted.territory();
        });
        if (match != available.end())
            m_speech->setLocale(*match);
        m_speaking = true;
        m_speech->say(text);
    }

    void stop() override
    {
        // A cut-off utterance reports no finish.
        m_speaking = false;
        m_speech->stop();
    }

    bool isSpeaking() const override { return m_speech->state() == QTextToSpeech::Speaking; }

private:
    QTextToSpeech* m_speech;
    bool m_speaking = false;
};

} // namespace

std::unique_ptr<SpeechSynthesizer> SpeechSynthesizer::system()
{
    return std::make_unique<SystemSpeechSynthesizer>();
}

} // namespace tessarin
