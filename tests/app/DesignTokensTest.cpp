/*
 * Pins down the values and behaviour the design layer gives the interface: the name hash and
 * avatar colour, colours with a light and a dark value, emoji fonts and time labels. A widget's
 * palette decides which value of a colour token applies, so the appearance tests set a palette on
 * a window, or switch the whole application, and read what labels, icons and tooltips then show.
 * The time tests pass in their own current time, but they set the default locale, which is shared
 * by the whole process.
 */
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/SearchField.h"
#include "Tessarin/Design/SettingsRow.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Design/Typography.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/ShownText.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QLocale>
#include <QRawFont>
#include <QScopeGuard>
#include <QTextLayout>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidget>

using namespace tessarin;

// The hash starts at 5381, and each scalar multiplies it by 33 and adds its value. For "abc": 5381
// * 33 + 97 = 177670, then * 33 + 98 = 5863208, then * 33 + 99 = 193485963.
TEST(DesignTokensTest, StableHashIsDjb2OverScalarValues)
{
    EXPECT_EQ(DesignTokens::stableHash(QString()), 5381u);
    EXPECT_EQ(DesignTokens::stableHash(QStringLiteral("abc")), 193485963u);
    // One scalar outside the Basic Multilingual Plane counts once, not as two UTF-16 units.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    // One round gives 177573 + 128512 = 306085. Hashing the two surrogates separately would take
    // two rounds and change the avatar colour of names with emoji.
    EXPECT_EQ(DesignTokens::stableHash(emoji), 5381u * 33u + 0x1F600u);
}

TEST(DesignTokensTest, DefaultAvatarHueComesFromTheHash)
{
    // The hue in degrees is the hash modulo 360: 5381 leaves 341 for the empty name, and 193485963
    // leaves 3 for "abc". The tolerance allows for the integers QColor keeps its components in,
    // yet 1e-4 of a turn is 0.036 degrees, far less than a step to the next hue.
    const QColor empty = DesignTokens::defaultAvatarColor(QString());
    EXPECT_NEAR(empty.hsvHueF(), 341.0 / 360.0, 1e-4);
    EXPECT_NEAR(empty.hsvSaturationF(), 0.42, 1e-3);
    EXPECT_NEAR(empty.valueF(), 0.68, 1e-3);
    EXPECT_NEAR(DesignTokens::defaultAvatarColor(QStringLiteral("abc")).hsvHueF(), 3.0 / 360.0, 1e-4);
}

TEST(DesignTokensTest, AliasesAndAppearance)
{
    EXPECT_EQ(DesignTokens::chatBackground().light, DesignTokens::contentBackground().light);
    EXPECT_EQ(DesignTokens::chatBackground().dark, DesignTokens::contentBackground().dark);
    EXPECT_EQ(DesignTokens::brandGreen().light, DesignTokens::accent().light);
    EXPECT_EQ(DesignTokens::alertRed().dark, DesignTokens::danger().dark);
    QWidget widget;
    widget.setPalette(DesignTokens::palette(Appearance::dark));
    // The appearance is worked out from the widget's own palette, so a widget that is not in any
    // window and was never shown can be asked.
    EXPECT_EQ(DesignTokens::appearanceOf(&widget), Appearance::dark);
    EXPECT_EQ(DesignTokens::railBackground().in(&widget), DesignTokens::railBackground().dark);
    widget.setPalette(DesignTokens::palette(Appearance::light));
    EXPECT_EQ(DesignTokens::railBackground().in(&widget), DesignTokens::railBackground().light);
}

// Switching the appearance while a window is open: texts drawn in a token take its other value,
// as they do in a window opened afterwards; a colour set later on the label stays until then.
TEST(DesignTokensTest, TokenLabelsFollowASwitchOfAppearance)
{
    QWidget window;
    window.setPalette(DesignTokens::palette(Appearance::light));
    auto* layout = new QVBoxLayout(&window);
    auto* row = new SettingsRow(QStringLiteral("外观"), QStringLiteral("说明"), new QWidget);
    QLabel* label = plainLabel(QStringLiteral("标题"), Typography::systemFont(13), DesignTokens::secondaryLabel());
    // The row and the label were made without a parent. Adding them to the layout puts them in the
    // window, and from then on they inherit its palette.
    layout->addWidget(row);
    layout->addWidget(label);
    auto text = [](const QLabel* l) { return l->palette().color(QPalette::WindowText); };
    EXPECT_EQ(text(row->titleLabel()), DesignTokens::primaryLabel().light);
    EXPECT_EQ(text(label), DesignTokens::secondaryLabel().light);

    // Qt passes a palette change down to the children within this call, so the new colours are
    // expected without turning the event loop.
    window.setPalette(DesignTokens::palette(Appearance::dark));
    EXPECT_EQ(text(row->titleLabel()), DesignTokens::primaryLabel().dark);
    EXPECT_EQ(text(row->detailLabel()), DesignTokens::secondaryLabel().dark);
    EXPECT_EQ(text(label), DesignTokens::secondaryLabel().dark);

    // Icons drawn or tinted in a token follow too.
    auto* glyph = new AppIconView(AppIcon::search, AppIconVariant::outline, 15);
    glyph->setColor(DesignTokens::secondaryLabel());
    auto* button = new QToolButton;
    setTokenIcon(button, AppIcon::plusCircle, AppIconVariant::outline, 20, DesignTokens::secondaryLabel());
    SearchField::Style style;
    style.clearAccessibleName = QStringLiteral("清除搜索");
    auto* search = new SearchField(style);
    QAction entry(QStringLiteral("复制"));
    // An action is not a widget and has no palette, so it is given the glyph as the widget whose
    // appearance its icon follows.
    setTokenIcon(&entry, glyph, AppIcon::copy, AppIconVariant::outline, 15, DesignTokens::primaryLabel());
    layout->addWidget(glyph);
    layout->addWidget(button);
    layout->addWidget(search);
    // Edges of an icon are blended, so only its most opaque pixel carries the pure tint. The
    // comparison is strict, so the first of several equally opaque pixels is taken, and rgb()
    // leaves alpha out of the colours compared later.
    auto inked = [](const QImage& image) { // the colour of the most covered pixel
        QColor best(Qt::transparent);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > best.alpha())
                    best = image.pixelColor(x, y);
        return best.rgb();
    };
    auto glyphInk = [&] {
        // The window is not shown in this test, so the view gets its size by hand before it is
        // grabbed.
        glyph->resize(15, 15);
        return inked(glyph->grab().toImage().convertToFormat(QImage::Format_ARGB32));
    };
    auto ink = [&](const QIcon& icon, int size) { return inked(icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32)); };
    auto iconInk = [&] { return ink(button->icon(), 20); };
    auto clearInk = [&] { return ink(search->clearButton()->icon(), 15); };
    auto entryInk = [&] { return ink(entry.icon(), 15); };
    // Baselines from the dark window. In light each one only has to differ, but back in dark it
    // has to match exactly, which also catches an icon that follows the first switch and then
    // stays as it is.
    const QRgb darkGlyph = glyphInk(), darkIcon = iconInk(), darkClear = clearInk(), darkEntry = entryInk();
    window.setPalette(DesignTokens::palette(Appearance::light));
    EXPECT_NE(glyphInk(), darkGlyph);
    EXPECT_NE(iconInk(), darkIcon);
    EXPECT_NE(clearInk(), darkClear);
    EXPECT_NE(entryInk(), darkEntry);
    window.setPalette(DesignTokens::palette(Appearance::dark));
    EXPECT_EQ(glyphInk(), darkGlyph);
    EXPECT_EQ(iconInk(), darkIcon);
    EXPECT_EQ(clearInk(), darkClear);
    EXPECT_EQ(entryInk(), darkEntry);

    QPalette red = label->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(red);
    EXPECT_EQ(text(label), QColor(Qt::red));
    // The window is dark at this point, so this is a real change of appearance, and it makes the
    // red give way to the token again.
    window.setPalette(DesignTokens::palette(Appearance::light));
    EXPECT_EQ(text(label), DesignTokens::secondaryLabel().light);
    EXPECT_EQ(text(row->titleLabel()), DesignTokens::primaryLabel().light);
}

namespace {
// A moment in March 2026 in local time, as the labels go by local calendar days. The 18th, used as
// today, is a Wednesday.
QDateTime at(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), Qt::LocalTime);
}
} // namespace

// Emoji come from the colour emoji font as one glyph each, joined sequences included; Chinese
// and Latin text keep their own fonts.
TEST(TypographyTest, EmojiDrawFromTheColourEmojiFont)
{
    if (!QFontDatabase::families().contains(QStringLiteral("Noto Color Emoji")))
        GTEST_SKIP() << "no colour emoji font installed";
    struct Case {
        QString text;
        QString family;
        qsizetype glyphs;
    };
    // The third emoji is two emoji held together by a joiner, three code points that must give a
    // single glyph. The two Chinese characters give two and must not be drawn from the emoji font.
    const std::vector<Case> cases{
        {QString::fromUtf8("😍"), QStringLiteral("Noto Color Emoji"), 1},
        {QString::fromUtf8("🙂"), QStringLiteral("Noto Color Emoji"), 1},
        {QString::fromUtf8("😵‍💫"), QStringLiteral("Noto Color Emoji"), 1},
        {QString::fromUtf8("中文"), QStringLiteral("Noto Sans CJK SC"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QTextLayout layout(c.text, Typography::font(Typography::Style::body));
        // A text layout has no glyphs to report until a line has been made between beginLayout and
        // endLayout.
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        // A run has one font, so a single run means the whole text came from one family. A joined
        // emoji split over two fonts would give more.
        ASSERT_EQ(runs.size(), 1);
        EXPECT_EQ(runs.first().rawFont().familyName(), c.family);
        EXPECT_EQ(runs.first().glyphIndexes().size(), c.glyphs);
    }
}

TEST(TimeLabelsTest, RelativeTimeThresholds)
{
    // The weekday names and expected words are Chinese, so the result must not depend on the
    // locale of the machine.
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    const QDateTime now = at(18, 12, 0);
    struct Case {
        QDateTime date;
        QString expected;
    };
    // The cases sit on both sides of each threshold. 59 seconds is still "just now" and 60 is one
    // minute; 3599 seconds is 59.98 minutes, cut to 59, and 3600 is one hour. A time in the
    // future, here by five minutes, also reads as "just now". Six days back gives the weekday,
    // while seven gives the date, since the 11th is a Wednesday like today and its name would be
    // ambiguous.
    const std::vector<Case> cases{
        {now.addSecs(-59), QStringLiteral("刚刚")},
        {now.addSecs(300), QStringLiteral("刚刚")},
        {now.addSecs(-60), QStringLiteral("1 分钟前")},
        {now.addSecs(-3599), QStringLiteral("59 分钟前")},
        {now.addSecs(-3600), QStringLiteral("1 小时前")},
        {at(17, 12, 0), QStringLiteral("昨天")},
        {at(12, 9, 0), QLocale().dayName(at(12, 9, 0).date().dayOfWeek())},
        {at(11, 9, 0), QStringLiteral("26/03/11")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesignTokens::relativeTime(c.date, now), c.expected) << c.date.toString().toStdString();
    // Two hours ago across midnight reads as yesterday.
    EXPECT_EQ(DesignTokens::relativeTime(at(17, 22, 30), at(18, 0, 30)), QStringLiteral("昨天"));
}

TEST(TimeLabelsTest, ListAndMessageLabelsByCalendarDay)
{
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
    // Half past midnight, so yesterday evening is only two hours away: labels based on elapsed
    // time instead of the calendar day would fail.
    const QDateTime now = at(18, 0, 30);
    EXPECT_EQ(DesignTokens::timeOfDay(at(1, 7, 3)), QStringLiteral("07:03"));
    EXPECT_EQ(DesignTokens::timeOfDay(at(1, 0, 0)), QStringLiteral("00:00"));
    EXPECT_EQ(DesignTokens::listTimestamp(at(17, 22, 30), now), QStringLiteral("昨天"));
    EXPECT_EQ(DesignTokens::messageTimestamp(at(17, 22, 30), now), QStringLiteral("昨天 22:30"));
    // Later on the same day still shows the time alone, but tomorrow, on the next line, gets the
    // full date although it is only about a day ahead.
    EXPECT_EQ(DesignTokens::listTimestamp(at(18, 23, 0), now), QStringLiteral("23:00"));
    EXPECT_EQ(DesignTokens::listTimestamp(at(19, 1, 0), now), QStringLiteral("26/03/19"));
    EXPECT_EQ(DesignTokens::messageTimestamp(at(19, 1, 0), now), QStringLiteral("2026年3月19日 01:00"));
    EXPECT_EQ(DesignTokens::listTimestamp(at(12, 9, 0), now), QLocale().dayName(at(12, 9, 0).date().dayOfWeek()));
    EXPECT_EQ(DesignTokens::listTimestamp(at(11, 9, 0), now), QStringLiteral("26/03/11"));
    // Shows that the full date takes its form from the default locale: the same call that wrote a
    // Chinese date above now writes an English one.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    EXPECT_EQ(DesignTokens::messageTimestamp(at(1, 9, 5), now), QStringLiteral("Mar 1, 2026 09:05"));
    // The default locale is shared by the process, so Chinese is set again for the tests that run
    // after this one.
    QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
}

// A flat button's style sheet makes its background transparent; it is drawn over its window, so
// its icon takes the window's appearance (it was tinted white on a light viewer, so invisible).
TEST(DesignTokensTest, AWidgetWithATransparentBackgroundIsInItsWindowsAppearance)
{
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        // The empty sheet is the plain case to compare with; the other two make the background
        // transparent through different properties. With both appearances that makes six
        // combinations.
        for (const char* sheet : {"", "QToolButton { border: none; background: transparent; }",
                                  "QToolButton { background-color: rgba(0, 0, 0, 0); }"}) {
            SCOPED_TRACE(testing::Message() << (appearance == Appearance::dark ? "dark" : "light") << " '" << sheet << "'");
            QWidget window;
            window.setPalette(DesignTokens::palette(appearance));
            auto* column = new QVBoxLayout(&window);
            auto* holder = new QWidget;
            column->addWidget(holder);
            auto* button = new QToolButton(holder);
            setTokenIcon(button, AppIcon::ellipsis, AppIconVariant::outline, 16, DesignTokens::primaryLabel());
            button->setStyleSheet(QString::fromLatin1(sheet));
            window.show();
            // Style sheets take effect when a widget is polished, so this makes sure the sheet has
            // been applied before the appearance and the icon are read.
            button->ensurePolished();
            EXPECT_EQ(DesignTokens::appearanceOf(button), appearance);
            // The icon's darkest (light) or lightest (dark) pixel is the label colour of the appearance.
            const QImage icon = button->icon().pixmap(16, 16).toImage();
            // Starts at the end opposite to the one searched for, so an icon without a nearly
            // opaque pixel fails: 255 is not below 128, and 0 is not above it. Pixels with an
            // alpha of 200 or less are blended edges and are skipped.
            int extreme = appearance == Appearance::light ? 255 : 0;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x)
                    if (icon.pixelColor(x, y).alpha() > 200)
                        extreme = appearance == Appearance::light ? std::min(extreme, icon.pixelColor(x, y).lightness())
                                                                  : std::max(extreme, icon.pixelColor(x, y).lightness());
            if (appearance == Appearance::light)
                EXPECT_LT(extreme, 128);
            else
                EXPECT_GT(extreme, 128);
        }
    }
}

// A tooltip is a window of its own with the palette the platform gives tooltips (a desktop's is
// pale yellow): in dark it was a light box. One shown after a switch and one kept on screen
// through it are both in the new appearance.
TEST(DesignTokensTest, TooltipsAreInTheAppearance)
{
    const test::AppearanceRestore restore;
    // The tooltip palette belongs to the application, not to the window below, so it is saved here
    // and put back on every way out of the test.
    const QPalette before = QToolTip::palette();
    const auto restoreTips = qScopeGuard([&] { QToolTip::setPalette(before); });
    QPalette platform;
    // Stands in for a desktop's own tooltip colours, so the test does not depend on the platform
    // it runs on.
    platform.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    platform.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(platform);
    QWidget window;
    window.resize(200, 80);
    window.show();
    auto shownBackground = [&] { // the colour most of the tooltip is painted in
        QLabel* tip = test::visibleToolTip();
        if (!tip)
            return QColor();
        const QImage image = tip->grab().toImage();
        // The text and any border cover fewer pixels than the fill, so the most frequent colour is
        // the background.
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ++counts[image.pixel(x, y)];
        // If this starting value is not a colour in the image its count is 0, so the first colour
        // looked at replaces it.
        QRgb most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(most))
                most = it.key();
        return QColor(most);
    };
    auto show = [&] { QToolTip::showText(window.mapToGlobal(QPoint(20, 20)), QStringLiteral("提示"), &window); };
    auto hide = [] {
        if (QLabel* tip = test::visibleToolTip())
            tip->hide();
    };
    // Both directions are run, so a tooltip that always came out dark, or always light, would fail
    // one of them.
    for (const auto& [from, to] : {std::pair{Appearance::light, Appearance::dark}, {Appearance::dark, Appearance::light}}) {
        SCOPED_TRACE(to == Appearance::dark ? "to dark" : "to light");
        const QColor expected = DesignTokens::palette(to).color(QPalette::ToolTipBase);
        switchAppearance(from);
        show();
        // The tooltip shown above is still on screen here, so it has to be recoloured in place
        // rather than made anew.
        switchAppearance(to);
        EXPECT_EQ(shownBackground().rgb(), expected.rgb()) << "shown through the switch";
        hide(); // gone, so the next one is a new window
        show();
        EXPECT_EQ(shownBackground().rgb(), expected.rgb()) << "shown after the switch";
        hide();
    }
}
