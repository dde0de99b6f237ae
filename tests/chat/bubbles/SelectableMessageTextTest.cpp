/*
 * Pins down how the text of a message is measured, drawn, cut when huge, searched for links and
 * mentions, and acted on from its context menu. Tests build a content, make a view from it, and
 * ask for its size at an offered width. Those that use the menu then resize and show the view
 * first, because a character is turned into a point through the finished layout. Copies are read
 * back from the application's clipboard, which the tests share, while opened links go to a
 * recording callback.
 */
#include "Tessarin/Chat/Bubbles/MessageLinkOpener.h"
#include "Tessarin/Chat/Bubbles/MessageTextLinks.h"
#include "Tessarin/Chat/Bubbles/SelectableMessageText.h"
#include "Tessarin/Design/DesignTokens.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace tessarin;

namespace {

// Links are blue and the text black, so a test can tell from the colour alone whether a character
// was treated as part of a link.
SelectableMessageText::Content content(const QString& text, QList<MessageTextAction> actions = {})
{
    return {text, 15, QColor(Qt::black), QColor(Qt::blue), std::move(actions), true};
}

QStringList titles(QMenu* menu)
{
    QStringList result;
    // A separator has no text of its own, so it is written as a dash; the comparisons then check
    // where it stands too.
    for (QAction* action : menu->actions())
        result.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    return result;
}

// The centre of a character of the text, in the view's coordinates.
QPoint pointOf(SelectableMessageText& view, int position)
{
    QTextCursor cursor(view.document());
    cursor.setPosition(position);
    // The cursor's rectangle lies on the boundary before the character. Two pixels to the right
    // puts the point on the character itself, so a link's first letter hits the link.
    return view.cursorRect(cursor).center() + QPoint(2, 0);
}

} // namespace

TEST(SelectableMessageTextTest, SizesToItsTextWithinTheOfferedWidth)
{
    SelectableMessageText longText(content(QString(400, QLatin1Char('x'))));
    const QSize unproposed = longText.sizeForWidth(std::nullopt);
    // With no width offered, a long text stops at 420 instead of growing to one endless line.
    EXPECT_EQ(unproposed.width(), 420);
    // An offer of zero still gives a width of 1, never an empty size.
    EXPECT_EQ(longText.sizeForWidth(0).width(), 1);
    EXPECT_GT(longText.sizeForWidth(200).height(), unproposed.height());

    SelectableMessageText shortText(content(QStringLiteral("好")));
    const QSize natural = shortText.sizeForWidth(1000);
    EXPECT_LT(natural.width(), 40);
    // Once the text fits, a larger offer changes nothing: the view takes the width of its text,
    // not the width offered.
    EXPECT_EQ(shortText.sizeForWidth(2000), natural);
    EXPECT_GE(natural.height(), 19);

    SelectableMessageText empty(content(QString()));
    EXPECT_EQ(empty.sizeForWidth(300).width(), 1);
    // An empty message keeps the height of at least 19 that any text gets.
    EXPECT_GE(empty.sizeForWidth(300).height(), 19);
}

// A text that fits is sized from its unbounded layout; it must be as tall as the text laid out
// at the width it gets, wrapped or not.
TEST(SelectableMessageTextTest, HeightMatchesTheTextLaidOutAtTheGivenWidth)
{
    const QString texts[] = {QStringLiteral("好的"), QStringLiteral("第一行\n第二行\n\n第四行"),
                             QStringLiteral("周末去爬山吗 ⛰️ "), QStringLiteral("trailing spaces   "),
                             QStringLiteral("链接 https://example.com/meeting/42 和 @bob 明天上午十点的会你能来吗？")};
    for (const QString& text : texts) {
        SelectableMessageText view(content(text));
        const int natural = view.sizeForWidth(std::nullopt).width();
        // The natural width and one pixel more catch rounding that would wrap a text that just
        // fits; half of it forces wrapping, and the max keeps that offer from reaching zero.
        for (const int offered : {natural, natural + 1, natural + 40, std::max(1, natural / 2), 2000}) {
            const QSize size = view.sizeForWidth(offered);
            // A clone is laid out so that the expected height is found without disturbing the
            // view's own document.
            std::unique_ptr<QTextDocument> laidOut(view.document()->clone());
            // Qt's default document margin would otherwise be counted in the height.
            laidOut->setDocumentMargin(0);
            laidOut->setTextWidth(size.width());
            // Rounded up first, then raised to the minimum: 17.2 becomes 18 and then 19, while
            // 38.4 becomes 39.
            const int expected = std::max(int(std::ceil(laidOut->size().height())), 19);
            EXPECT_EQ(size.height(), expected) << text.toStdString() << " offered " << offered;
        }
    }
}

TEST(SelectableMessageTextTest, ASecondSizingAtTheSameWidthAnswersFromTheCache)
{
    SelectableMessageText view(content(QStringLiteral("一段需要换行的比较长的文字，一段需要换行的比较长的文字")));
    view.sizeForWidth(120);
    // Counts are compared with this baseline, so the test does not depend on how many measurements
    // building the view and its first sizing take.
    const int measured = view.measurementCount();
    view.sizeForWidth(120);
    EXPECT_EQ(view.measurementCount(), measured);
    view.sizeForWidth(90);
    EXPECT_EQ(view.measurementCount(), measured + 1);
    // A row asks at its hint width and at its own width in turn: both are kept.
    const QSize wide = view.sizeForWidth(120);
    view.sizeForWidth(90);
    EXPECT_EQ(view.measurementCount(), measured + 1);
    EXPECT_EQ(view.sizeForWidth(120), wide);
    // The cache drops the width measured longest ago, not the one used longest ago. It holds 120
    // and 90; measuring 60 pushes out 120 although it was asked for just before, so asking for 120
    // again measures once more, which makes three since the baseline.
    view.sizeForWidth(60);
    view.sizeForWidth(120);
    EXPECT_EQ(view.measurementCount(), measured + 3) << "only the last two widths are kept";

    // Only text, size and colour render again; a new link colour or new actions do not.
    SelectableMessageText::Content same = content(view.content().text, {{QStringLiteral("提醒"), [] {}}});
    same.linkColor = Qt::red;
    view.update(same);
    view.sizeForWidth(120);
    EXPECT_EQ(view.measurementCount(), measured + 3);
    // The new content is taken over even though nothing was measured again.
    EXPECT_EQ(view.content().actions.size(), 1);
}

// A view given another text lays it out once, when it is sized or shown: it must show it as a
// view made for that text does, whether its size changes or not (a new colour alone keeps it).
TEST(SelectableMessageTextTest, AViewGivenAnotherTextShowsItAsANewViewWould)
{
    const QString wrapping = QStringLiteral("一段需要换行的比较长的文字，一段需要换行的比较长的文字，还有一些");
    const QString rightToLeft = QString::fromUtf8("שלום עולם");
    auto coloured = [](const QString& text, QColor color) {
        SelectableMessageText::Content c = content(text);
        c.color = color;
        return c;
    };
    struct Case {
        const char* name;
        SelectableMessageText::Content before;
        SelectableMessageText::Content after;
    };
    const Case cases[] = {
        {"a wider text", content(QStringLiteral("好")), content(QStringLiteral("好的，明天见"))},
        {"a narrower text", content(QStringLiteral("好的，明天见")), content(QStringLiteral("好"))},
        {"the same text in another colour", content(QStringLiteral("收到")), coloured(QStringLiteral("收到"), Qt::red)},
        {"a wrapped text after a short one", content(QStringLiteral("好")), content(wrapping)},
        {"a wrapped text after a wrapped one", content(wrapping + QStringLiteral("再多")), content(wrapping)},
        {"a short text after a wrapped one", content(wrapping), content(QStringLiteral("好"))},
        {"right to left in another colour", content(rightToLeft), coloured(rightToLeft, Qt::red)},
        {"right to left after a short text", content(QStringLiteral("好")), content(rightToLeft)},
        {"links and mentions", content(QStringLiteral("好")), content(QStringLiteral("@bob 看 https://example.com/a 吧"))},
    };
    constexpr int limit = 200;
    for (const Case& c : cases) {
        SelectableMessageText reused(c.before);
        reused.resize(reused.sizeForWidth(limit));
        reused.show();
        // Drawing the old text first makes sure the view has really laid it out and painted it, so
        // anything left over from it would show in the later picture.
        reused.grab();
        reused.update(c.after);
        // When the new text has the same size, as with a mere change of colour, this resize does
        // nothing and brings no new layout; the update itself has to lead to a correct picture.
        reused.resize(reused.sizeForWidth(limit));
        const QImage shown = reused.grab().toImage();

        SelectableMessageText fresh(c.after);
        fresh.resize(fresh.sizeForWidth(limit));
        fresh.show();
        EXPECT_EQ(reused.size(), fresh.size()) << c.name;
        EXPECT_TRUE(shown == fresh.grab().toImage()) << c.name;
        // The document must be laid out at the width it is shown in. Right-to-left text starts
        // from the right edge, so a page width left from the previous text would shift it.
        EXPECT_EQ(reused.document()->pageSize().width(), reused.viewport()->width()) << c.name;
    }
}

TEST(SelectableMessageTextTest, MarkupIsShownAsTypedAndNeverInterpreted)
{
    const QString text = QStringLiteral("<img src=\"file:///etc/passwd\"> <b>粗</b> &amp;");
    SelectableMessageText view(content(text));
    EXPECT_EQ(view.document()->toPlainText(), text);
    // toHtml writes a typed "<" as an entity, so a literal "<img" here would mean the text had
    // been parsed into a real image.
    EXPECT_FALSE(view.document()->toHtml().contains(QStringLiteral("<img")));
}

TEST(SelectableMessageTextTest, AHugeTextShowsItsStartWithoutSplittingACharacterAndCopiesWhole)
{
    const QString emoji = QString::fromUtf8("😀");
    struct Case {
        QString text;
        QString shown;
    };
    // The limit is 10,000 units: 10,001 letters lose one and gain the ellipsis. After 9,999
    // letters an emoji, which takes two units, would be split by the cut, so it is left out whole.
    // 3,300 emoji are only 6,600 units, but at twenty each the budget is spent after 500.
    const Case cases[] = {
        {QString(10000, QLatin1Char('a')), QString(10000, QLatin1Char('a'))},
        {QString(10001, QLatin1Char('a')), QString(10000, QLatin1Char('a')) + QChar(0x2026)},
        {QString(9999, QLatin1Char('a')) + emoji + QString(400000, QLatin1Char('b')),
         QString(9999, QLatin1Char('a')) + QChar(0x2026)},
        // An emoji costs twenty letters to lay out.
        {emoji.repeated(3300), emoji.repeated(500) + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        SelectableMessageText view(content(c.text));
        EXPECT_EQ(view.document()->toPlainText(), c.shown) << c.text.size();
        // Copying takes the message's full text, not the document's, so the ellipsis never reaches
        // the clipboard.
        view.copyMessage();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text) << c.text.size();
    }
}

// A bubble shows the first 10,000 units and "…": a link running past the cut opened and copied
// its shown part with the ellipsis, an address the message does not hold. Only whole links are.
TEST(SelectableMessageTextTest, ALinkCutWithTheTextIsNoLink)
{
    const QString url = QStringLiteral("https://example.com/pay?to=ann");
    struct Case {
        const char* name;
        QString text;
        QStringList links;
    };
    // The address is 30 units long, so this is 9,960 letters and a space, and the address ends at
    // 9,991. Adding "&amount=" reaches 9,999, which puts the cut after the first digit.
    const QString before = QString(9990 - int(url.size()), QLatin1Char('a')) + QLatin1Char(' ');
    // In the third row 9,969 letters, a space and the address make exactly 10,000, so nothing is
    // cut. In the last, 497 emoji cost 9,940 and the space and address bring that to 9,971, so the
    // limit falls among the digits.
    const Case cases[] = {
        {"running past the cut", before + url + QStringLiteral("&amount=") + QString(500, QLatin1Char('9')), {}},
        {"whole before the cut", before + url + QLatin1Char(' ') + QString(500, QLatin1Char('b')), {url}},
        {"at the end of a text shown whole", QString(9999 - int(url.size()), QLatin1Char('a')) + QLatin1Char(' ') + url, {url}},
        {"running past a cut that emoji brought forward",
         QString::fromUtf8("😀").repeated(497) + QLatin1Char(' ') + url + QStringLiteral("&amount=") + QString(500, QLatin1Char('9')),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SelectableMessageText view(content(c.text));
        QStringList anchors;
        // Anchors are collected by text fragment, so comparing the lists also requires that a link
        // is there once and in one piece.
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor())
                    anchors.append(it.fragment().charFormat().anchorHref());
        EXPECT_EQ(anchors, c.links);
        view.resize(view.sizeForWidth(600));
        view.show();
        // The shown text is a prefix of the message, so an index into the message is also a
        // position in the document. Ten units in is well inside the address, before any cut.
        const int shownAt = int(c.text.indexOf(url)) + 10;
        std::unique_ptr<QMenu> menu(view.buildMenu(pointOf(view, shownAt)));
        EXPECT_EQ(titles(menu.get()).contains(QStringLiteral("复制链接地址")), !c.links.isEmpty());
        // The first entry copies the whole message, including what lies beyond the cut.
        menu->actions().at(0)->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text);
    }
}

TEST(SelectableMessageTextTest, LinksAndMentionsAreFoundInText)
{
    using MessageTextLinks::detect;
    // The full stop after the first address is not part of it, an address starting with www gets
    // http, a mail address gets mailto, and ftp is not taken as a link.
    const QString text = QStringLiteral("见 https://example.com/a. 和 www.tessarin.cn，写信 ann@example.com，ftp://x.org");
    const QList<MessageTextLinks::Link> links = detect(text);
    ASSERT_EQ(links.size(), 3);
    EXPECT_EQ(links[0].url, QUrl(QStringLiteral("https://example.com/a")));
    EXPECT_EQ(links[1].url, QUrl(QStringLiteral("http://www.tessarin.cn")));
    EXPECT_EQ(links[2].url, QUrl(QStringLiteral("mailto:ann@example.com")));

    const QList<MessageTextLinks::Range> mentions = MessageTextLinks::mentions(QStringLiteral("@安妮 你好 @Bob@Carol x@y @"));
    // Start and length of each mention. Two in a row stay separate (7 to 10, then 11 to 16), the
    // one inside "x@y" counts, and the lone @ at the end does not.
    const QList<MessageTextLinks::Range> expected{{0, 3}, {7, 4}, {11, 6}, {19, 2}};
    EXPECT_EQ(mentions, expected);

    struct Case {
        const char* url;
        bool openable;
    };
    // An address with a user name and password is refused although it is a web address, as is one
    // without a host.
    for (const Case& c : {Case{"https://example.com/x", true}, Case{"http://user:pw@example.com", false},
                          Case{"mailto:ann@example.com", false}, Case{"file:///etc/passwd", false},
                          Case{"http:///nohost", false}}) {
        EXPECT_EQ(MessageTextLinks::isOpenableWebLink(QUrl(QString::fromLatin1(c.url))), c.openable) << c.url;
    }
}

TEST(SelectableMessageTextTest, TheMenuOffersCopyLinkItemsAndTheCallersActions)
{
    const QString text = QStringLiteral("写信 ann@example.com 或看 https://example.com/a 呀 @安妮");
    bool reminded = false;
    SelectableMessageText view(content(text, {{QStringLiteral("提醒"), [&] { reminded = true; }}}));
    QList<QUrl> opened;
    view.setLinkOpener([&](const QUrl& url) { opened.append(url); });
    view.resize(view.sizeForWidth(600));
    view.show();

    // Position 0 lies before any link, so the menu holds the message copy and the caller's action
    // alone.
    QMenu* outside = view.buildMenu(pointOf(view, 0));
    EXPECT_EQ(titles(outside), (QStringList{"复制", "提醒"}));
    outside->actions().at(1)->trigger();
    EXPECT_TRUE(reminded);
    outside->actions().at(0)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);

    // Two past the first @ is still inside the mail address. A link adds its copy entry right
    // after the message copy, and its opening entry last, behind a separator.
    QMenu* mail = view.buildMenu(pointOf(view, int(text.indexOf(QLatin1Char('@'))) + 2));
    EXPECT_EQ(titles(mail), (QStringList{"复制", "复制邮箱地址", "提醒", "—", "写邮件"}));
    mail->actions().at(1)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ann@example.com"));

    QMenu* web = view.buildMenu(pointOf(view, int(text.indexOf(QStringLiteral("example.com/a")))));
    EXPECT_EQ(titles(web), (QStringList{"复制", "复制链接地址", "提醒", "—", "用默认浏览器打开"}));
    web->actions().last()->trigger();
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/a"))});

    // The at sign inside the address stays link-coloured; the mention outside any link is green.
    QTextCursor insideMail(view.document());
    // A cursor reports the format of the character before it, so one past the @ reads the @
    // itself.
    insideMail.setPosition(int(text.indexOf(QLatin1Char('@'))) + 1);
    EXPECT_EQ(insideMail.charFormat().foreground().color(), QColor(Qt::blue));
    QTextCursor mention(view.document());
    mention.setPosition(int(text.lastIndexOf(QLatin1Char('@'))) + 1);
    EXPECT_EQ(mention.charFormat().foreground().color(), DesignTokens::brandGreen().resolve(Appearance::light));
    // The menus belong to whoever asked for them.
    delete outside;
    delete mail;
    delete web;
}

// A "%" in an address is part of it, not an escape: "ceo%40evil.com@company.com" wrote to
// ceo@evil.com@company.com. The mail and the copy take the address as shown.
TEST(SelectableMessageTextTest, AMailLinkGoesToTheAddressAsShown)
{
    // The samples hold a valid escape for "@", one that is not valid hex, an escaped percent sign
    // and an escaped slash; each would change or break if decoded on the way.
    for (const QString& address :
         {QStringLiteral("ann@example.com"), QStringLiteral("ceo%40evil.com@company.com"), QStringLiteral("a%zz@b.com"),
          QStringLiteral("o%25k@x.org"), QStringLiteral("a%2Fb+tag@x.org")}) {
        SCOPED_TRACE(address.toStdString());
        const QString text = QStringLiteral("写信 ") + address + QStringLiteral(" 吧");
        const QList<MessageTextLinks::Link> links = MessageTextLinks::detect(text);
        ASSERT_EQ(links.size(), 1);
        // The link has to cover the whole address, or the checks below would run on a part of it.
        ASSERT_EQ(text.mid(links[0].start, links[0].length), address);
        SelectableMessageText view(content(text));
        QList<QUrl> opened;
        view.setLinkOpener([&](const QUrl& url) { opened.append(url); });
        view.resize(view.sizeForWidth(600));
        view.show();
        std::unique_ptr<QMenu> menu(view.buildMenu(pointOf(view, int(text.indexOf(address)) + 1)));
        ASSERT_EQ(titles(menu.get()), (QStringList{"复制", "复制邮箱地址", "—", "写邮件"}));
        menu->actions().at(1)->trigger();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
        menu->actions().last()->trigger();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(mailProgramAddress(opened.first()), address);
    }
}
