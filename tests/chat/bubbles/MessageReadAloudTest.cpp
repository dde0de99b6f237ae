/*
 * Drives a message reader with a fake speech engine and a hand-moved clock, so no sound is made
 * and no real time passes. Starting a reading speaks its first text at once. A test then ends that
 * utterance with finish and lets the pause go by with advance, which brings the next text, until
 * none remains and the reader has no conversation ID. The fake keeps the texts, voices and number
 * of stops for the tests to compare, and languages are told by a text's first characters.
 */
#include "tests/chat/bubbles/BubbleTestSupport.h"

#include "Tessarin/Chat/ReadAloud/MessageReadAloud.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tessarin;
using namespace tessarin::test;

namespace {

// Only notes what it is asked to say: an utterance lasts until stop, finish or fail ends it. stop
// emits nothing, so when a reading goes on after a cut, no finished signal brought that about.
class FakeSynthesizer final : public SpeechSynthesizer {
public:
    QList<QPair<QString, QString>> spoken;
    bool speaking = false;
    int stops = 0;
    void speak(const QString& text, const QString& language) override
    {
        spoken.append({text, language});
        speaking = true;
    }
    void stop() override
    {
        ++stops;
        speaking = false;
    }
    bool isSpeaking() const override { return speaking; }
    // The flag is cleared before the signal goes out, so a handler finds the engine idle, and a
    // speak made from within the handler is not undone afterwards.
    void finish()
    {
        speaking = false;
        emit finished();
    }
    void fail()
    {
        speaking = false;
        emit failed(QStringLiteral("no speech engine"));
    }
};

// No two of these openings can match the same text, so the order of the branches does not matter.
// Whatever matches none of them, an empty text included, counts as zh-Hans.
std::optional<QString> byFirstWord(const QString& text)
{
    if (text.startsWith(QLatin1String("Hello")))
        return QStringLiteral("en");
    if (text.startsWith(QStringLiteral("안녕")))
        return QStringLiteral("ko");
    if (text.startsWith(QStringLiteral("這")))
        return QStringLiteral("zh-Hant");
    if (text.startsWith(QStringLiteral("こんにちは")))
        return QStringLiteral("ja");
    if (text.startsWith(QLatin1Char('1')))
        return std::nullopt;
    return QStringLiteral("zh-Hans");
}

struct ReadAloudFixture {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // The reader owns the synthesizer; this plain pointer only lets the tests reach it. It must be
    // declared before the reader, as members are initialised in order of declaration and the
    // reader's initialiser takes it.
    FakeSynthesizer* synthesizer = new FakeSynthesizer;
    MessageReadAloud reader{std::unique_ptr<SpeechSynthesizer>(synthesizer), scheduler, &byFirstWord};
};

} // namespace

// Spoken without its NULs, a text of NULs and white space is as blank as one of white space alone.
TEST(MessageReadAloudTest, TextsAreReadWithoutTheirNulsAndOnesLeftBlankAreSkipped)
{
    ReadAloudFixture f;
    const QChar nul(0);
    f.reader.start({QString(2, nul), nul + QStringLiteral(" \n"), QStringLiteral("前") + nul + QStringLiteral("后")},
                   ConversationID::random());
    // The text being spoken still counts as remaining, so the one text left of three gives 1 and
    // not 0.
    EXPECT_EQ(f.reader.remaining(), 1);
    ASSERT_EQ(f.synthesizer->spoken.size(), 1);
    EXPECT_EQ(f.synthesizer->spoken[0].first, QStringLiteral("前后"));
}

TEST(MessageReadAloudTest, ReadsTheNonBlankTextsInOrderWithAPauseAfterEach)
{
    ReadAloudFixture f;
    const ConversationID conversation = ConversationID::random();
    f.reader.start({QStringLiteral("  第一条 "), QStringLiteral(" \n "), QStringLiteral("Hello there")}, conversation);
    EXPECT_EQ(f.reader.conversationID(), conversation);
    EXPECT_EQ(f.reader.remaining(), 2);
    ASSERT_EQ(f.synthesizer->spoken.size(), 1);
    // The text is trimmed before it is spoken, and the recognised zh-Hans becomes the voice zh-CN.
    EXPECT_EQ(f.synthesizer->spoken[0], qMakePair(QStringLiteral("第一条"), QStringLiteral("zh-CN")));
    f.synthesizer->finish();
    EXPECT_EQ(f.reader.remaining(), 1);
    // The pause lasts 250 ms: after 249 the second text is still held back, and one more
    // millisecond speaks it.
    f.scheduler->advance(249);
    EXPECT_EQ(f.synthesizer->spoken.size(), 1);
    f.scheduler->advance(1);
    ASSERT_EQ(f.synthesizer->spoken.size(), 2);
    EXPECT_EQ(f.synthesizer->spoken[1].second, QStringLiteral("en-US"));
    f.synthesizer->finish();
    EXPECT_EQ(f.reader.remaining(), 0);
    EXPECT_EQ(f.reader.conversationID(), std::nullopt);
}

// No engine (speech-dispatcher missing) never reports a finish: the page showed "正在朗读" for good.
TEST(MessageReadAloudTest, AnEngineThatCannotSpeakEndsTheReading)
{
    ReadAloudFixture f;
    QSignalSpy ended(&f.reader, &MessageReadAloud::conversationIDChanged);
    f.reader.start({QStringLiteral("第一条"), QStringLiteral("第二条")}, ConversationID::random());
    f.synthesizer->fail();
    // Delivers whatever the failure posted to the event loop, so the reading has ended before it
    // is looked at.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(f.reader.conversationID(), std::nullopt);
    EXPECT_EQ(f.reader.remaining(), 0);
    // One change for the start, which set the ID, and one for the failure, which took it away.
    EXPECT_EQ(ended.count(), 2);
    // Far longer than the pause: the second text would be spoken here if the failure had been
    // treated as a finish.
    f.scheduler->advance(1000);
    EXPECT_EQ(f.synthesizer->spoken.size(), 1);

    // A failure does not disable the reader; the next start asks the engine again, which makes two
    // utterances in all.
    const ConversationID again = ConversationID::random();
    f.reader.start({QStringLiteral("再来")}, again);
    EXPECT_EQ(f.reader.conversationID(), again);
    EXPECT_EQ(f.synthesizer->spoken.size(), 2);
}

TEST(MessageReadAloudTest, StartingAgainOrWithBlanksCutsTheRunningReading)
{
    ReadAloudFixture f;
    const ConversationID first = ConversationID::random(), second = ConversationID::random();
    f.reader.start({QStringLiteral("一"), QStringLiteral("二")}, first);
    QSignalSpy ids(&f.reader, &MessageReadAloud::conversationIDChanged);
    f.reader.start({QStringLiteral("三")}, first);
    EXPECT_EQ(ids.count(), 2); // through none and back
    EXPECT_EQ(f.reader.remaining(), 1);
    // A pause scheduled by the cut-off reading never speaks into the new one.
    f.synthesizer->finish();
    // After the last text the ID goes at once, without waiting for a pause.
    EXPECT_EQ(f.reader.conversationID(), std::nullopt);
    f.reader.start({QStringLiteral("四"), QStringLiteral("五")}, second);
    // A start with nothing to speak still ends the running reading, and as no text is left the
    // given ID is not taken on.
    f.reader.start({QStringLiteral(" "), QString()}, first);
    EXPECT_EQ(f.reader.conversationID(), std::nullopt);
    EXPECT_EQ(f.reader.remaining(), 0);
    f.scheduler->advance(1000);
    EXPECT_EQ(f.synthesizer->spoken.last().first, QStringLiteral("四"));

    // Made only now, so it counts nothing but what stop does on an idle reader: no signal, and no
    // further stop passed to the engine.
    QSignalSpy idle(&f.reader, &MessageReadAloud::conversationIDChanged);
    const int stops = f.synthesizer->stops;
    f.reader.stop();
    EXPECT_EQ(idle.count(), 0);
    EXPECT_EQ(f.synthesizer->stops, stops);
}

TEST(MessageReadAloudTest, VoicesFollowTheTextsLanguage)
{
    ReadAloudFixture f;
    struct Case {
        QString text;
        const char* voice;
    };
    // The last case has no recognised language, as byFirstWord returns nothing for a leading 1,
    // and falls back to zh-CN.
    for (const Case& c : {Case{QStringLiteral("Hello"), "en-US"}, Case{QStringLiteral("안녕하세요"), "ko-KR"},
                          Case{QStringLiteral("這是繁體"), "zh-TW"}, Case{QStringLiteral("こんにちは"), "ja-JP"},
                          Case{QStringLiteral("你好"), "zh-CN"}, Case{QStringLiteral("12345"), "zh-CN"}}) {
        EXPECT_EQ(f.reader.voiceLanguage(c.text), QString::fromLatin1(c.voice)) << c.voice;
    }
}

// The peer can recall a message while a long reading is under way: its text must not be spoken
// after the recall, whether it is still to come or being spoken.
TEST(MessageReadAloudTest, RecalledMessagesAreTakenOutOfTheReading)
{
    const MessageID first = MessageID::random(), second = MessageID::random(), third = MessageID::random();
    // remaining is what is left directly after the recall, spoken is everything said by the end,
    // and cutOff tells whether the recall had to stop the engine.
    struct Case {
        const char* name;
        QSet<MessageID> recalled;
        int remaining;
        QStringList spoken;
        bool cutOff;
    };
    const Case cases[] = {
        {"one still to come", {second}, 2, {"一", "三"}, false},
        {"the one being spoken", {first}, 2, {"一", "二", "三"}, true},
        {"all of them", {first, second, third}, 0, {"一"}, true},
        {"a message not being read", {MessageID::random()}, 3, {"一", "二", "三"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadAloudFixture f;
        const ConversationID conversation = ConversationID::random();
        f.reader.start({{QStringLiteral("一"), first}, {QStringLiteral("二"), second}, {QStringLiteral("三"), third}},
                       conversation);
        f.reader.withdraw(c.recalled);
        EXPECT_EQ(f.reader.remaining(), c.remaining);
        // Starting an idle reader does not call stop, so a count of 1 can come only from the
        // recall.
        EXPECT_EQ(f.synthesizer->stops, c.cutOff ? 1 : 0);
        EXPECT_EQ(f.reader.conversationID(), c.remaining > 0 ? std::optional(conversation) : std::nullopt);
        // Plays the reading to its end by turns, a finish while speaking and a pause otherwise.
        // Three texts take five turns: finish, pause, finish, pause, finish. The limit of ten
        // keeps a reader that never gets done from hanging the test.
        for (int turn = 0; turn < 10 && f.reader.remaining() > 0; ++turn) {
            if (f.synthesizer->speaking)
                f.synthesizer->finish();
            else
                f.scheduler->advance(MessageReadAloud::pauseAfterUtterance);
        }
        // Gives a recalled text that is still scheduled the time to show up in the list compared
        // below.
        f.scheduler->advance(1000);
        QStringList spoken;
        for (const auto& utterance : f.synthesizer->spoken)
            spoken.append(utterance.first);
        EXPECT_EQ(spoken, c.spoken);
        EXPECT_EQ(f.reader.conversationID(), std::nullopt);
    }
}
