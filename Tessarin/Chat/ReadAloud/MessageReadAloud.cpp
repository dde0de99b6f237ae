#include "Tessarin/Chat/ReadAloud/MessageReadAloud.h"

#include "Tessarin/Platform/Language/LanguageRecognizer.h"

#include <QCoreApplication>
#include <QPointer>

namespace tessarin {

MessageReadAloud::MessageReadAloud(std::unique_ptr<SpeechSynthesizer> synthesizer,
                                   std::shared_ptr<DelayScheduler> scheduler, Recognizer recognizer, QObject* parent)
    : QObject(parent), m_synthesizer(std::move(synthesizer)), m_scheduler(std::move(scheduler)),
      m_recognizer(std::move(recognizer))
{
    connect(m_synthesizer.get(), &SpeechSynthesizer::finished, this, [this] { utteranceFinished(m_generation); });
}

MessageReadAloud::~MessageReadAloud() = default;

MessageReadAloud& MessageReadAloud::shared()
{
    // Owned by the application object, so it goes before the platform's speech does.
    static QPointer<MessageReadAloud> instance;
    if (!instance)
        instance = new MessageReadAloud(SpeechSynthesizer::system(), DelayScheduler::timers(), &dominantLanguage,
                                        QCoreApplication::instance());
    return *instance;
}

QString MessageReadAloud::voiceLanguage(const QString& text) const
{
    const std::optional<QString> language = m_recognizer ? m_recognizer(text) : std::nullopt;
    if (language == QLatin1String("en"))
        return QStringLiteral("en-US");
    if (language == QLatin1String("ja"))
        return QStringLiteral("ja-JP");
    if (language == QLatin1String("ko"))
        return QStringLiteral("ko-KR");
    if (language == QLatin1String("zh-Hant"))
        return QStringLiteral("zh-TW");
    return QStringLiteral("zh-CN");
}

void MessageReadAloud::start(const QStringList& texts, const ConversationID& conversationID)
{
    stop();
    QStringList queue;
    for (const QString& text : texts) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            queue.append(trimmed);
    }
    if (queue.isEmpty())
        return;
    ++m_generation;
    m_queue = queue;
    setConversationID(conversationID);
    setRemaining(int(queue.size()));
    speakNext();
}

void MessageReadAloud::speakNext()
{
    if (m_queue.isEmpty())
        return;
    const QString text = m_queue.takeFirst();
    m_synthesizer->speak(text, voiceLanguage(text));
}

void MessageReadAloud::utteranceFinished(quint64 generation)
{
    // A finish of an earlier reading never counts against a new one.
    if (generation != m_generation || m_remaining == 0)
        return;
    setRemaining(m_remaining - 1);
    if (m_remaining == 0) {
        setConversationID(std::nullopt);
        return;
    }
    QPointer<MessageReadAloud> self(this);
    m_pause = m_scheduler->after(pauseAfterUtterance, [self, generation] {
        if (self && self->m_generation == generation)
            self->speakNext();
    });
}

void MessageReadAloud::stop()
{
    if (!m_conversationID && !m_synthesizer->isSpeaking())
        return;
    ++m_generation;
    m_pause.reset();
    m_queue.clear();
    setRemaining(0);
    m_synthesizer->stop();
    setConversationID(std::nullopt);
}

void MessageReadAloud::setConversationID(std::optional<ConversationID> id)
{
    if (m_conversationID == id)
        return;
    m_conversationID = id;
    emit conversationIDChanged();
}

void MessageReadAloud::setRemaining(int value)
{
    if (m_remaining == value)
        return;
    m_remaining = value;
    emit remainingChanged();
}

} // namespace tessarin
