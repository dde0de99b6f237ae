/*
 * Drives a translation language pack sheet on top of a fake pack service and checks its texts,
 * pickers and buttons after each answer. A test fills the shared fake first, then opens the sheet,
 * lets the asynchronous check finish with settle(), and only then reads the widgets. The fake
 * stays in the hands of the fixture, so a test can also read back which pairs were checked or
 * prepared. The sheet is held through a pointer that notices its deletion, because closing it
 * destroys it.
 */
#include "Tessarin/Design/Spinner.h"
#include "Tessarin/Settings/LanguagePicker.h"
#include "Tessarin/Settings/TranslationLanguagePackagesView.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/settings/FakeLanguagePacks.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

namespace tessarin::test {
namespace {

using Status = TranslationLanguagePacks::Status;

class TranslationLanguagePackagesViewTest : public ::testing::Test {
protected:
    // Deletes the sheet if a test left one open, then delivers deletions that Qt still has queued,
    // so that no widget lives on into the next test.
    void TearDown() override
    {
        delete sheet;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Replaces any sheet that is still open, so a test can call it repeatedly. The Chinese locale
    // fixes the starting pair at zh-Hans to en and the language of the texts compared below.
    TranslationLanguagePackagesView* open(std::shared_ptr<TranslationLanguagePacks> with)
    {
        delete sheet;
        sheet = new TranslationLanguagePackagesView(std::move(with), QLocale(QStringLiteral("zh_CN")));
        sheet->show();
        return sheet;
    }
    // Waits for the pair check of the pair on screen.
    void settle()
    {
        // Both conditions are needed: the checking text covers the pair check, and isWorking()
        // covers a download. A failed ASSERT leaves this helper alone; the calling test runs on.
        ASSERT_TRUE(waitUntil([&] { return sheet->statusLabel()->text() != QStringLiteral("正在检查…") && !sheet->isWorking(); }));
        QCoreApplication::processEvents();
    }
    // Picks a language as a user would and waits until the latest check recorded by the fake is
    // for the new pair. Call it only for a language that differs from the current one, since
    // setting the same index again signals no change.
    void choose(LanguagePicker* picker, const QString& identifier)
    {
        picker->setCurrentIndex(picker->findData(identifier));
        ASSERT_TRUE(waitUntil([&] { return packs->checked.endsWith(sheet->source() + u':' + sheet->target()); }));
        // The wait ends when the fake has recorded the request; this pass through the event loop
        // lets the answer reach the label and button.
        QCoreApplication::processEvents();
    }
    QString status() const { return sheet->statusLabel()->text(); }

    std::shared_ptr<FakeLanguagePacks> packs = std::make_shared<FakeLanguagePacks>();
    // QPointer turns null when the sheet is destroyed, so deleting it again after a close does
    // nothing and the last test can ask isNull().
    QPointer<TranslationLanguagePackagesView> sheet;
};

TEST_F(TranslationLanguagePackagesViewTest, WithoutATranslationServiceTheSheetSaysSoAndOffersNoDownload)
{
    open(TranslationLanguagePacks::system());
    settle();
    EXPECT_EQ(status(), QStringLiteral("本机没有可用的翻译服务，语言包无法下载。"));
    // With no service the download stays disabled even though the starting pair has two different
    // languages.
    EXPECT_FALSE(sheet->downloadButton()->isEnabled());
    // The service lists nothing: only the two chosen languages remain.
    EXPECT_EQ(sheet->sourcePicker()->languages(), (QStringList{QStringLiteral("en"), QStringLiteral("zh-Hans")}));
    EXPECT_TRUE(sheet->doneButton()->isEnabled());
}

TEST_F(TranslationLanguagePackagesViewTest, OffersTheSortedUnionNamedInTheInterfaceLanguage)
{
    // Unsorted, with en twice and without zh-Hans: the pickers must sort, drop the duplicate and
    // add the chosen language that the service did not list.
    packs->languages = {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("en")};
    open(packs);
    // Read before settle(), so the service's list has not been merged yet and the picker holds
    // just the starting pair, source first.
    EXPECT_EQ(sheet->sourcePicker()->languages(), (QStringList{QStringLiteral("zh-Hans"), QStringLiteral("en")}));
    EXPECT_EQ(sheet->locale().name(), QStringLiteral("zh_CN"));
    settle();
    const QStringList sorted{QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("ko"), QStringLiteral("zh-Hans")};
    EXPECT_EQ(sheet->sourcePicker()->languages(), sorted);
    EXPECT_EQ(sheet->targetPicker()->languages(), sorted);
    // Refilling the pickers must not move the selection, although zh-Hans went from first place to
    // last.
    EXPECT_EQ(sheet->sourcePicker()->currentLanguage(), QStringLiteral("zh-Hans"));
    EXPECT_EQ(sheet->targetPicker()->currentText(), QStringLiteral("英语"));
}

TEST_F(TranslationLanguagePackagesViewTest, EachPairShowsItsStateAndTheButtonFollows)
{
    packs->languages = {QStringLiteral("ja")};
    // Keys are source:target. A pair without an entry, such as the starting zh-Hans:en, reads as
    // supported but still to be downloaded.
    packs->statuses.insert(QStringLiteral("zh-Hans:ja"), Status::installed);
    packs->statuses.insert(QStringLiteral("en:ja"), Status::unsupported);
    open(packs);
    settle();
    EXPECT_EQ(status(), QStringLiteral("这组语言尚需下载系统语言包。"));
    EXPECT_TRUE(sheet->downloadButton()->isEnabled());
    EXPECT_EQ(sheet->downloadButton()->text(), QStringLiteral("下载语言包"));

    struct Case {
        const char* source;
        const char* target;
        const char* status;
        const char* button;
        bool enabled;
    };
    // The order matters: each row differs from the pair before it in one picker. From zh-Hans:en
    // the target becomes ja, then the source en, then the source ja, and last the target en.
    const Case cases[] = {
        {"zh-Hans", "ja", "语言包已安装，可在本机使用。", "语言包已就绪", false},
        {"en", "ja", "当前系统不支持这组语言。", "下载语言包", false},
        {"ja", "ja", "请选择不同的两种语言。", "下载语言包", false},
        {"ja", "en", "这组语言尚需下载系统语言包。", "下载语言包", true},
    };
    for (const Case& c : cases) {
        // An unchanged picker is skipped, because choosing its current language would trigger no
        // new check to wait for.
        if (sheet->source() != QLatin1String(c.source))
            choose(sheet->sourcePicker(), QString::fromLatin1(c.source));
        if (sheet->target() != QLatin1String(c.target))
            choose(sheet->targetPicker(), QString::fromLatin1(c.target));
        EXPECT_EQ(status(), QString::fromUtf8(c.status)) << c.source << ":" << c.target;
        EXPECT_EQ(sheet->downloadButton()->text(), QString::fromUtf8(c.button)) << c.source << ":" << c.target;
        EXPECT_EQ(sheet->downloadButton()->isEnabled(), c.enabled) << c.source << ":" << c.target;
    }
}

TEST_F(TranslationLanguagePackagesViewTest, ALateAnswerForAnEarlierPairIsDropped)
{
    // The first pair is marked installed so that its late answer would be visible: if it were
    // applied to en:en, isInstalled() would turn true.
    packs->statuses.insert(QStringLiteral("zh-Hans:en"), Status::installed);
    open(packs);
    // The pair changes before the first answer arrives.
    sheet->sourcePicker()->setCurrentIndex(sheet->sourcePicker()->findData(QStringLiteral("en")));
    settle();
    EXPECT_EQ(status(), QStringLiteral("请选择不同的两种语言。"));
    EXPECT_FALSE(sheet->isInstalled());
}

TEST_F(TranslationLanguagePackagesViewTest, ADownloadLocksThePickersThenReportsItsOutcome)
{
    open(packs);
    settle();
    sheet->downloadButton()->click();
    // These checks run right after the click, before the event loop turns, so they see the sheet
    // in the middle of its work.
    EXPECT_TRUE(sheet->isWorking());
    EXPECT_EQ(status(), QStringLiteral("等待系统准备语言包…"));
    EXPECT_FALSE(sheet->progress()->isHidden());
    EXPECT_FALSE(sheet->sourcePicker()->isEnabled());
    EXPECT_FALSE(sheet->targetPicker()->isEnabled());
    EXPECT_FALSE(sheet->downloadButton()->isEnabled());
    EXPECT_TRUE(sheet->doneButton()->isEnabled());
    settle();
    // One click leads to one preparation, for the pair that was on screen.
    EXPECT_EQ(packs->prepared, QStringList{QStringLiteral("zh-Hans:en")});
    EXPECT_EQ(status(), QStringLiteral("语言包已安装，可在本机使用。"));
    EXPECT_EQ(sheet->downloadButton()->text(), QStringLiteral("语言包已就绪"));
    EXPECT_FALSE(sheet->downloadButton()->isEnabled());
    EXPECT_TRUE(sheet->progress()->isHidden());
    EXPECT_TRUE(sheet->sourcePicker()->isEnabled());

    // A preparation that throws shows why; one that ends without the pack asks to retry.
    const std::pair<std::exception_ptr, const char*> outcomes[] = {
        {std::make_exception_ptr(std::runtime_error("磁盘已满")), "准备未完成：磁盘已满"},
        {nullptr, "准备未完成，请重试。"},
    };
    // From here a preparation ends without installing anything. Clearing the statuses makes
    // zh-Hans:en downloadable again for the new sheets.
    packs->installOnPrepare = false;
    packs->statuses.clear();
    for (const auto& [error, text] : outcomes) {
        packs->prepareError = error;
        open(packs);
        settle();
        sheet->downloadButton()->click();
        settle();
        EXPECT_EQ(status(), QString::fromUtf8(text));
        // After a failure the pair still counts as supported and the button is live again, so the
        // user can retry.
        EXPECT_TRUE(sheet->downloadButton()->isEnabled()) << text;
        EXPECT_TRUE(sheet->isSupported());
    }
}

TEST_F(TranslationLanguagePackagesViewTest, DoneAndEscapeClose)
{
    for (bool escape : {false, true}) {
        open(packs);
        settle();
        if (escape)
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            sheet->doneButton()->click();
        // Closing only schedules the deletion, and Qt holds such events back from an ordinary
        // processEvents() call here, so they are delivered by hand before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(sheet.isNull());
    }
}

} // namespace
} // namespace tessarin::test
