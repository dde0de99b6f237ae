#pragma once

#include "Tessarin/Chat/Bubbles/DelayScheduler.h"
#include "Tessarin/Chat/ReadAloud/ReadAloudText.h"
#include "Tessarin/Platform/Speech/SpeechSynthesizer.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace tessarin {

// Reads chat messages aloud, one after the other with a quarter-second pause, each in a voice
// chosen from its text's language. One reading runs at a time for the whole application.
class MessageReadAloud : public QObject {
    Q_OBJECT
public:
    static constexpr int pauseAfterUtterance = 250;
    using Recognizer = std::function<std::optional<QString>(const QString&)>;

    MessageReadAloud(std::unique_ptr<SpeechSynthesizer> synthesizer, std::shared_ptr<DelayScheduler> scheduler,
                     Recognizer recognizer, QObject* parent = nullptr);
    ~MessageReadAloud() override;

    // A reader over the system's speech, whose engine starts with the first reading. The
    // application keeps one, so that one reading runs at a time in all its conversations.
    static std::unique_ptr<MessageReadAloud> overSystemSpeech();

    void start(const QList<ReadAloudText>& texts, const ConversationID& conversationID);
    void stop();
    // Takes back the texts of messages recalled during the reading: those still to come are
    // dropped, and one being spoken is cut off; the reading goes on with the rest.
    void withdraw(const QSet<MessageID>& messages);
    QString voiceLanguage(const QString& text) const;

    std::optional<ConversationID> conversationID() const { return m_conversationID; }
    int remaining() const { return m_remaining; }

signals:
    void conversationIDChanged();
    void remainingChanged();

private:
    void utteranceFinished(quint64 generation);
    void speakNext();
    void pauseThenSpeakNext();
    void setConversationID(std::optional<ConversationID> id);
    void setRemaining(int value);

    std::unique_ptr<SpeechSynthesizer> m_synthesizer;
    std::shared_ptr<DelayScheduler> m_scheduler;
    Recognizer m_recognizer;
    std::optional<ConversationID> m_conversationID;
    int m_remaining = 0;
    QList<ReadAloudText> m_queue;
    std::optional<MessageID> m_speaking; // the message of the text being spoken
    quint64 m_generation = 0;
    DelayScheduler::Handle m_pause;
};

} // namespace tessarin
