/*
 * Drives a ScreenshotTextState with fake recognition and translation services and checks the
 * texts, status line, error and generations it ends with. A test starts a coroutine on the state,
 * answers the waiting request by hand through a fake, and then runs the task to its end. Answers
 * to translations arrive after the starting task has ended, so those tests turn the event loop
 * with settle() before they look. Answering late, after a stop, a newer start or the state's
 * destruction, is how the tests show that stale results are dropped.
 */
#include "Tessarin/Platform/Translation/TranslationService.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextState.h"
#include "tests/screenshots/FakeTextServices.h"
#include "tests/support/RunTask.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tessarin::test {
namespace screenshot_text_state_test {

// GoogleTest builds a new fixture for each test, so the fakes start fresh there. Loops inside one
// test share them, and must leave no request or setting behind that the next case would trip over.
class ScreenshotTextStateTest : public ::testing::Test {
protected:
    // A null `translation` selects the fixture's fake. With a service passed in, `translator` is
    // not involved and its lists say nothing about the state.
    std::unique_ptr<ScreenshotTextState> makeState(bool initiallyTranslate,
                                                   std::shared_ptr<TranslationService> translation = nullptr)
    {
        // The picture can stay blank, because the recognised text comes from the fake and not from
        // the pixels.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        return std::make_unique<ScreenshotTextState>(image, initiallyTranslate, recognizer,
                                                     translation ? translation : translator);
    }
    // Lets finished futures and queued continuations reach the state.
    static void settle()
    {
        // processEvents() returns once nothing is pending, so a fixed number of rounds cannot
        // hang. More than one is used because a continuation run in one round may queue another
        // for the next.
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
    }
    // Recognises `lines` to its end.
    void recognized(ScreenshotTextState& state, const QStringList& lines)
    {
        // The order matters: a QCoro task runs on creation up to its first suspension, so the
        // request is already waiting when finishLines() answers it. Running the task first would
        // wait for an answer that nobody gives.
        QCoro::Task<void> task = state.recognize();
        recognizer->finishLines(lines);
        runTask(std::move(task));
    }

    // Shared with the state, so a test can still answer a request after the state that made it is
    // gone.
    std::shared_ptr<FakeTextRecognizer> recognizer = std::make_shared<FakeTextRecognizer>();
    std::shared_ptr<FakeTextTranslation> translator = std::make_shared<FakeTextTranslation>();
};

TEST_F(ScreenshotTextStateTest, StartsIdleWithTheDefaultLanguages)
{
    const auto state = makeState(false);
    EXPECT_FALSE(state->isWorking());
    // QString treats null and empty as equal, so this only asks for a status without text.
    EXPECT_EQ(state->status(), QString());
    EXPECT_FALSE(state->errorMessage());
    EXPECT_EQ(state->sourceLanguage(), ScreenshotTextLanguage::automatic);
    EXPECT_EQ(state->targetLanguage(), ScreenshotTextLanguage::chinese);
    EXPECT_FALSE(state->configuration());
    // The two kinds of work carry separate generations from the start, so one cannot be mistaken
    // for the other.
    EXPECT_NE(state->recognitionGeneration(), state->translationGeneration());
}

TEST_F(ScreenshotTextStateTest, RecognitionOutcomesSetTextStatusAndError)
{
    // `text` is the source text expected afterwards, not the recognised one; the two differ when
    // recognition fails. An `error` of nullopt means that no error may be set.
    struct Case {
        const char* name;
        TextRecognizer::Result result;
        QString text;
        QString status;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"lines", {{QStringLiteral("第一行"), QStringLiteral("second")}, std::nullopt},
         // Opened for translation: the text goes straight on to be translated.
         QStringLiteral("第一行\nsecond"), QStringLiteral("正在翻译…"), std::nullopt},
        {"nothing", {{}, std::nullopt}, QString(), QStringLiteral("未识别到文字，可以手动输入或重新识别"), std::nullopt},
        {"failure", {{}, QStringLiteral("坏图片")}, QStringLiteral("typed"), QString(),
         QStringLiteral("文字识别失败：坏图片")},
    };
    // The checks sent to the translator are 1 for "lines", 0 for "nothing" because the text is
    // empty, and 0 for "failure" because an error is set although "typed" is still there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = makeState(true);
        // Text put in beforehand tells the outcomes apart: lines replace it, an empty result
        // clears it, and a failure keeps it.
        state->setSourceText(QStringLiteral("typed"));
        QCoro::Task<void> task = state->recognize();
        EXPECT_TRUE(state->isRecognizing());
        EXPECT_EQ(state->status(), QStringLiteral("正在识别文字…"));
        recognizer->finish(c.result);
        runTask(std::move(task));
        EXPECT_FALSE(state->isRecognizing());
        EXPECT_EQ(state->sourceText(), c.text);
        EXPECT_EQ(state->status(), c.status);
        EXPECT_EQ(state->errorMessage(), c.error);
        // Only a recognition with text goes on to translate.
        EXPECT_EQ(translator->checked.size(), c.text.isEmpty() || c.error ? 0 : 1);
        // The fake outlives the case, so its record is emptied to let the next case count from 0.
        // The translation begun by "lines" is answered as well, or it would stay pending into the
        // next case.
        translator->checked.clear();
        while (!translator->pending.isEmpty())
            translator->finish(QStringLiteral("译文"));
        // Must run before the end of the loop body destroys the state, so that the answered
        // translation is handled while its state is alive.
        settle();
    }
}

TEST_F(ScreenshotTextStateTest, StopWhileRecognisingKeepsTheTextAndDropsTheLateResult)
{
    const auto state = makeState(false);
    state->setSourceText(QStringLiteral("mine"));
    QCoro::Task<void> task = state->recognize();
    // Read after recognize() has begun, so the change seen below can only come from stop().
    const QUuid before = state->recognitionGeneration();
    state->stop();
    EXPECT_FALSE(state->isRecognizing());
    EXPECT_EQ(state->status(), QStringLiteral("已停止，原图和现有文字已保留"));
    EXPECT_NE(state->recognitionGeneration(), before);
    // Nobody waits for it any more.
    EXPECT_TRUE(recognizer->oldestCancelled());
    // The answer arrives after the stop. Neither the text "mine" nor the stopped status may be
    // touched by it.
    recognizer->finishLines({QStringLiteral("late")});
    runTask(std::move(task));
    EXPECT_EQ(state->sourceText(), QStringLiteral("mine"));
    EXPECT_EQ(state->status(), QStringLiteral("已停止，原图和现有文字已保留"));
}

TEST_F(ScreenshotTextStateTest, ASecondRecognitionSilencesTheFirst)
{
    const auto state = makeState(false);
    // Both requests are open before either is answered. The first answer goes to the older one, so
    // "old" belongs to the silenced recognition and "new" to the current one.
    QCoro::Task<void> first = state->recognize();
    QCoro::Task<void> second = state->recognize();
    recognizer->finishLines({QStringLiteral("old")});
    runTask(std::move(first));
    // The end of the first task must not clear the busy flag, which by now belongs to the second
    // recognition.
    EXPECT_TRUE(state->isRecognizing());
    EXPECT_EQ(state->sourceText(), QString());
    recognizer->finishLines({QStringLiteral("new")});
    runTask(std::move(second));
    EXPECT_EQ(state->sourceText(), QStringLiteral("new"));
}

TEST_F(ScreenshotTextStateTest, ARecognitionOutlivingItsStateWritesNothing)
{
    auto state = makeState(false);
    QCoro::Task<void> task = state->recognize();
    // The coroutine is suspended while its state is destroyed. On resuming it must notice that
    // before it touches a member; there is nothing left to compare, so the test passes by
    // finishing without a crash.
    state.reset();
    recognizer->finishLines({QStringLiteral("late")});
    runTask(std::move(task));
}

TEST_F(ScreenshotTextStateTest, TranslationStartRefusesBlankTextAndRunningJobs)
{
    const auto state = makeState(false);
    state->setSourceText(QStringLiteral("  \n\t "));
    // Created after the text is set, so that a signal from the setter is not counted.
    QSignalSpy changes(state.get(), &ScreenshotTextState::changed);
    runTask(state->startTranslation());
    EXPECT_EQ(changes.count(), 0);

    state->setSourceText(QStringLiteral("hello"));
    QCoro::Task<void> recognition = state->recognize();
    // Drops what the start of the recognition announced; from here a count above 0 would come from
    // the refused translation.
    changes.clear();
    runTask(state->startTranslation());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_TRUE(translator->checked.isEmpty());
    recognizer->finishLines({});
    runTask(std::move(recognition));
}

TEST_F(ScreenshotTextStateTest, TranslatesWithTheChosenPairAndShowsTheOutcome)
{
    const auto state = makeState(false);
    // The surrounding blanks tell two uses of the text apart: the availability check gets the
    // trimmed "hello", the request gets the raw text.
    state->setSourceText(QStringLiteral("  hello\n"));
    state->setSourceLanguage(ScreenshotTextLanguage::english);
    runTask(state->startTranslation());
    EXPECT_TRUE(state->isTranslating());
    EXPECT_EQ(state->status(), QStringLiteral("正在翻译…"));
    // Asserted, because at(0) on an empty list would be out of range and end the whole run.
    ASSERT_EQ(translator->checked.size(), 1);
    EXPECT_EQ(translator->checked.at(0).text, QStringLiteral("hello"));
    EXPECT_EQ(translator->checked.at(0).target, QStringLiteral("zh-Hans"));
    ASSERT_TRUE(state->configuration());
    EXPECT_EQ(state->configuration()->source, QStringLiteral("en"));
    EXPECT_EQ(state->configuration()->target, QStringLiteral("zh-Hans"));
    // The translation takes the text as it stands, untrimmed.
    ASSERT_EQ(translator->requests.size(), 1);
    EXPECT_EQ(translator->requests.at(0).text, QStringLiteral("  hello\n"));
    EXPECT_EQ(translator->requests.at(0).source, QStringLiteral("en"));
    translator->finish(QStringLiteral("你好"));
    settle();
    EXPECT_FALSE(state->isTranslating());
    EXPECT_EQ(state->translatedText(), QStringLiteral("你好"));
    EXPECT_EQ(state->status(), QStringLiteral("翻译完成"));

    state->setSourceText(QStringLiteral("bye"));
    runTask(state->startTranslation());
    // A null text makes the fake fail the request with "network lost", which the state puts behind
    // its own prefix.
    translator->finish(QString());
    settle();
    EXPECT_FALSE(state->isTranslating());
    EXPECT_EQ(state->status(), QString());
    EXPECT_EQ(state->errorMessage(), QStringLiteral("翻译未完成：network lost"));
    // A failed run leaves the previous translation in place.
    EXPECT_EQ(state->translatedText(), QStringLiteral("你好"));
}

TEST_F(ScreenshotTextStateTest, TheSamePairIsRenewedInPlaceAndANewPairReplacesIt)
{
    const auto state = makeState(false);
    state->setSourceText(QStringLiteral("one"));
    runTask(state->startTranslation());
    translator->finish(QStringLiteral("一"));
    settle();
    // Copied by value, so the old revision is still there to compare after the state has moved on.
    const ScreenshotTranslationConfiguration first = *state->configuration();
    // With the automatic source the configuration holds no source at all, rather than the detected
    // language.
    EXPECT_EQ(first.source, std::nullopt);

    state->setSourceText(QStringLiteral("two"));
    runTask(state->startTranslation());
    ASSERT_TRUE(state->configuration());
    EXPECT_EQ(state->configuration()->source, first.source);
    EXPECT_EQ(state->configuration()->target, first.target);
    // With the same source and target, the revision is what distinguishes the second run from the
    // first. The request for "two" below shows that an unchanged pair is still translated again.
    EXPECT_NE(state->configuration()->revision, first.revision);
    ASSERT_EQ(translator->requests.size(), 2);
    EXPECT_EQ(translator->requests.at(1).text, QStringLiteral("two"));
    translator->finish(QStringLiteral("二"));
    settle();
    EXPECT_EQ(state->translatedText(), QStringLiteral("二"));

    state->setTargetLanguage(ScreenshotTextLanguage::english);
    runTask(state->startTranslation());
    EXPECT_EQ(state->configuration()->target, QStringLiteral("en"));
    ASSERT_EQ(translator->requests.size(), 3);
    EXPECT_EQ(translator->requests.at(2).target, QStringLiteral("en"));
    translator->finish(QStringLiteral("two"));
    settle();
}

TEST_F(ScreenshotTextStateTest, PairsThatCannotBeTranslatedEndWithTheirMessage)
{
    struct Case {
        const char* name;
        TranslationService::Availability answer;
        bool detectionFails;
        QString error;
    };
    // Both cases must end before a configuration is set or a request is sent. "undetected" answers
    // `installed`, so only the failing detection can stop it, and the service's own message
    // follows on a second line.
    const Case cases[] = {
        {"unsupported", TranslationService::Availability::unsupported, false,
         QStringLiteral("无法翻译这组语言。请检查原文语言；相同语言无需翻译。")},
        {"undetected", TranslationService::Availability::installed, true,
         QStringLiteral("无法确定翻译语言，请手动选择原文语言。\nlanguage not recognised")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before startTranslation(), which asks the service. Both fields are given in each
        // case, so nothing carries over from the one before.
        translator->answer = c.answer;
        translator->detectionFails = c.detectionFails;
        const auto state = makeState(false);
        state->setSourceText(QStringLiteral("text"));
        runTask(state->startTranslation());
        EXPECT_FALSE(state->isTranslating());
        EXPECT_EQ(state->status(), QString());
        EXPECT_EQ(state->errorMessage(), c.error);
        EXPECT_FALSE(state->configuration());
        EXPECT_TRUE(translator->requests.isEmpty());
    }
}

TEST_F(ScreenshotTextStateTest, APairThatNeedsADownloadSaysSoAndTranslates)
{
    // `supported`, unlike `installed`, stands for a pair whose language pack is still to be
    // fetched. Only the status differs: the request goes out just the same.
    translator->answer = TranslationService::Availability::supported;
    const auto state = makeState(false);
    state->setSourceText(QStringLiteral("text"));
    runTask(state->startTranslation());
    EXPECT_EQ(state->status(), QStringLiteral("需要下载语言包，请在系统提示中确认"));
    EXPECT_EQ(translator->requests.size(), 1);
    translator->finish(QStringLiteral("文本"));
    settle();
}

TEST_F(ScreenshotTextStateTest, StopWhileTranslatingClearsThePairAndDropsTheLateTranslation)
{
    const auto state = makeState(false);
    state->setSourceText(QStringLiteral("text"));
    // Stands in for an earlier translation, so that "kept" can be told from both a cleared text
    // and the late one.
    state->setTranslatedText(QStringLiteral("kept"));
    runTask(state->startTranslation());
    // By now the request is out, so stop() has to drop an answer that still comes. It also clears
    // the configuration, unlike a translation that simply finishes.
    state->stop();
    EXPECT_FALSE(state->configuration());
    EXPECT_FALSE(state->isTranslating());
    translator->finish(QStringLiteral("late"));
    settle();
    EXPECT_EQ(state->translatedText(), QStringLiteral("kept"));
    EXPECT_EQ(state->status(), QStringLiteral("已停止，原图和现有文字已保留"));
}

TEST_F(ScreenshotTextStateTest, AWindowForTranslationTranslatesAfterEveryRecognitionWithText)
{
    const auto state = makeState(true);
    // recognize() carries on into the translation, so the request is there when the helper
    // returns, without a settle().
    recognized(*state, {QStringLiteral("first")});
    ASSERT_EQ(translator->requests.size(), 1);
    translator->finish(QStringLiteral("一"));
    settle();
    // The wish to translate is not used up by the first recognition: the second one sends its own
    // request, and "二" replaces "一".
    recognized(*state, {QStringLiteral("second")});
    ASSERT_EQ(translator->requests.size(), 2);
    EXPECT_EQ(translator->requests.at(1).text, QStringLiteral("second"));
    translator->finish(QStringLiteral("二"));
    settle();
    EXPECT_EQ(state->translatedText(), QStringLiteral("二"));
}

TEST_F(ScreenshotTextStateTest, WithoutATranslationServiceThePairIsUnsupported)
{
    // The unavailable service ends in the same message as an unsupported pair. The recognised text
    // must survive that, so the user can still copy or edit it.
    const auto state = makeState(true, TranslationService::unavailable());
    recognized(*state, {QStringLiteral("hello")});
    settle();
    EXPECT_FALSE(state->isWorking());
    EXPECT_EQ(state->errorMessage(), QStringLiteral("无法翻译这组语言。请检查原文语言；相同语言无需翻译。"));
    EXPECT_EQ(state->sourceText(), QStringLiteral("hello"));
}

TEST_F(ScreenshotTextStateTest, LanguagesRoundTripTheirRawValues)
{
    for (const ScreenshotTextLanguage language : allScreenshotTextLanguages())
        EXPECT_EQ(screenshotTextLanguage(rawValue(language)), language);
    // An unknown raw value gives nullopt instead of falling back to a default language.
    EXPECT_EQ(screenshotTextLanguage(QStringLiteral("french")), std::nullopt);
    // Automatic has no locale, which is why a configuration made with it carries no source.
    EXPECT_EQ(localeLanguage(ScreenshotTextLanguage::automatic), std::nullopt);
}

} // namespace screenshot_text_state_test
} // namespace tessarin::test
