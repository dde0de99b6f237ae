/*
 * Tests the panel that shows a message's translation, together with the cache of results that all
 * panels share. A panel recognises the text's language, then looks in the cache or asks the
 * service whether the pair can be translated; depending on the answer it translates, offers a
 * download or shows a note. The fake service answers a turn of the event loop later, so tests wait
 * for a panel to settle before they read it. The cache outlives each test, hence the clearing
 * around those that use it.
 */
#include "Tessarin/Chat/Translation/MessageTranslationView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Platform/Translation/LocalTextResultCache.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/AppearanceSwitchCases.h"
#include "tests/support/InkStrength.h"
#include "tests/support/RunTask.h"

#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tessarin;
using namespace tessarin::test;

namespace {

// Counts the calls of each kind, so a test can tell an answer from the cache from one the service
// gave. The answer and the failure can be changed between panels that share one service.
class FakeTranslation final : public TranslationService {
public:
    Availability answer = Availability::unsupported;
    bool fails = false;
    int checks = 0, translations = 0;
    QCoro::Task<Availability> availability(QString, QString) override
    {
        ++checks;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return answer;
    }
    QCoro::Task<QString> translate(QString text, std::optional<QString>, QString target) override
    {
        ++translations;
        // Puts the result off to a later turn of the event loop, so a panel cannot rely on having
        // it when the call returns.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (fails)
            throw std::runtime_error("断网了");
        // The result names its target, as in "zh-Hans:good morning", so one comparison shows that
        // both the language and the text were passed on.
        co_return target + QLatin1Char(':') + text;
    }
    QCoro::Task<QStringList> supportedLanguages() override { co_return QStringList(); }
};

std::optional<QString> english(const QString&) { return QStringLiteral("en"); }

} // namespace

TEST(LocalTextResultCacheTest, KeepsTheMostRecentlyStoredKeys)
{
    LocalTextResultCache cache;
    // Fills the cache to its limit with k0 to k255. store takes the value first and the key
    // second.
    for (int i = 0; i < 256; ++i)
        cache.store(QString::number(i), QStringLiteral("k%1").arg(i));
    // Storing k0 again replaces its value and makes it the newest, which leaves k1 as the oldest.
    cache.store(QStringLiteral("again"), QStringLiteral("k0"));
    // Reading does not renew an entry: k1 is read here and is still the one dropped when k256
    // comes in.
    EXPECT_EQ(cache.value(QStringLiteral("k1")), QStringLiteral("1"));
    cache.store(QStringLiteral("new"), QStringLiteral("k256"));
    EXPECT_FALSE(cache.value(QStringLiteral("k1")));
    EXPECT_EQ(cache.value(QStringLiteral("k0")), QStringLiteral("again"));
    EXPECT_EQ(cache.count(), 256);
    cache.clear();
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(LocalTextResultCache::translationKey(QStringLiteral("zh-Hans"), QStringLiteral("hi")),
              QStringLiteral("translation:zh-Hans:hi"));
}

TEST(MessageTranslationViewTest, AnswersByAvailabilityAndCachesFinishedTranslations)
{
    // A result left by an earlier test would answer at once, and the service would never be asked.
    LocalTextResultCache::shared().clear();
    auto service = std::make_shared<FakeTranslation>();

    MessageTranslationView unsupported(QStringLiteral("good morning"), QStringLiteral("zh-Hans"), false, service, &english);
    ASSERT_TRUE(waitUntil([&] { return !unsupported.loading(); }));
    EXPECT_EQ(unsupported.status(), QStringLiteral("系统暂不支持这两种语言之间的翻译。"));
    EXPECT_EQ(unsupported.actionTitle(), QStringLiteral("重试翻译"));

    service->answer = TranslationService::Availability::supported;
    MessageTranslationView automatic(QStringLiteral("good morning"), QStringLiteral("zh-Hans"), false, service, &english);
    // With the languages supported but not installed, the panel stops and waits for a click;
    // nothing is translated on its own.
    ASSERT_TRUE(waitUntil([&] { return automatic.needsDownload(); }));
    EXPECT_EQ(automatic.actionTitle(), QStringLiteral("下载语言包并翻译"));
    EXPECT_EQ(service->translations, 0);
    // The service still answers supported after the click, so it is the click that lets the
    // translation go ahead.
    automatic.actionButton()->click();
    ASSERT_TRUE(waitUntil([&] { return automatic.translated().has_value(); }));
    EXPECT_EQ(*automatic.translated(), QStringLiteral("zh-Hans:good morning"));

    // Another view of the same text answers from the cache, without asking the service.
    const int checks = service->checks;
    // Read without any waiting, so a cached result has to be in place once the constructor
    // returns.
    MessageTranslationView cached(QStringLiteral("good morning"), QStringLiteral("zh-Hans"), false, service, &english);
    EXPECT_EQ(cached.translated(), QStringLiteral("zh-Hans:good morning"));
    EXPECT_EQ(service->checks, checks);

    service->answer = TranslationService::Availability::installed;
    service->fails = true;
    // A different text, as "good morning" is in the cache by now and would never reach the failing
    // service.
    MessageTranslationView failing(QStringLiteral("good night"), QStringLiteral("zh-Hans"), true, service, &english);
    ASSERT_TRUE(waitUntil([&] { return failing.status().has_value() && !failing.loading(); }));
    EXPECT_EQ(*failing.status(), QStringLiteral("翻译未完成：断网了"));
    EXPECT_EQ(failing.actionTitle(), QStringLiteral("重试翻译"));

    // Already in the target language: nothing unless asked for, then a note and no button.
    MessageTranslationView same(QStringLiteral("hello"), QStringLiteral("en"), false, service, &english);
    // The recogniser says en for every text, so a target of en makes source and target the same.
    EXPECT_FALSE(same.isVisibleForText());
    MessageTranslationView asked(QStringLiteral("hello"), QStringLiteral("en"), true, service, &english);
    EXPECT_EQ(asked.bodyText(), QStringLiteral("原文已是目标语言"));
    EXPECT_FALSE(asked.actionTitle());
    LocalTextResultCache::shared().clear();
}

TEST(MessageTranslationViewTest, TheProductionServiceAnswersUnsupportedAndListsNothing)
{
    // Both calls have to return and not throw; on this answer a panel ends with the unsupported
    // note and the retry button, as in the test above.
    auto service = TranslationService::unavailable();
    EXPECT_EQ(runTask(service->availability(QStringLiteral("hi"), QStringLiteral("zh-Hans"))),
              TranslationService::Availability::unsupported);
    EXPECT_TRUE(runTask(service->supportedLanguages()).isEmpty());
}

TEST(MessageTranslationViewTest, TheTextIsRecognisedOnceHoweverOftenItIsLaidOut)
{
    LocalTextResultCache::shared().clear();
    auto service = std::make_shared<FakeTranslation>();
    service->answer = TranslationService::Availability::installed;
    int recognitions = 0;
    // Holds the counter by reference, so the counter is declared before the panel and outlives it.
    const auto counting = [&](const QString&) -> std::optional<QString> {
        ++recognitions;
        return QStringLiteral("en");
    };
    // Recognition reads the whole text, which a peer can make half a megabyte long.
    MessageTranslationView view(QStringLiteral("good morning"), QStringLiteral("zh-Hans"), false, service, counting);
    ASSERT_TRUE(waitUntil([&] { return view.translated().has_value(); }));
    // Six widths from 100 to 350 and then 300 once more: seven measurements on top of the finished
    // translation, all from a single recognition.
    for (int width = 100; width < 400; width += 50)
        (void)view.sizeForWidth(width);
    view.resize(300, view.sizeForWidth(300).height());
    EXPECT_EQ(recognitions, 1);
}

// The heading "译文" and a note on why there is no translation are secondary texts: grey, never
// as strong as the black (white in dark) of a translated text, also in a panel already on screen
// when the appearance switches (the light grey is nearly black on the dark panel).
TEST(MessageTranslationViewTest, TheHeadingAndTheNoteAreDrawnInTheSecondaryGrey)
{
    AppearanceRestore restore;
    LocalTextResultCache::shared().clear();
    // Left at its default answer, unsupported, which gives a panel with both the heading and a
    // note and puts nothing in the cache for the next round.
    auto service = std::make_shared<FakeTranslation>();
    for (const AppearanceSwitchCase& c : appearanceSwitchCases) {
        SCOPED_TRACE(c.name);
        switchAppearance(c.madeIn);
        // The panel is translucent: it is drawn over the conversation's opaque background.
        QWidget host;
        host.setAutoFillBackground(true);
        auto* view = new MessageTranslationView(QStringLiteral("good morning"), QStringLiteral("zh-Hans"), false,
                                                service, &english, &host);
        // The note exists only once the service has answered. The size is taken after that, so
        // there is room for it, and the label search below reads the status.
        ASSERT_TRUE(waitUntil([&] { return !view->loading(); }));
        view->adjustSize();
        host.resize(view->size());
        host.show();
        switchAppearance(c.shownIn);
        QList<const QLabel*> secondary;
        for (const QLabel* label : view->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("译文") || label->text() == *view->status())
                secondary.append(label);
        // Exactly the heading and the note; a missing one would otherwise leave its colour
        // unchecked.
        ASSERT_EQ(secondary.size(), 2);
        expectInkedIn(host.grab().toImage(), &host, secondary, DesignTokens::secondaryLabel().resolve(c.shownIn));
    }
}
