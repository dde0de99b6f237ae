/*
 * Runs a reading as a chain: start() fills the queue, speakNext() hands one text to the engine,
 * the engine's finish leads to a pause, and the pause to the next text. m_remaining counts the
 * queued texts plus the one being spoken, and reaching zero ends the reading by clearing the
 * conversation. m_generation goes up at each start and stop, so that a pause left over from an
 * earlier reading does nothing.
 */
#include "Tessarin/Chat/ReadAloud/MessageReadAloud.h"

#include "Tessarin/Platform/Language/LanguageRecognizer.h"
#include "Tessarin/Platform/Speech/SpokenText.h"

#include <QLoggingCategory>
#include <QPointer>

namespace tessarin {

namespace {
Q_LOGGING_CATEGORY(readAloudLog, "com.vemlo.tessarin.read-aloud")
} // namespace

MessageReadAloud::MessageReadAloud(std::unique_ptr<SpeechSynthesizer> synthesizer,
                                   std::shared_ptr<DelayScheduler> scheduler, Recognizer recognizer, QObject* parent)
    : QObject(parent), m_synthesizer(std::move(synthesizer)), m_scheduler(std::move(scheduler)),
      m_recognizer(std::move(recognizer))
{
    connect(m_synthesizer.get(), &SpeechSynthesizer::finished, this, [this] { utteranceFinished(m_generation); });
    // Without a working engine nothing would ever finish, and the page would show the reading
    // until its "停止" was pressed. Queued: the engine may report it from inside speak() or stop().
    connect(
        m_synthesizer.get(), &SpeechSynthesizer::failed, this,
        [this](const QString& reason) {
            qCWarning(readAloudLog, "朗读失败: %s", qUtf8Printable(reason));
            stop();
        },
        Qt::QueuedConnection);
}

MessageReadAloud::~MessageReadAloud() = default;

std::unique_ptr<MessageReadAloud> MessageReadAloud::overSystemSpeech()
{
    return std::make_unique<MessageReadAloud>(SpeechSynthesizer::system(), DelayScheduler::timers(), &dominantLanguage);
}

// Without a recognizer, without a result, or for a language not listed, such as "fr", the Mandarin
// voice of "zh-CN" is used.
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

void MessageReadAloud::start(const QList<ReadAloudText>& texts, const ConversationID& conversationID)
{
    // Comes before the texts are checked, so a start with nothing to speak still ends the current
    // reading.
    stop();
    QList<ReadAloudText> queue;
    for (const ReadAloudText& text : texts) {
        // A text of NULs and white space has nothing to speak: the engine takes it without a word
        // and never reports its end, and the reading would stop there.
        const QString trimmed = spokenText(text.text).trimmed();
        if (!trimmed.isEmpty())
            queue.append({trimmed, text.message});
    }
    if (queue.isEmpty())
        return;
    ++m_generation;
    m_queue = queue;
    // Listeners are told of the conversation first and still read a remaining count of 0 then; the
    // count follows on the next line.
    setConversationID(conversationID);
    setRemaining(int(queue.size()));
    speakNext();
}

// Leaves m_remaining alone, as a text counts until it is finished: with three texts, the queue
// holds two and the count is 3 during the first.
void MessageReadAloud::speakNext()
{
    if (m_queue.isEmpty())
        return;
    const ReadAloudText next = m_queue.takeFirst();
    // A text without a message leaves this empty and cannot be cut off by withdraw().
    m_speaking = next.message;
    m_synthesizer->speak(next.text, voiceLanguage(next.text));
}

void MessageReadAloud::withdraw(const QSet<MessageID>& messages)
{
    if (!m_conversationID)
        return;
    const auto dropped =
        m_queue.removeIf([&](const ReadAloudText& text) { return text.message && messages.contains(*text.message); });
    const bool cutOff = m_speaking && messages.contains(*m_speaking);
    if (dropped == 0 && !cutOff)
        return;
    if (cutOff) {
        m_speaking.reset();
        m_synthesizer->stop(); // a cut-off utterance reports no finish
    }
    // With 4 remaining, withdrawing the spoken text and one queued text leaves 4 - 1 - 1 = 2.
    setRemaining(m_remaining - int(dropped) - (cutOff ? 1 : 0));
    // Reached by cutting off the last text, or by dropping all queued ones during a pause.
    if (m_remaining == 0) {
        m_pause.reset();
        setConversationID(std::nullopt);
        return;
    }
    // If nothing was cut off, the running utterance or pause already leads to the next text; a
    // second pause would start one too many.
    if (cutOff)
        pauseThenSpeakNext();
}

void MessageReadAloud::utteranceFinished(quint64 generation)
{
    // A finish of an earlier reading never counts against a new one.
    if (generation != m_generation || m_remaining == 0)
        return;
    m_speaking.reset();
    setRemaining(m_remaining - 1);
    if (m_remaining == 0) {
        setConversationID(std::nullopt);
        return;
    }
    pauseThenSpeakNext();
}

void MessageReadAloud::pauseThenSpeakNext()
{
    // The callback may run after the reader is gone or after another reading has begun; the
    // guarded pointer covers the first, the captured generation the second.
    QPointer<MessageReadAloud> self(this);
    m_pause = m_scheduler->after(pauseAfterUtterance, [self, generation = m_generation] {
        if (self && self->m_generation == generation)
            self->speakNext();
    });
}

void MessageReadAloud::stop()
{
    // The engine is asked too, so speech that goes on without a conversation set can still be
    // stopped.
    if (!m_conversationID && !m_synthesizer->isSpeaking())
        return;
    ++m_generation;
    m_pause.reset();
    m_queue.clear();
    m_speaking.reset();
    // Set to zero before the engine is stopped, so a finish reported from inside stop() is ignored
    // by utteranceFinished().
    setRemaining(0);
    m_synthesizer->stop();
    setConversationID(std::nullopt);
}

// Stores the value before the signal, so listeners read the new one. Starting again in the same
// conversation signals twice, as stop() clears it first.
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
