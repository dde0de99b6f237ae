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
        // An engine that could not reach its service stays broken: a new reading tries a new one,
        // in case the service has come up since. The old engine's reports still owed never come.
        if (m_speech && m_speech->state() == QTextToSpeech::Error) {
            delete m_speech;
            m_speech = nullptr;
            m_reports = UtteranceReports();
        }
        QTextToSpeech* engine = speech();
        if (engine->state() == QTextToSpeech::Error) {
            emit failed(engine->errorString());
            return;
        }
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
        if (!m_speech || m_speech->state() == QTextToSpeech::Error)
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
        connect(m_speech, &QTextToSpeech::errorOccurred, this,
                [this](QTextToSpeech::ErrorReason, const QString& reason) { emit failed(reason); });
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
