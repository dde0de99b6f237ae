/*
 * Checks that text from outside, such as file names and server messages, is shown letter by letter
 * and never read by Qt as markup, and that long text is cut before it becomes costly to lay out.
 * The markup tests put hostile names through labels, tooltips, message boxes and the settings'
 * dialogs, then look at the resulting widgets: their text, their format and whether a picture made
 * them grow. The length tests compare the cut text with an expected one built from the same
 * characters.
 */
#include "Tessarin/Design/PlainText.h"
#include "Tessarin/Design/SettingsConfirmation.h"
#include "Tessarin/Design/TextHead.h"
#include "tests/support/HostileText.h"
#include "tests/support/ShownText.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QToolTip>

using namespace tessarin;
using namespace tessarin::test;

namespace {

// A picture big enough that a label which loaded it could not hide it in its size.
class ProbeImage {
public:
    // The picture is written while the probe is built and lies in the probe's own temporary
    // folder, so the probe has to outlive each widget that is tested with its markup.
    ProbeImage()
    {
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(m_folder.filePath(QStringLiteral("probe.png")));
    }
    QString markup() const { return QStringLiteral("a<img src=\"%1\">.txt").arg(m_folder.filePath(QStringLiteral("probe.png"))); }

private:
    TempFolder m_folder;
};

// Tells by size alone: the 400-pixel picture pushes the hint past 300, while the few lines of a
// name stay far below it.
bool showsAPicture(const QWidget* label)
{
    return label->sizeHint().height() >= 300;
}

} // namespace

TEST(PlainTextTest, EveryHostileTextReadsBackExactlyAsRichText)
{
    for (const QString& text : hostileNames()) {
        const QString rich = plainAsRichText(text);
        // Qt guesses the format of a tooltip from its text. If the escaped form didn't look like
        // rich text, Qt would show the escapes themselves instead of the name.
        EXPECT_TRUE(Qt::mightBeRichText(rich)) << qPrintable(text);
        EXPECT_EQ(textAsShown(rich), text) << qPrintable(text);
        EXPECT_EQ(textAsShown(plainToolTipData(text).toString()), text) << qPrintable(text);
    }
    // Empty input stays empty and gives an invalid variant, not a piece of markup around nothing.
    EXPECT_TRUE(plainAsRichText(QString()).isEmpty());
    EXPECT_FALSE(plainToolTipData(QString()).isValid());
}

// The picture would show if Qt took the text for markup: tooltips, labels and message boxes
// show the name literally and load nothing. The same with /dev/zero would read until killed.
TEST(PlainTextTest, APictureInANameIsNeverLoadedWhereverItIsShown)
{
    ProbeImage probe;
    // The control: a label left to guess the format must load the picture. Without it the checks
    // below would pass even if the picture could not be loaded at all.
    QLabel rich(probe.markup());
    ASSERT_TRUE(showsAPicture(&rich)) << "the probe must show where Qt reads markup";

    for (const QString& name : {probe.markup(), QStringLiteral("a<img src=\"&#47;dev&#47;zero\">.txt")}) {
        SCOPED_TRACE(name.toStdString());
        QLabel label;
        setPlainText(&label, name);
        EXPECT_FALSE(showsAPicture(&label));
        EXPECT_EQ(label.text(), name);

        QWidget widget;
        widget.resize(40, 40);
        widget.show();
        setPlainToolTip(&widget, name);
        EXPECT_EQ(textAsShown(widget.toolTip()), name);
        // Sent by hand, the event makes the widget show its tooltip at once, with no pointer
        // resting on it.
        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), widget.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&widget, &hover);
        QLabel* tip = visibleToolTip();
        ASSERT_NE(tip, nullptr);
        EXPECT_FALSE(showsAPicture(tip));
        QToolTip::hideText();

        showPlainToolTip(widget.mapToGlobal(QPoint(5, 5)), name, &widget);
        // Looked up again because the second tip need not be the same label as the first.
        tip = visibleToolTip();
        ASSERT_NE(tip, nullptr);
        EXPECT_FALSE(showsAPicture(tip));
        QToolTip::hideText();

        QMessageBox box;
        setPlainText(&box, name);
        setPlainInformativeText(&box, QStringLiteral("将“%1”移出群聊").arg(name));
        // Shown before its labels are searched, so they are checked in the state a user sees.
        box.show();
        EXPECT_EQ(box.informativeText(), QStringLiteral("将“%1”移出群聊").arg(name));
        int labels = 0;
        for (QLabel* shown : box.findChildren<QLabel*>()) {
            if (!shown->text().contains(name))
                continue;
            ++labels;
            EXPECT_FALSE(showsAPicture(shown));
            EXPECT_EQ(shown->textFormat(), Qt::PlainText);
        }
        // One label for the text and one for the informative text. The count proves that the loop
        // met both, as it would also pass with no label found.
        EXPECT_EQ(labels, 2);
    }
}

TEST(PlainTextTest, LongTextsAreCutWithinTheirLengthAtACharacterBoundary)
{
    // Three emoji of 2 units each and two joiners of 1 unit, 8 in all. With a limit of 10 one
    // family fits and a second would need 16, so the cut falls at 8.
    const QString family = QStringLiteral("👨‍👩‍👧"); // 8 units
    const QString accented = QStringLiteral("e\u0301");
    const QString emoji = QStringLiteral("😀");
    // One letter under thousands of marks: as long as a text of thousands of characters to lay out.
    const QString zalgo = QStringLiteral("a") + QString(20'000, QChar(0x0301));
    struct Case {
        const char* name;
        QString text;
        qsizetype limit;
        QString expected;
    };
    // The limit counts UTF-16 units and leaves out the ellipsis: 123456 with limit 5 keeps five
    // digits and adds the sign. A cut moves back to the last whole character, so limit 7 holds
    // three emoji of 2 units. Only when the first character alone is over the limit is it cut
    // inside, here after the letter and 99 marks.
    const Case cases[] = {
        {"short", QStringLiteral("名字"), 5, QStringLiteral("名字")},
        {"exactly the limit", QStringLiteral("12345"), 5, QStringLiteral("12345")},
        {"one over", QStringLiteral("123456"), 5, QStringLiteral("12345…")},
        {"families stay whole", family.repeated(4), 10, family + QStringLiteral("…")},
        {"marks stay with their letter", accented.repeated(6), 5, accented + accented + QStringLiteral("…")},
        {"surrogate pairs stay whole", emoji.repeated(1000), 7, emoji.repeated(3) + QStringLiteral("…")},
        {"surrogate pairs after an odd start", QStringLiteral("x") + emoji.repeated(1000), 6,
         QStringLiteral("x") + emoji.repeated(2) + QStringLiteral("…")},
        {"a character longer than the limit is cut in its marks", zalgo + QStringLiteral("b"), 100,
         zalgo.left(100) + QStringLiteral("…")},
        {"nothing", QString(), 3, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textHead(c.text, c.limit, true), c.expected) << c.name;

    const QString huge(1 << 20, QChar(u'名'));
    const QString tip = textAsShown(plainToolTipData(huge).toString());
    // For a tooltip the ellipsis is part of the limit, unlike in the cases above.
    EXPECT_EQ(characterCount(tip), toolTipCharacterLimit);
    EXPECT_TRUE(tip.endsWith(QChar(0x2026)));
    // Counted in characters this is a single one and would never reach the limit, so the length in
    // units has to be bounded too.
    const QString marks = textAsShown(plainToolTipData(QStringLiteral("a") + QString(1 << 20, QChar(0x0301))).toString());
    EXPECT_LE(marks.size(), toolTipCharacterLimit);
}

// Laying a colour emoji out costs as much as twenty letters: a message or a name of thousands of
// them is cut as early as that many letters would be, never inside a character.
TEST(PlainTextTest, EmojiCountAsTheirLayoutCostsTowardsTheShownLimit)
{
    const QString grin = QString::fromUcs4(U"\U0001F600");
    const QString heart = QStringLiteral("\u2764");
    const QString man = QString::fromUcs4(U"\U0001F468");
    const QString joined = QString::fromUcs4(U"\u200D\U0001F468");
    const QString ellipsis(QChar(0x2026));
    struct Case {
        const char* name;
        QString shown;
        QString expected;
    };
    // The expected numbers follow from a budget of 10000, with 20 for an emoji and 1 for a letter
    // or a joiner: 10000 / 20 = 500 pictographs. A selector costs 20 as well, which halves the
    // dingbats to 250. In the joined character the first man costs 20 and each further pair 21, so
    // 20 + 475 * 21 + 1 = 9996, and the next man would go over. 9000 letters and 50 emoji come to
    // exactly 10000 and stay whole.
    const Case cases[] = {
        {"pictographs in a message", shownText(grin.repeated(3300)), grin.repeated(500) + ellipsis},
        {"dingbats in a message", shownText(heart.repeated(3000)), heart.repeated(500) + ellipsis},
        {"dingbats with their selector", shownText((heart + QChar(0xFE0F)).repeated(3000)),
         (heart + QChar(0xFE0F)).repeated(250) + ellipsis},
        {"one character of joined emoji", shownText(man + joined.repeated(5000)), man + joined.repeated(475) + QChar(0x200D) + ellipsis},
        {"letters before an emoji past the cost", shownText(QString(9990, QChar(u'中')) + grin),
         QString(9990, QChar(u'中')) + ellipsis},
        {"letters alone as before", shownText(QString(10000, QChar(u'中'))), QString(10000, QChar(u'中'))},
        {"a few emoji among letters", shownText(QString(9000, QLatin1Char('a')) + grin.repeated(50)),
         QString(9000, QLatin1Char('a')) + grin.repeated(50)},
    };
    // Compared as a bool so that a failure prints the two lengths and not thousands of characters.
    for (const Case& c : cases)
        EXPECT_TRUE(c.shown == c.expected) << c.name << " " << c.shown.size() << " " << c.expected.size();
}

// Texts from the server (error messages) reach the settings' questions and notices.
TEST(PlainTextTest, SettingsQuestionsAndNoticesShowOutsideTextLiterally)
{
    using Show = std::function<QMessageBox*(const QString&)>;
    const Show sites[] = {
        [](const QString& text) { return askToConfirm(nullptr, QStringLiteral("退出登录？"), text, QStringLiteral("退出"), {}); },
        [](const QString& text) { return showSettingsNotice(nullptr, QStringLiteral("操作未完成"), text); },
    };
    for (const Show& show : sites) {
        for (const QString& text : hostileNames()) {
            // The QPointer turns null if the box goes away by itself, which keeps the delete at
            // the end of the loop valid in either case.
            QPointer<QMessageBox> box = show(text);
            EXPECT_EQ(box->informativeText(), text);
            bool found = false;
            for (QLabel* label : box->findChildren<QLabel*>()) {
                // Only the label that holds exactly this text is checked; the title and button
                // texts are not from outside.
                if (label->text() != text)
                    continue;
                found = true;
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << qPrintable(text);
                EXPECT_FALSE(label->openExternalLinks());
            }
            // Without this a box that altered the text would have no matching label and pass
            // unchecked.
            EXPECT_TRUE(found) << qPrintable(text);
            delete box;
        }
    }
}
