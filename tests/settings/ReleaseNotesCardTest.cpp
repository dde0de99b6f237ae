/*
 * Follows a release-notes record from the settings to a card over the window's content, and checks
 * when it appears, when the record is erased and how the card closes. In the fixture, present()
 * plays the part of a launch: it builds a new updater and presentation on the same settings. The
 * usual order is therefore storeNotes(), present(), then setMainReady(true). Previews chosen
 * through environment variables skip the wait and leave the stored record alone. The card's height
 * rules are tested on their own first, then with real notes.
 */
#include "Tessarin/Services/DirectUpdater.h"
#include "Tessarin/Settings/DirectWhatsNewCard.h"
#include "Tessarin/Settings/DirectWhatsNewPresentation.h"
#include "TessarinCore/Protocol/ClientReleaseIdentity.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/EnvironmentOverride.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace tessarin;
using namespace tessarin::test;

TEST(ReleaseNotesCardSizeTest, TheCardGrowsWithItsNotesWithinTheWindow)
{
    struct Case {
        double notes;
        double window;
        double height;
        double viewport;
    };
    // Every row keeps 274.5 between card height and viewport. Notes of 200 need 200 + 12 + 274.5 =
    // 486.5, which is under the limit of 0.8 × 720 = 576. In the third row 0.8 × 500 = 400 is
    // below the 440 minimum, and the window's limit wins. In the last, 0.8 × 1000 = 800 is cut to
    // 640.
    const Case cases[] = {
        {0, 720, 440, 165.5},      // the minimum
        {200, 720, 486.5, 212},    // fits its notes and the space below them
        {2000, 500, 400, 125.5},   // 0.8 of a short window
        {2000, 1000, 640, 365.5},  // never taller than 640
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(DirectWhatsNewCard::cardHeight(c.notes, c.window), c.height) << c.notes << " " << c.window;
        EXPECT_DOUBLE_EQ(DirectWhatsNewCard::notesViewport(c.height), c.viewport) << c.notes << " " << c.window;
    }
    // 200 - 274.5 would be negative, so the viewport stops at zero.
    EXPECT_DOUBLE_EQ(DirectWhatsNewCard::notesViewport(200), 0);
}

namespace {

class ReleaseNotesCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Values inherited from the shell could put a preview on screen in place of the stored
        // notes.
        environment.unset("TESSARIN_DEBUG_WHATS_NEW");
        environment.unset("TESSARIN_DEBUG_WHATS_NEW_APPEARANCE");
        window.resize(1000, 720);
        content = new QWidget(&window);
        content->setGeometry(window.rect());
        window.show();
    }
    // The text is taken from the notes field at the time of the call, so a test that wants other
    // notes has to assign them first.
    void storeNotes(const QString& build)
    {
        s.settings.setValue(DirectReleaseNotes::defaultsKey, DirectReleaseNotes{QStringLiteral("2.0"), build, notes}.toJson());
    }
    bool stored() const { return s.settings.contains(DirectReleaseNotes::defaultsKey); }
    // Before a second call, delete the old presentation: it was given a pointer to the updater
    // that is replaced here.
    void present()
    {
        updater = std::make_unique<DirectUpdater>(&s.settings, [] { return QUrl(); });
        // Links are recorded and reported as opened, so no browser starts.
        presentation = new DirectWhatsNewPresentation(updater.get(), content, [this](const QUrl& url) {
            opened.append(url);
            return true;
        });
    }

    EnvironmentOverride environment;
    SettingsSurroundings s;
    // Three ways to begin a line, a bullet with a space, two hyphens without one, and nothing, all
    // of which the card turns into "- ".
    QString notes = QStringLiteral("• 语音通话更稳定\n--修复已知问题\n新增收藏标签");
    QWidget window;
    QWidget* content;
    std::unique_ptr<DirectUpdater> updater;
    DirectWhatsNewPresentation* presentation = nullptr;
    QList<QUrl> opened;
};

} // namespace

TEST_F(ReleaseNotesCardTest, TheNotesOfThisBuildShowOnceTheWindowIsReadyAndOnlyOnce)
{
    storeNotes(ClientReleaseIdentity::build());
    present();
    // The record must outlast the wait, so that a launch that ends before the window is ready can
    // still show the notes next time.
    EXPECT_FALSE(presentation->cardShown());
    EXPECT_TRUE(stored());
    presentation->setMainReady(true);
    ASSERT_TRUE(presentation->cardShown());
    DirectWhatsNewCard* card = presentation->card();
    // On screen, the record is gone: quitting now does not bring it back.
    EXPECT_FALSE(stored());
    // The card still takes clicks while the content is disabled, so it cannot be an ordinary child
    // of it: Qt disables children along with their parent.
    EXPECT_FALSE(content->isEnabled());
    EXPECT_EQ(presentation->geometry(), content->geometry());
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Tessarin 2.0"));
    EXPECT_EQ(card->lines(), (QStringList{QStringLiteral("- 语音通话更稳定"), QStringLiteral("- 修复已知问题"),
                                          QStringLiteral("- 新增收藏标签")}));
    EXPECT_EQ(card->width(), 560);
    EXPECT_EQ(card->height(), 440);
    EXPECT_EQ(card->geometry().center(), presentation->rect().center());
    EXPECT_EQ(card->accessibleName(), QStringLiteral("新版本说明"));
    EXPECT_EQ(card->closeButton()->accessibleName(), QStringLiteral("关闭"));
    // Where the platform gives no window the focus, no widget can have it, so focus is only
    // demanded when there is a focus window.
    EXPECT_TRUE(card->closeButton()->hasFocus() || !QApplication::focusWindow());

    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(presentation->cardShown());
    EXPECT_FALSE(presentation->isVisible());
    EXPECT_TRUE(content->isEnabled());
    EXPECT_FALSE(updater->releaseNotes());
    // Becoming ready a second time must not bring the card back, since closing it cleared the
    // updater's notes.
    presentation->setMainReady(false);
    presentation->setMainReady(true);
    EXPECT_FALSE(presentation->cardShown());

    // The next launch has nothing to show.
    delete presentation;
    present();
    presentation->setMainReady(true);
    EXPECT_FALSE(presentation->cardShown());
}

TEST_F(ReleaseNotesCardTest, NotesOfAnotherBuildAreNotShown)
{
    // One above the running build is sure to differ from it. The record is kept, not dropped, when
    // the builds do not match.
    const qlonglong running = ClientReleaseIdentity::build().toLongLong();
    storeNotes(QString::number(running + 1));
    present();
    presentation->setMainReady(true);
    EXPECT_FALSE(presentation->cardShown());
    EXPECT_TRUE(stored());
}

TEST_F(ReleaseNotesCardTest, EscapeAndTheDownloadLinkCloseTheCard)
{
    for (const bool viaLink : {false, true}) {
        // Showing the card erases the record, so each round has to store it again.
        storeNotes(ClientReleaseIdentity::build());
        delete presentation;
        present();
        presentation->setMainReady(true);
        ASSERT_TRUE(presentation->cardShown());
        if (viaLink)
            QTest::mouseClick(presentation->card()->tryButton(), Qt::LeftButton);
        else
            QTest::keyClick(presentation->card()->closeButton(), Qt::Key_Escape);
        EXPECT_FALSE(presentation->cardShown()) << viaLink;
    }
    // Two rounds but a single link: Escape closes the card without opening anything.
    EXPECT_EQ(opened, QList<QUrl>{DirectWhatsNewCard::downloadPage});
}

TEST_F(ReleaseNotesCardTest, ADeveloperPreviewShowsAtOnceInTheChosenAppearanceAndKeepsTheStoredNotes)
{
    storeNotes(ClientReleaseIdentity::build());
    environment.set("TESSARIN_DEBUG_WHATS_NEW", QStringLiteral("long"));
    environment.set("TESSARIN_DEBUG_WHATS_NEW_APPEARANCE", QStringLiteral("dark"));
    present();
    ASSERT_TRUE(presentation->cardShown()); // not waiting for the window
    DirectWhatsNewCard* card = presentation->card();
    // The title tells the two sources apart, as the stored record says 2.0.
    EXPECT_EQ(card->titleLabel()->text(), QStringLiteral("Tessarin 0.02.02"));
    EXPECT_GT(card->lines().size(), 3);
    EXPECT_EQ(card->appearance(), Appearance::dark);
    QTest::mouseClick(card->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(stored());

    // Zero lines means that no card is expected. An empty forced value means the card takes the
    // appearance of the content, as with "Dark", which is not recognised because of its capital
    // letter.
    struct Case {
        const char* preview;
        const char* appearance;
        int lines;
        std::optional<Appearance> forced;
    };
    const Case cases[] = {
        {"1", "light", 3, Appearance::light},
        {"1", "Dark", 3, std::nullopt}, // exactly "dark" only
        {"yes", "dark", 0, Appearance::dark}, // no preview: the stored notes wait for the window
    };
    for (const Case& c : cases) {
        environment.set("TESSARIN_DEBUG_WHATS_NEW", QString::fromLatin1(c.preview));
        environment.set("TESSARIN_DEBUG_WHATS_NEW_APPEARANCE", QString::fromLatin1(c.appearance));
        delete presentation;
        present();
        EXPECT_EQ(presentation->cardShown(), c.lines > 0) << c.preview;
        if (presentation->cardShown()) {
            EXPECT_EQ(presentation->card()->lines().size(), c.lines) << c.preview;
            EXPECT_EQ(presentation->card()->appearance(), c.forced.value_or(DesignTokens::appearanceOf(content)))
                << c.appearance;
        }
    }
}

TEST_F(ReleaseNotesCardTest, LongNotesScrollWithAHintWhileMoreLiesBelow)
{
    // Forty lines overflow even the tallest card: its viewport of 365.5 would leave about nine
    // points for each.
    QStringList many;
    for (int i = 1; i <= 40; ++i)
        many.append(QStringLiteral("第 %1 项改进：会话列表、聊天窗口和设置页面的细节调整").arg(i));
    notes = many.join(QLatin1Char('\n'));
    storeNotes(ClientReleaseIdentity::build());
    window.resize(1000, 500);
    // No layout manages the content, so it has to be resized by hand after the window.
    content->setGeometry(window.rect());
    present();
    presentation->setMainReady(true);
    DirectWhatsNewCard* card = presentation->card();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->height(), 400);
    EXPECT_TRUE(card->notesScroll());
    EXPECT_TRUE(card->scrollHintShown());
    QScrollBar* bar = card->notesArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_FALSE(card->scrollHintShown());
    bar->setValue(0);
    EXPECT_TRUE(card->scrollHintShown());
    // A taller window gives the card more room, up to 640 points.
    window.resize(1000, 1000);
    // The open card follows the content's new size without another present().
    content->setGeometry(window.rect());
    EXPECT_EQ(card->height(), 640);

    // Nothing but blanks and bullets: an empty list at the minimum height.
    notes = QStringLiteral(" \n-\n • \n\t·");
    storeNotes(ClientReleaseIdentity::build());
    delete presentation;
    present();
    presentation->setMainReady(true);
    ASSERT_TRUE(presentation->card());
    EXPECT_TRUE(presentation->card()->lines().isEmpty());
    // The window is still 1000 high and would allow 640, so 440 here is the minimum and not the
    // window's limit.
    EXPECT_EQ(presentation->card()->height(), 440);
    EXPECT_FALSE(presentation->card()->notesScroll());
}
