/*
 * Drives the about page through its own buttons and fields and checks what reaches the
 * preferences, the updater and the disk. The fixture builds a page over shared preferences and an
 * updater, and a replaced file chooser hands back whatever path the test put in chosenPath. A test
 * therefore sets that path before it clicks the export button, then reads the file and the page's
 * status. Two plain tests at either end check the version text and the diagnostics text without a
 * page, and one compares link styles after a switch of appearance.
 */
#include "Tessarin/Services/DirectUpdateButton.h"
#include "Tessarin/Services/DirectUpdater.h"
#include "Tessarin/Settings/AboutSettingsView.h"
#include "Tessarin/Settings/DiagnosticsExport.h"
#include "Tessarin/Settings/SettingsInfoSheet.h"
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/SwitchedScreens.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace tessarin;
using namespace tessarin::test;

namespace {

class AboutSettingsViewTest : public ::testing::Test {
protected:
    // The result belongs to the fixture and is valid until the next call, which replaces the page.
    AboutSettingsView* makePage()
    {
        // The chooser runs at each export and reads chosenPath at that moment, so a test can
        // change the answer between clicks on the same page. An empty path stands for a cancelled
        // dialog.
        page = std::make_unique<AboutSettingsView>(&s.preferences, &updater, [this](QWidget*, const QString& proposed) {
            proposals.append(proposed);
            return chosenPath;
        });
        page->show();
        return page.get();
    }
    // A file that cannot be opened reads as empty text, so a missing export shows up as a wrong
    // line count and not as a crash.
    QString readExport() const
    {
        QFile file(chosenPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Members are destroyed in reverse order. The page holds pointers to these preferences and to
    // the updater, and its chooser captures the fixture, so the page has to stay the last member.
    SettingsSurroundings s;
    // The address is asked for through a function. It points at the local machine, so a check
    // started here does not leave it.
    DirectUpdater updater{&s.settings, [] { return QUrl(QStringLiteral("http://127.0.0.1:9")); }};
    QString chosenPath;
    QStringList proposals;
    std::unique_ptr<AboutSettingsView> page;
};

} // namespace

// Each missing part is replaced on its own: no version with build 118 gives "? (118)". Called
// without arguments the function has to find both values itself, so that result may hold no
// question mark.
TEST(AboutVersionTextTest, MissingValuesShowAQuestionMark)
{
    EXPECT_EQ(AboutSettingsView::versionText(QStringLiteral("1.4.2"), QStringLiteral("118")), QStringLiteral("1.4.2 (118)"));
    EXPECT_EQ(AboutSettingsView::versionText(std::nullopt, QStringLiteral("118")), QStringLiteral("? (118)"));
    EXPECT_EQ(AboutSettingsView::versionText(std::nullopt, std::nullopt), QStringLiteral("? (?)"));
    EXPECT_FALSE(AboutSettingsView::versionText().contains(QLatin1Char('?')));
}

TEST_F(AboutSettingsViewTest, TheServerFieldStoresExactlyWhatIsTyped)
{
    makePage();
    QLineEdit* field = page->serverField();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("使用默认服务器"));
    // The blanks at both ends are deliberate: trimming or tidying the address while it is typed
    // would fail the comparison below.
    QTest::keyClicks(field, QStringLiteral(" https://chat.example.org "));
    EXPECT_EQ(s.preferences.values().serverURL, QStringLiteral(" https://chat.example.org "));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(s.preferences.values().serverURL, QString());
    // The other direction: a change made to the record from elsewhere has to appear in the field
    // of the open page.
    s.preferences.update([](AppPreferenceValues& v) { v.serverURL = QStringLiteral("https://other.example"); });
    EXPECT_EQ(field->text(), QStringLiteral("https://other.example"));
}

TEST_F(AboutSettingsViewTest, SheetsOpenFromTheirButtonsAndCloseWithDoneOrReturn)
{
    makePage();
    struct Case {
        const char* name;
        QPushButton* button;
        // A function and not a pointer, because no sheet exists when the table is built; it is
        // asked again after the click and after closing.
        std::function<SettingsInfoSheet*()> sheet;
        QString title;
        Qt::Key closeKey;
    };
    // Between them the two rows cover both keys, Return on the main block and Enter on the keypad.
    const Case cases[] = {
        {"help", page->helpButton(), [this] { return page->helpSheet(); }, QStringLiteral("Tessarin 使用帮助"), Qt::Key_Return},
        {"privacy", page->privacyButton(), [this] { return page->privacySheet(); }, QStringLiteral("隐私说明"), Qt::Key_Enter},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.sheet()) << c.name;
        QTest::mouseClick(c.button, Qt::LeftButton);
        SettingsInfoSheet* sheet = c.sheet();
        ASSERT_TRUE(sheet) << c.name;
        EXPECT_TRUE(sheet->isVisible()) << c.name;
        EXPECT_EQ(sheet->windowTitle(), c.title) << c.name;
        QTest::keyClick(sheet, c.closeKey);
        // Deletion through deleteLater waits for the event loop, which does not run here.
        // Delivering those events by hand lets the next line see whether the page has let go of
        // the sheet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(c.sheet()) << c.name;
    }
    QTest::mouseClick(page->helpButton(), Qt::LeftButton);
    ASSERT_TRUE(page->helpSheet());
    QTest::mouseClick(page->helpSheet()->doneButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page->helpSheet());
}

TEST_F(AboutSettingsViewTest, TheUpdateButtonFollowsTheUpdater)
{
    makePage();
    EXPECT_TRUE(page->updateButton()->isEnabled());
    EXPECT_EQ(page->updateButton()->text(), QStringLiteral("检查更新"));
    // The spy has to listen before the click, or a check that ends quickly could be missed and the
    // wait below would run out.
    QSignalSpy finished(&updater, &DirectUpdater::checkFinished);
    QTest::mouseClick(page->updateButton(), Qt::LeftButton);
    // A check is under way against a server that is not there.
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_FALSE(page->updateButton()->isEnabled());
    // Twenty seconds is only the upper bound; the wait ends as soon as the signal arrives.
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(page->updateButton()->isEnabled());
    // A page without an updater is allowed, and its button stays off since there is nothing to
    // ask.
    AboutSettingsView orphan(&s.preferences, nullptr);
    EXPECT_FALSE(orphan.updateButton()->isEnabled());
}

TEST_F(AboutSettingsViewTest, TheDiagnosticsFileHoldsTheProgramAndMachineAndNothingOfTheAccount)
{
    // Puts an address in the record that must not turn up in the export; without it the check for
    // that name further down would prove nothing.
    s.preferences.update([](AppPreferenceValues& v) { v.serverURL = QStringLiteral("https://private.example.net"); });
    makePage();
    EXPECT_TRUE(page->statusLabel()->isHidden());
    chosenPath = s.folder.filePath(QStringLiteral("Tessarin-diagnostics.txt"));
    // The stamp has whole seconds only. An export at 12:00:00.700 is written as 12:00:00, which
    // would lie before an unadjusted start time, hence the second of slack.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QTest::mouseClick(page->diagnosticsButton(), Qt::LeftButton);
    EXPECT_EQ(proposals, QStringList{QStringLiteral("Tessarin-diagnostics.txt")});
    EXPECT_EQ(page->diagnosticsStatus(), QStringLiteral("诊断信息已导出。"));
    EXPECT_FALSE(page->statusLabel()->isHidden());
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("诊断信息已导出。"));

    const QString text = readExport();
    // With no line break at the end, splitting gives exactly the six lines and no empty seventh.
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    EXPECT_FALSE(text.startsWith(QChar(0xFEFF)));
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6) << text.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Tessarin diagnostics"));
    EXPECT_EQ(lines[1], QStringLiteral("App version: ") + AboutSettingsView::versionText());
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("OS: "))) << lines[2].toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("Architecture: ") + QSysInfo::buildCpuArchitecture());
    const QRegularExpression stamp(QStringLiteral("^Generated: (\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)$"));
    const auto match = stamp.match(lines[4]);
    ASSERT_TRUE(match.hasMatch()) << lines[4].toStdString();
    const QDateTime generated = QDateTime::fromString(match.captured(1), Qt::ISODate);
    EXPECT_GE(generated, before);
    EXPECT_LE(generated, QDateTime::currentDateTimeUtc().addSecs(1));
    EXPECT_EQ(lines[5], QStringLiteral("Chat contents, account identifiers, keys and tokens are not included."));
    EXPECT_FALSE(text.contains(QStringLiteral("private.example.net")));
    EXPECT_FALSE(text.contains(QSysInfo::machineHostName()));

    // A second export replaces the file; a cancelled one leaves file and status alone.
    QFile::resize(chosenPath, 3);
    QTest::mouseClick(page->diagnosticsButton(), Qt::LeftButton);
    // The file was cut to three bytes just before, too few to hold five line breaks, so six lines
    // show that the export wrote its text again.
    EXPECT_EQ(readExport().split(QLatin1Char('\n')).size(), 6);
    // Remembers the good file, because clearing chosenPath is how the test cancels the dialog.
    const QString kept = chosenPath;
    chosenPath.clear();
    QTest::mouseClick(page->diagnosticsButton(), Qt::LeftButton);
    EXPECT_EQ(page->diagnosticsStatus(), QStringLiteral("诊断信息已导出。"));

    // A folder that is not there fails with the system's reason.
    chosenPath = s.folder.filePath(QStringLiteral("gone/Tessarin-diagnostics.txt"));
    QTest::mouseClick(page->diagnosticsButton(), Qt::LeftButton);
    ASSERT_TRUE(page->diagnosticsStatus());
    EXPECT_TRUE(page->diagnosticsStatus()->startsWith(QStringLiteral("导出失败：")));
    // Only the length is compared: the reason after the prefix comes from the system, and its
    // wording can differ between machines.
    EXPECT_GT(page->diagnosticsStatus()->size(), QStringLiteral("导出失败：").size());
    EXPECT_TRUE(QFile::exists(kept));
}

// The page open while light and dark switch: "隐私说明" and "导出诊断信息" kept the link shade of the
// appearance the page was made in.
TEST_F(AboutSettingsViewTest, TheLinksTakeTheShadeOfTheAppearanceSwitchedTo)
{
    const ScreenMakers pages{{"about", [this]() -> std::unique_ptr<QWidget> {
        return std::make_unique<AboutSettingsView>(&s.preferences, &updater, [](QWidget*, const QString&) { return QString(); });
    }}};
    compareSwitchedWithMade(pages, [](QWidget& switched, QWidget& made) {
        const auto links = [](QWidget& page) {
            // The cast holds because the one maker in the list above builds this type; another
            // kind of page added there would need its own comparison.
            const auto& about = static_cast<AboutSettingsView&>(page);
            return QStringList{about.privacyButton()->styleSheet(), about.diagnosticsButton()->styleSheet()};
        };
        EXPECT_EQ(links(switched), links(made));
    });
}

TEST(DiagnosticsExportTest, TheTimeIsWrittenInUtcWhateverTheZone)
{
    // Shanghai is eight hours ahead of UTC, so 15:12:19.640 there becomes 07:12:19Z. The 640
    // milliseconds are dropped and not rounded up to second 20.
    DiagnosticsExport::Environment environment{QStringLiteral("? (?)"), QStringLiteral("Debian"), QStringLiteral("x86_64"),
                                               QDateTime(QDate(2026, 12, 15), QTime(15, 12, 19, 640),
                                                         QTimeZone(QByteArrayLiteral("Asia/Shanghai")))};
    EXPECT_EQ(DiagnosticsExport::text(environment),
              QStringLiteral("Tessarin diagnostics\nApp version: ? (?)\nOS: Debian\nArchitecture: x86_64\n"
                             "Generated: 2026-12-15T07:12:19Z\n"
                             "Chat contents, account identifiers, keys and tokens are not included."));
}
