/*
 * Opens text windows through their controller, with fake services behind them, and checks what the
 * widgets show and which of them can be used. Showing a window starts a recognition by itself; the
 * test answers it through the fake and calls settle() so that the result passes through the state
 * into the view. Clicks and edits go the other way, from the widgets into the state and on to the
 * translator. The list of open windows is static and outlives a test, so each test has to end with
 * it empty.
 */
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Platform/Translation/TranslationService.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextPane.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextState.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextView.h"
#include "Tessarin/Screenshots/Text/ScreenshotTextWindowController.h"
#include "tests/screenshots/FakeTextServices.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/AppearanceSwitchCases.h"
#include "tests/support/InkStrength.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace tessarin::test {
namespace screenshot_text_window_test {

class ScreenshotTextWindowTest : public ::testing::Test {
protected:
    // Closing takes a controller off the list at once but deletes it later, so both steps are
    // needed before the fakes go away with the fixture.
    void TearDown() override
    {
        for (ScreenshotTextWindowController* controller : ScreenshotTextWindowController::openWindows())
            controller->window()->close();
        // The controllers go on the next turn of the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A window left over would break the next test that compares the whole list, such as the
        // one expecting a size of 2.
        EXPECT_TRUE(ScreenshotTextWindowController::openWindows().isEmpty());
    }
    // Finds the new controller by comparing the list before and after, so it does not depend on
    // the order of the list. Returns null when no window appeared, which is why callers assert the
    // pointer before using it.
    ScreenshotTextWindowController* open(bool translate, std::function<void()> onClose = {},
                                         std::shared_ptr<TranslationService> translation = nullptr)
    {
        const QList<ScreenshotTextWindowController*> before = ScreenshotTextWindowController::openWindows();
        // Taller than the whole window, which opens 570 high, so the picture has to be scaled down
        // to fit its strip.
        QImage image(600, 900, QImage::Format_RGB32);
        image.fill(Qt::white);
        ScreenshotTextWindowController::open(image, translate, std::move(onClose),
                                             {recognizer, translation ? translation : translator});
        for (ScreenshotTextWindowController* controller : ScreenshotTextWindowController::openWindows())
            if (!before.contains(controller))
                return controller;
        // Records a failure and goes on, because GoogleTest's fatal macros can only be used in
        // functions returning void.
        ADD_FAILURE() << "no window opened";
        return nullptr;
    }
    static void settle()
    {
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
    }

    std::shared_ptr<FakeTextRecognizer> recognizer = std::make_shared<FakeTextRecognizer>();
    std::shared_ptr<FakeTextTranslation> translator = std::make_shared<FakeTextTranslation>();
};

TEST_F(ScreenshotTextWindowTest, EachOpeningIsAWindowOfItsOwnTitledForItsPurpose)
{
    // Neither recognition is answered in this test, so both windows are still at work when the
    // pending requests are counted.
    ScreenshotTextWindowController* extract = open(false);
    ScreenshotTextWindowController* translate = open(true);
    ASSERT_TRUE(extract && translate);
    EXPECT_EQ(ScreenshotTextWindowController::openWindows().size(), 2);
    EXPECT_NE(extract->identifier(), translate->identifier());
    // Separate states keep a stop, an edit or a result in one window out of the other.
    EXPECT_NE(extract->state(), translate->state());
    EXPECT_EQ(extract->window()->windowTitle(), QStringLiteral("提取文字"));
    EXPECT_EQ(translate->window()->windowTitle(), QStringLiteral("截图翻译"));
    EXPECT_EQ(extract->window()->size(), QSize(680, 570));
    EXPECT_EQ(extract->window()->minimumSize(), QSize(520, 440));
    EXPECT_TRUE(extract->window()->isVisible());
    // The picture never grows above its strip.
    EXPECT_EQ(extract->view()->picture()->height(), ScreenshotTextView::pictureHeight);
    // Showing the window started a recognition in each.
    EXPECT_EQ(recognizer->pending.size(), 2);
    EXPECT_TRUE(extract->state()->isRecognizing());
}

TEST_F(ScreenshotTextWindowTest, ClosingStopsTheWorkRemovesItsOwnEntryAndCallsBackOnce)
{
    int closes = 0;
    // Opened first, so its request is the oldest one waiting. oldestCancelled() and the late
    // answer below both rely on that order.
    ScreenshotTextWindowController* closing = open(true, [&closes] { ++closes; });
    ScreenshotTextWindowController* staying = open(false);
    ASSERT_TRUE(closing && staying);
    // A QPointer turns null when its object is deleted, so the test can ask about the state after
    // its controller is gone. A raw pointer would dangle.
    QPointer<ScreenshotTextState> state = closing->state();
    closing->window()->close();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(ScreenshotTextWindowController::openWindows(), QList<ScreenshotTextWindowController*>{staying});
    // The state is still alive here, as deletion is deferred. It must already have stopped,
    // without waiting for its destructor.
    EXPECT_FALSE(state->isWorking());
    EXPECT_TRUE(recognizer->oldestCancelled());
    // Closing again, or the late result, does nothing more.
    closing->window()->close();
    // The second close has to come before the deferred deletes are sent, while the window still
    // exists.
    EXPECT_EQ(closes, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(state.isNull());
    // Goes to the closed window's request. That window was opened for translation, so a result
    // that got through would show up as a check at the translator; one delivered to the wrong
    // window would show up in `staying`.
    recognizer->finishLines({QStringLiteral("late")});
    settle();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(translator->checked.isEmpty());
    EXPECT_EQ(staying->state()->sourceText(), QString());
}

TEST_F(ScreenshotTextWindowTest, WhileWorkingTheControlsAreLockedAndStopIsOffered)
{
    // The recognition begun by opening is left unanswered, which keeps the window in its working
    // state for the checks that follow.
    ScreenshotTextWindowController* window = open(false);
    ASSERT_TRUE(window);
    ScreenshotTextView* view = window->view();
    EXPECT_FALSE(view->sourceLanguage()->isEnabled());
    EXPECT_FALSE(view->targetLanguage()->isEnabled());
    EXPECT_FALSE(view->translateButton()->isEnabled());
    EXPECT_FALSE(view->sourcePane()->editor()->isEnabled());
    EXPECT_FALSE(view->translatedPane()->editor()->isEnabled());
    EXPECT_TRUE(view->progress()->isVisible());
    EXPECT_TRUE(view->stopButton()->isVisible());
    EXPECT_FALSE(view->recognizeButton()->isVisible());
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("正在识别文字…"));

    // The view follows the state directly: the controls are checked right after the click, without
    // a settle().
    QTest::mouseClick(view->stopButton(), Qt::LeftButton);
    EXPECT_TRUE(view->sourceLanguage()->isEnabled());
    EXPECT_FALSE(view->progress()->isVisible());
    EXPECT_FALSE(view->stopButton()->isVisible());
    EXPECT_TRUE(view->recognizeButton()->isVisible());
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("已停止，原图和现有文字已保留"));
}

TEST_F(ScreenshotTextWindowTest, TheRecognisedTextCanBeEditedCopiedAndTranslated)
{
    ScreenshotTextWindowController* window = open(false);
    ASSERT_TRUE(window);
    ScreenshotTextView* view = window->view();
    recognizer->finishLines({QStringLiteral("你好"), QStringLiteral("world")});
    settle();
    EXPECT_EQ(view->sourcePane()->text(), QStringLiteral("你好\nworld"));
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("文字已提取，可编辑后翻译"));
    EXPECT_TRUE(view->sourcePane()->editor()->isEnabled());
    EXPECT_TRUE(view->translateButton()->isEnabled());
    EXPECT_TRUE(view->sourcePane()->copyButton()->isEnabled());
    // The copy button of a pane depends on that pane's own text, and nothing has been translated
    // yet.
    EXPECT_FALSE(view->translatedPane()->copyButton()->isEnabled());
    EXPECT_FALSE(view->errorLabel()->isVisible());
    // Opened to extract only: nothing was translated by itself.
    EXPECT_TRUE(translator->checked.isEmpty());

    // Emptied first, so that the text found afterwards must come from the click.
    QApplication::clipboard()->clear();
    QTest::mouseClick(view->sourcePane()->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("你好\nworld"));

    // setPlainText() emits textChanged() as typing does, so the edit reaches the state, blanks
    // included. The two buttons judge it differently: " \n  " is blank, so there is nothing to
    // translate, but it is not empty, so it can be copied.
    view->sourcePane()->editor()->setPlainText(QStringLiteral(" \n  "));
    EXPECT_EQ(window->state()->sourceText(), QStringLiteral(" \n  "));
    EXPECT_FALSE(view->translateButton()->isEnabled());
    EXPECT_TRUE(view->sourcePane()->copyButton()->isEnabled());

    view->sourcePane()->editor()->setPlainText(QStringLiteral("hello"));
    // Index 1 of the target list is English, as the state confirms on the next line.
    view->targetLanguage()->setCurrentIndex(1);
    EXPECT_EQ(window->state()->targetLanguage(), ScreenshotTextLanguage::english);
    QTest::mouseClick(view->translateButton(), Qt::LeftButton);
    // The click starts the translation without handing a task to the test, so the event loop has
    // to turn before the request can be expected.
    settle();
    ASSERT_EQ(translator->requests.size(), 1);
    EXPECT_EQ(translator->requests.at(0).text, QStringLiteral("hello"));
    EXPECT_EQ(translator->requests.at(0).target, QStringLiteral("en"));
    translator->finish(QStringLiteral("hello!"));
    settle();
    EXPECT_EQ(view->translatedPane()->text(), QStringLiteral("hello!"));
    EXPECT_EQ(view->statusLabel()->text(), QStringLiteral("翻译完成"));
}

TEST_F(ScreenshotTextWindowTest, OutcomesWithoutTextShowTheirStatusAndErrorLine)
{
    // An empty `error` means that the error line must be hidden, not merely blank.
    struct Case {
        const char* name;
        TextRecognizer::Result result;
        QString status;
        QString error;
    };
    const Case cases[] = {
        {"no text", {{}, std::nullopt}, QStringLiteral("未识别到文字，可以手动输入或重新识别"), QString()},
        {"failure", {{}, QStringLiteral("图片无法读取")}, QString(), QStringLiteral("文字识别失败：图片无法读取")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened for translation, so the empty list of checks below shows that an outcome without
        // text does not go on to translate.
        ScreenshotTextWindowController* window = open(true);
        ASSERT_TRUE(window);
        ScreenshotTextView* view = window->view();
        recognizer->finish(c.result);
        settle();
        EXPECT_EQ(view->statusLabel()->text(), c.status);
        EXPECT_EQ(view->errorLabel()->isVisible(), !c.error.isEmpty());
        EXPECT_EQ(view->errorLabel()->text(), c.error);
        EXPECT_FALSE(view->translateButton()->isEnabled());
        EXPECT_TRUE(translator->checked.isEmpty());
        // A new recognition clears the error line.
        QTest::mouseClick(view->recognizeButton(), Qt::LeftButton);
        EXPECT_FALSE(view->errorLabel()->isVisible());
        // Answers the recognition started by the click. Left pending, it would be the one to
        // receive the next case's result.
        recognizer->finishLines({});
        settle();
        window->window()->close();
    }
}

TEST_F(ScreenshotTextWindowTest, TranslationWithoutAServiceShowsThatThePairCannotBeTranslated)
{
    // The empty callback only fills the place before the service.
    ScreenshotTextWindowController* window = open(true, {}, TranslationService::unavailable());
    ASSERT_TRUE(window);
    recognizer->finishLines({QStringLiteral("Hello")});
    settle();
    ScreenshotTextView* view = window->view();
    EXPECT_EQ(view->sourcePane()->text(), QStringLiteral("Hello"));
    EXPECT_TRUE(view->errorLabel()->isVisible());
    EXPECT_EQ(view->errorLabel()->text(), QStringLiteral("无法翻译这组语言。请检查原文语言；相同语言无需翻译。"));
    // The error does not lock the window: the text stays, and both recognising and translating can
    // be tried again, for example with another language.
    EXPECT_TRUE(view->recognizeButton()->isVisible());
    EXPECT_TRUE(view->translateButton()->isEnabled());
}

// The status line is a secondary text: the grey of the appearance the window is shown in, also
// when it switches while the window is open (the light grey is nearly black on the dark window).
TEST_F(ScreenshotTextWindowTest, TheStatusLineTakesTheGreyOfTheAppearanceShown)
{
    // Declared outside the loop, so it lives until all the switches below are done.
    AppearanceRestore restore;
    for (const AppearanceSwitchCase& c : appearanceSwitchCases) {
        SCOPED_TRACE(c.name);
        // The window is built in one appearance and switched to the other only after it has its
        // text. A grey resolved once, while building, would then be the wrong one.
        switchAppearance(c.madeIn);
        ScreenshotTextWindowController* window = open(false);
        ASSERT_TRUE(window);
        // Gives the status line its text; without any there would be no ink to measure.
        recognizer->finishLines({QStringLiteral("你好")});
        settle();
        switchAppearance(c.shownIn);
        QWidget* shown = window->window();
        // The window is drawn into an image after the switch, and the label's ink is compared with
        // the grey resolved for the appearance now shown, not the one it was made in.
        expectInkedIn(shown->grab().toImage(), shown, {window->view()->statusLabel()},
                      DesignTokens::secondaryLabel().resolve(c.shownIn));
        shown->close();
    }
}

} // namespace screenshot_text_window_test
} // namespace tessarin::test
