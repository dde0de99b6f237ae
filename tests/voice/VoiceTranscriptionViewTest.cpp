/*
 * Shows transcription views backed by a scripted recogniser and checks their text, error and
 * retry, together with how often recognition ran and permission was asked. Showing a view or
 * retrying begins the work, and the tests wait for it to settle before reading the outcome.
 * Transcripts go into a cache shared by the whole process, which is why it is cleared around each
 * test. The last test reads drawn pixels after an appearance switch.
 */
#include "Tessarin/Platform/Speech/VoiceTranscriptionError.h"
#include "Tessarin/Platform/Translation/LocalTextResultCache.h"
#include "Tessarin/Voice/VoiceTranscriptionView.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/AppearanceSwitchCases.h"
#include "tests/support/InkStrength.h"

#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace tessarin;
using namespace tessarin::test;

namespace {

// A recogniser that answers with a scripted text or error and counts its runs and prompts.
struct ScriptedRecognition {
    SpeechRecognition::Authorization status = SpeechRecognition::Authorization::authorized;
    bool grant = true;
    std::optional<QString> text = QStringLiteral("晚上七点见");
    // When set, it wins over text, and the run still counts.
    std::optional<VoiceTranscriptionError::Kind> error;
    int runs = 0;
    int prompts = 0;

    // The functions capture this, so the script must outlive the views made from it; the tests
    // declare it first. It also means that fields changed after make() apply from the next call
    // on.
    SpeechRecognition make()
    {
        SpeechRecognition r;
        r.authorizationStatus = [this] { return status; };
        r.requestAuthorization = [this]() -> QCoro::Task<bool> {
            ++prompts;
            // Keeps the prompt open for a moment, so that a test can see authorizing() as true.
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            // The status changes together with the answer, so a later status query agrees with
            // what the prompt returned.
            status = grant ? SpeechRecognition::Authorization::authorized : SpeechRecognition::Authorization::denied;
            co_return grant;
        };
        r.recognize = [this](QString, QString) -> QCoro::Task<QString> {
            ++runs;
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (error)
                throw VoiceTranscriptionError(*error, QStringLiteral("engine detail"));
            co_return *text;
        };
        return r;
    }
};

// Runs the event loop until the view stops working, and returns false after two seconds. A view
// that has not begun counts as settled, so show() or retry() must come first.
bool settled(const VoiceTranscriptionView& view)
{
    return QTest::qWaitFor([&] { return !view.working(); }, 2000);
}

class VoiceTranscriptionViewTest : public ::testing::Test {
protected:
    // Without this a transcript kept by one test could answer for the same clip and language in
    // another, and the expected run would not happen.
    void SetUp() override { LocalTextResultCache::shared().clear(); }
    void TearDown() override { LocalTextResultCache::shared().clear(); }
};

TEST_F(VoiceTranscriptionViewTest, ThisDesktopHasNoRecogniserSoItSaysUnavailable)
{
    // No recogniser is passed, so the view uses its default one.
    VoiceTranscriptionView view(QStringLiteral("/clips/a.m4a"), QStringLiteral("zh-CN"), true);
    view.show();
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(view.error(), QStringLiteral("当前语音识别语言不可用。"));
    EXPECT_TRUE(view.retryButton()->isVisible());
    EXPECT_FALSE(view.text());
    EXPECT_EQ(LocalTextResultCache::shared().count(), 0); // errors are never cached
}

TEST_F(VoiceTranscriptionViewTest, AClipIsRecognisedOncePerLanguageAndAnEmptyTextIsATranscript)
{
    ScriptedRecognition scripted;
    // The second round is a new view, so its text can only come from the cache; the count of runs
    // stays at 1.
    for (int i = 0; i < 2; ++i) {
        VoiceTranscriptionView view(QStringLiteral("/clips/a.m4a"), QStringLiteral("zh-CN"), false, scripted.make());
        view.show();
        ASSERT_TRUE(settled(view));
        EXPECT_EQ(view.text(), QStringLiteral("晚上七点见"));
    }
    EXPECT_EQ(scripted.runs, 1);
    // The key holds both the language and the path, which is why the English view below has to run
    // the recogniser again for the same clip.
    EXPECT_EQ(LocalTextResultCache::shared().value(QStringLiteral("speech:zh-CN:/clips/a.m4a")),
              QStringLiteral("晚上七点见"));

    // A null QString inside the optional is still a value: recognition succeeded and found no
    // words. The view then has a text and shows a placeholder label.
    scripted.text = QString();
    VoiceTranscriptionView english(QStringLiteral("/clips/a.m4a"), QStringLiteral("en-US"), false, scripted.make());
    english.show();
    ASSERT_TRUE(settled(english));
    EXPECT_EQ(scripted.runs, 2);
    EXPECT_EQ(english.text(), QString());
    // Picks the label by its position among the view's children, so a label added before it would
    // shift the index.
    EXPECT_EQ(english.findChildren<QLabel*>().at(1)->text(), QStringLiteral("未识别到文字"));
}

TEST_F(VoiceTranscriptionViewTest, PermissionIsAskedOnlyOnRequestOrRetry)
{
    ScriptedRecognition scripted;
    // The view made with false must not prompt by itself; it shows where to allow access, and only
    // retry() asks.
    scripted.status = SpeechRecognition::Authorization::notDetermined;
    VoiceTranscriptionView automatic(QStringLiteral("/clips/b.m4a"), QStringLiteral("zh-CN"), false, scripted.make());
    automatic.show();
    ASSERT_TRUE(settled(automatic));
    EXPECT_EQ(scripted.prompts, 0);
    EXPECT_EQ(automatic.error(), QStringLiteral("请在系统设置的「隐私与安全性 → 语音识别」中允许 Tessarin。"));
    automatic.retry();
    // Checked before the event loop runs again, so retry() has to enter this state at once.
    EXPECT_TRUE(automatic.authorizing());
    ASSERT_TRUE(settled(automatic));
    EXPECT_EQ(scripted.prompts, 1);
    EXPECT_EQ(automatic.text(), QStringLiteral("晚上七点见"));

    // Refused on request; and a later withdrawal hides even a cached transcript.
    scripted.status = SpeechRecognition::Authorization::notDetermined;
    scripted.grant = false;
    // The true marks a request by the user, so showing the view is enough to raise the prompt.
    VoiceTranscriptionView requested(QStringLiteral("/clips/c.m4a"), QStringLiteral("zh-CN"), true, scripted.make());
    requested.show();
    ASSERT_TRUE(settled(requested));
    EXPECT_EQ(scripted.prompts, 2);
    EXPECT_TRUE(requested.error());
    scripted.status = SpeechRecognition::Authorization::denied;
    // Clip b was transcribed in this language above and is in the cache, so this shows that the
    // permission is checked before the cache is used.
    VoiceTranscriptionView cached(QStringLiteral("/clips/b.m4a"), QStringLiteral("zh-CN"), false, scripted.make());
    cached.show();
    ASSERT_TRUE(settled(cached));
    EXPECT_EQ(cached.error(), QStringLiteral("请在系统设置的「隐私与安全性 → 语音识别」中允许 Tessarin。"));
}

TEST_F(VoiceTranscriptionViewTest, ARecognitionErrorShowsItsTextAndARetryRunsAgain)
{
    ScriptedRecognition scripted;
    scripted.error = VoiceTranscriptionError::Kind::failed;
    VoiceTranscriptionView view(QStringLiteral("/clips/d.m4a"), QStringLiteral("zh-CN"), false, scripted.make());
    view.show();
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(view.error(), QStringLiteral("未能识别语音，请重试。")); // the engine's detail stays out
    scripted.error.reset();
    // The failure was not cached, so the retry reaches the recogniser and brings the count of runs
    // to 2.
    QTest::mouseClick(view.retryButton(), Qt::LeftButton);
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(view.text(), QStringLiteral("晚上七点见"));
    EXPECT_EQ(scripted.runs, 2);
}

TEST_F(VoiceTranscriptionViewTest, TheHeaderTheReasonAndTheRetryFollowTheAppearance)
{
    AppearanceRestore restore;
    ScriptedRecognition scripted;
    scripted.error = VoiceTranscriptionError::Kind::timedOut;
    for (const AppearanceSwitchCase& c : appearanceSwitchCases) {
        SCOPED_TRACE(c.name);
        switchAppearance(c.madeIn);
        // The panel is translucent: it is drawn over the conversation's opaque background.
        QWidget host;
        host.setAutoFillBackground(true);
        auto* view = new VoiceTranscriptionView(QStringLiteral("/clips/e.m4a"), QStringLiteral("zh-CN"), false,
                                                scripted.make(), &host);
        host.show();
        // The error text changes the view's size, so the host is fitted only after the work has
        // settled.
        ASSERT_TRUE(settled(*view));
        view->adjustSize();
        host.resize(view->size());
        switchAppearance(c.shownIn);
        const QImage drawn = host.grab().toImage();
        QList<const QLabel*> secondary;
        for (const QLabel* label : view->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("语音转文字") || label->text() == *view->error())
                secondary.append(label);
        // Makes sure that both the header and the reason were found; with a shorter list the ink
        // check would pass over a missing label.
        ASSERT_EQ(secondary.size(), 2);
        expectInkedIn(drawn, &host, secondary, DesignTokens::secondaryLabel().resolve(c.shownIn));
        // "重试" is drawn in the link colour of the appearance it is shown in.
        const QColor link = DesignTokens::linkText().resolve(c.shownIn);
        const QRect retry(view->retryButton()->mapTo(&host, QPoint(0, 0)), view->retryButton()->size());
        // Smoothed glyph edges blend with the background, so the closest pixel is sought, not an
        // exact match. The start value is far above the limit, so an empty button area fails.
        double nearest = 1000;
        for (int y = retry.top(); y <= retry.bottom(); ++y)
            for (int x = retry.left(); x <= retry.right(); ++x)
                nearest = std::min(nearest, colourDistance(drawn.pixelColor(x, y), link));
        EXPECT_LT(nearest, 24);
    }
}

} // namespace
