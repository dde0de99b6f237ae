#include "Tessarin/Platform/Speech/SpeechSynthesizer.h"
#include "Tessarin/Platform/Speech/SpokenText.h"
#include "Tessarin/Platform/Speech/UtteranceReports.h"

#include <QLocale>
#include <QTextToSpeech>

namespace tessarin {

namespace {

class SystemSpeechSynthesizer final : public SpeechSynthesizer {
public:
    void speak(const QString& text, const QString& language) override
    {
        QTextToSpeech* engine = speech();
        const QLocale wanted(QString(language).replace(QLatin1Char('-'), QLatin1Char('_')));
        const QList<QLocale> available = engine->availableLocales();
        const auto match = std::find_if(available.begin(), available.end(), [&](const QLocale& locale) {
            return locale.language() == wanted.language() && locale.territory() == wanted.territory();
        });
        if (match != available.end())
            engine->setLocale(*match);
        m_reports.said(engine->state() == QTextToSpeech::Speaking);
        engine->say(spokenText(text));
    }

    void stop() override
    {
        // A cut-off utterance reports no finish.
        if (!m_speech)
            return;
        m_reports.stopped(m_speech->state() == QTextToSpeech::Speaking);
        m_speech->stop();
    }

    bool isSpeaking() const override { return m_speech && m_speech->state() == QTextToSpeech::Speaking; }

private:
    // The engine starts with the first reading: a page that never reads aloud never loads it.
    QTextToSpeech* speech()
    {
        if (m_speech)
            return m_speech;
        m_speech = new QTextToSpeech(this);
        connect(m_speech, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
            if (state != QTextToSpeech::Speaking && state != QTextToSpeech::Ready)
                return;
            if (m_reports.reported(state == QTextToSpeech::Speaking))
                emit finished();
        });
        return m_speech;
    }

    QTextToSpeech* m_speech = nullptr;
    UtteranceReports m_reports;
};

} // namespace

std::unique_ptr<SpeechSynthesizer> SpeechSynthesizer::system()
{
    return std::make_unique<SystemSpeechSynthesizer>();
}

} // namespace tessarin
