// preview_paint_bench: the time of one paint of previews a peer fills with emoji, offscreen: a
// moment's link card whose title and summary are 512 or 4,096 emoji, the quote inside a bubble,
// the composer's reply bar quoting a message of 1,000 emoji, a search hit of as many and the
// rows and tiles of contacts named so, a favorite's card from such a contact, the contacts pane, and
// eight such names in the moments notifications' rows, elided at each paint and kept. Then the
// same rows, a moment with a comment and a history row over the hostile peer's texts: a word of
// 400,000 letters, markup before a post of 200,000, a comment of 20,000, markup before a group
// name of 100,000 characters. The first paint lays the texts out; the figures are the paints after
// it (median and slowest of twenty), as hovering and scrolling repaint what did not change. The
// last lines name the slowest first paint and the slowest repaint of any one row (goal: 16 ms).

#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Tessarin/Chat/List/SearchResultsSection.h"
#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Contacts/ContactsView.h"
#include "Tessarin/Contacts/GroupInfoPanel.h"
#include "Tessarin/Contacts/GroupMemberGrid.h"
#include "Tessarin/Contacts/NewGroupSheet.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/EmojiStandIns.h"
#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/SectionState.h"
#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Design/TextHead.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Favorites/FavoriteCardDelegate.h"
#include "Tessarin/Favorites/FavoriteResultsModel.h"
#include "Tessarin/Chat/History/ChatHistoryRowText.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentCell.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "bench/support/BenchLoop.h"
#include "bench/support/OfflineModel.h"
#include "bench/support/SeededAccount.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tessarin;

namespace {

struct Figure {
    QString what;
    double first = 0;
    double slowest = 0;
};

Figure figure(const char* what, const std::function<void()>& paint)
{
    QElapsedTimer clock;
    clock.start();
    paint();
    const double first = clock.nsecsElapsed() / 1e6;
    QList<double> times;
    for (int run = 0; run < 20; ++run) {
        clock.restart();
        paint();
        times.append(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("%-52s first %8.2f ms   median %8.2f ms   slowest %8.2f ms\n", what, first, times[times.size() / 2],
                times.last());
    std::fflush(stdout);
    return {QString::fromUtf8(what), first, times.last()};
}

// A widget's repaint into an image of its size, timed as above.
Figure renderFigure(const char* what, QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    return figure(what, [&] { widget.render(&image); });
}

QString emoji(int count)
{
    return QString::fromUcs4(U"\U0001F600").repeated(count);
}

// The hostile peer's texts (tests/e2e/screens/HostilePeerEndToEndTest.cpp).
QString markup()
{
    return QStringLiteral("<b>粗体</b><img src=\"&#47;dev&#47;zero\">&lt;&amp;&#x41;") + QChar(0x202E)
        + QStringLiteral("fdp.exe");
}
QString oneWord() { return QString(400000, u'a'); }
QString longPost() { return markup() + QString(200000, u'a'); }
QString longComment() { return QString(20000, u'b'); }
QString longGroupName() { return markup() + QString(100000, u'群'); }

// The part of a tall row a window shows.
constexpr QSize shownRoom(600, 800);

MomentItem post()
{
    MomentItem item;
    item.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    item.authorName = QStringLiteral("小王");
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.signatureVerified = true;
    return item;
}

// A moment's cell laid out at a window's width and painted where the window shows it, as the
// feed does.
Figure moment(const char* what, const MomentItem& item)
{
    QWidget host;
    host.setPalette(DesignTokens::palette(Appearance::light));
    MacMomentInteractionState interaction;
    MomentCell cell(nullptr, &interaction, &host);
    cell.setItem(item);
    QImage image(shownRoom, QImage::Format_ARGB32_Premultiplied);
    return figure(what, [&] {
        cell.layout(shownRoom.width());
        QPainter painter(&image);
        painter.setClipRect(QRect(QPoint(0, 0), shownRoom));
        cell.paint(painter, shownRoom.width());
    });
}

Figure linkCardOf(const char* what, const QString& title, const QString& summary)
{
    MomentItem item = post();
    item.link = MomentLinkPayload{QStringLiteral("https://example.com/a"), title, summary, std::nullopt};
    return moment(what, item);
}

Figure linkCard(const char* what, int count)
{
    return linkCardOf(what, emoji(std::min(count, 512)), emoji(count));
}

Figure momentWithComment(const char* what, const QString& text, const QString& comment)
{
    MomentItem item = post();
    item.text = text;
    MomentCommentItem reply;
    reply.id = QStringLiteral("c1");
    reply.authorName = QStringLiteral("小李");
    reply.text = comment;
    reply.createdAt = item.createdAt;
    item.comments.append(reply);
    return moment(what, item);
}

// A row of the chat history window, its text cut as the window cuts it, laid out at the row's
// width and drawn where a window shows it. A long text's lines below the window follow in the
// event loop's next turns: the slowest of those is a layout of the row too, and counts as such.
std::vector<Figure> historyRow(const char* what, const QString& text)
{
    ChatHistoryRowText row(shownText(text), Typography::systemFont(15), DesignTokens::primaryLabel());
    row.resize(shownRoom.width(), 40);
    QImage image(shownRoom, QImage::Format_ARGB32_Premultiplied);
    std::vector<Figure> figures{figure(what, [&] {
        row.layOut();
        row.resize(shownRoom.width(), row.heightForWidth(shownRoom.width()));
        row.render(&image, {}, QRegion(QRect(QPoint(0, 0), shownRoom)));
    })};
    int steps = 0;
    double slowest = 0;
    QElapsedTimer clock;
    while (!row.isLaidOutWhole()) {
        clock.start();
        QCoreApplication::processEvents();
        slowest = std::max(slowest, clock.nsecsElapsed() / 1e6);
        ++steps;
    }
    if (steps > 0) {
        const QString rest = QStringLiteral("%1, the rest of its layout").arg(QString::fromUtf8(what));
        std::printf("%-52s %d steps, slowest %8.2f ms\n", qPrintable(rest), steps, slowest);
        figures.push_back({rest, slowest, 0});
    }
    return figures;
}

Figure quote(const char* what, bool replyBar, const QString& text)
{
    QuoteBlock block(QStringLiteral("小王"), text, false, false, [] {},
                     replyBar ? std::function<void()>([] {}) : std::function<void()>());
    block.resize(replyBar ? 420 : 360, block.sizeHint().height());
    // Its layout settles the rows' widths once shown, as the composer shows it.
    block.show();
    QCoreApplication::processEvents();
    QImage image(block.size(), QImage::Format_ARGB32_Premultiplied);
    return figure(what, [&] { block.render(&image); });
}

Figure searchHit(const char* what, const QString& title, const QString& body)
{
    MessageRecord message;
    message.kind = QStringLiteral("text");
    message.body = body;
    message.sentAt = QDateTime::currentMSecsSinceEpoch();
    SearchResultRow row(message, title);
    row.resize(300, row.sizeHint().height());
    QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
    return figure(what, [&] { row.render(&image); });
}

Figure namedRows(const char* what)
{
    std::vector<ContactRecord> contacts;
    for (int i = 0; i < 8; ++i) {
        ContactRecord contact;
        contact.userID = UserID::fromBytes(QByteArray(16, char(0x30 + i)));
        contact.username = emoji(1000);
        contacts.push_back(contact);
    }
    NewGroupSheet sheet(nullptr, contacts, NewGroupSheet::Mode::create, {}, [](const QString&, const QList<UserID>&) {});
    sheet.show();
    QCoreApplication::processEvents();
    return renderFigure(what, *sheet.candidateList()->viewport());
}

Figure memberGrid(const char* what)
{
    GroupInfoPanel::Inputs group;
    group.title = QStringLiteral("群");
    group.myUserID = UserID::fromBytes(QByteArray(16, char(0x20)));
    group.chainIsHealthy = true;
    for (int i = 0; i < 8; ++i) {
        ContactRecord contact;
        contact.userID = UserID::fromBytes(QByteArray(16, char(0x30 + i)));
        contact.username = emoji(1000);
        group.members.push_back({contact, {{}, contact.userID, 2, std::nullopt, false}});
    }
    GroupInfoPanel panel(nullptr, group, {}, false);
    panel.resize(280, 640);
    panel.show();
    QCoreApplication::processEvents();
    return renderFigure(what, *panel.grid()->viewport());
}

// The model over an empty account that knows eight contacts named with 1,000 emoji each.
std::vector<UserID> hostileContacts(AppModel& model)
{
    std::vector<UserID> users;
    for (int i = 0; i < 8; ++i) {
        const UserID user = UserID::fromBytes(QByteArray(16, char(0x60 + i)));
        model.store().pinContactIdentity(user, emoji(1000), QByteArray(32, 's'), QByteArray(32, 'd'), 1, std::nullopt,
                                         QDateTime::currentDateTimeUtc());
        users.push_back(user);
    }
    bench::awaitTask(model.reloadContacts());
    return users;
}

Figure favoriteCard(const char* what, AppModel& model, const UserID& sender, const QString& title, const QString& body)
{
    LocalImageThumbnailLoader thumbnails;
    FavoriteLocalMediaThumbnail pictures(&thumbnails);
    FavoriteCardDelegate delegate({&model, nullptr, nullptr, &pictures});
    delegate.setRowWidth(420);
    FavoriteResultsModel rows;
    FavoriteRecord favorite;
    favorite.favID = SyncItemID::random();
    favorite.kind = FavoriteKind::text;
    favorite.title = title;
    favorite.body = body;
    favorite.sourceSenderID = sender;
    favorite.createdAt = QDateTime::currentMSecsSinceEpoch();
    rows.setFavorites({favorite});
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), delegate.sizeHint(option, rows.index(0)));
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    return figure(what, [&] {
        QPainter painter(&image);
        delegate.paint(&painter, option, rows.index(0));
    });
}

Figure contactsPane(const char* what, AppModel& model)
{
    SectionState state;
    ContactsView pane(&model, &state, nullptr, [] {});
    pane.resize(760, 520);
    pane.show();
    QCoreApplication::processEvents();
    return renderFigure(what, *pane.listView()->viewport());
}

// What a row of the moments notifications does for its actor's name, elided to the name's room
// and drawn, against the name drawn from a kept line.
Figure notificationNames(const char* what, bool kept, const QString& name)
{
    const QFont font = Typography::systemFont(14);
    const QRect box(0, 0, 220, QFontMetrics(font).height());
    QImage image(240, box.height() * 8, QImage::Format_ARGB32_Premultiplied);
    ShapedLineCache lines;
    return figure(what, [&] {
        QPainter painter(&image);
        painter.setFont(font);
        for (int row = 0; row < 8; ++row) {
            const QRect at = box.translated(0, row * box.height());
            if (kept)
                lines.draw(painter, font, name, at, Qt::AlignBottom);
            else
                painter.drawText(at, Qt::AlignLeft | Qt::AlignBottom, elidedLine(QFontMetrics(font), name, at.width()));
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The first paint of all loads the fonts (the emoji font too) and fills their caches: shown
    // apart, so that the first row's figure is its own (a link card of ideographs took 24 ms
    // first, 1 ms second).
    MomentItem ordinary = post();
    ordinary.text = QStringLiteral("周末去爬山吗? Let's go ") + emoji(1);
    ordinary.link = MomentLinkPayload{QStringLiteral("https://example.com/hike"), QStringLiteral("山路指南"),
                                      QStringLiteral("从北门上山, 两个小时到顶"), std::nullopt};
    moment("an ordinary moment, the first paint of all", ordinary);
    // The first colour emoji laid out as a stand-in adds the stand-ins' font to the font database
    // (about 6 ms, once in a process): done here, in a size no row draws.
    QTextLayout firstStandIn(emoji(1), Typography::systemFont(40));
    layOutEmojiAsStandIns(firstStandIn);
    // Each row is painted once per screen, unlike the names below, drawn eight to a paint.
    std::vector<Figure> rows;
    std::vector<Figure> panes;
    rows.push_back(linkCard("link card, 512 emoji", 512));
    rows.push_back(linkCard("link card, 512-emoji title, 4,096 summary", 4096));
    rows.push_back(quote("quote in a bubble, 1,000 emoji", false, emoji(1000)));
    rows.push_back(quote("reply bar, 1,000 emoji", true, emoji(1000)));
    rows.push_back(searchHit("search hit, 1,000 emoji in title and text", emoji(1000), emoji(1000)));
    panes.push_back(namedRows("new group sheet, 8 names of 1,000 emoji"));
    panes.push_back(memberGrid("member grid, 8 names of 1,000 emoji"));
    panes.push_back(notificationNames("moments notifications, 8 names, elided", false, emoji(1000)));
    panes.push_back(notificationNames("moments notifications, 8 names, kept", true, emoji(1000)));

    rows.push_back(linkCardOf("link card, the hostile post", longPost(), longPost()));
    rows.push_back(quote("quote in a bubble, a 400,000-letter word", false, oneWord()));
    rows.push_back(quote("reply bar, a 400,000-letter word", true, oneWord()));
    rows.push_back(searchHit("search hit, group name and a 400,000-letter word", longGroupName(), oneWord()));
    rows.push_back(momentWithComment("moment, the hostile post and comment", longPost(), longComment()));
    // The comment in view: measured, then drawn.
    rows.push_back(momentWithComment("moment, a short post and the hostile comment", markup(), longComment()));
    for (const auto& [what, text] : {std::pair("history row, a 400,000-letter word", oneWord()),
                                     std::pair("history row, 1,000 emoji", emoji(1000)),
                                     std::pair("history row, 5,000 lines", QStringLiteral("行\n").repeated(5000))}) {
        for (Figure& row : historyRow(what, text))
            rows.push_back(std::move(row));
    }
    panes.push_back(notificationNames("moments notifications, 8 group names, kept", true, longGroupName()));

    const bench::BenchFolder folder(QStringLiteral("preview-paint-bench-XXXXXX"), nullptr);
    auto keychain = std::make_shared<MemoryKeychainBackend>();
    bench::seedEmptyAccount(folder.path(), keychain);
    const std::unique_ptr<AppModel> model = bench::offlineModel(folder.path(), keychain);
    bench::awaitTask(model->start());
    const std::vector<UserID> contacts = hostileContacts(*model);
    rows.push_back(favoriteCard("favorite from a name of 1,000 emoji", *model, contacts.front(), QStringLiteral("清单"),
                                QStringLiteral("牛奶")));
    rows.push_back(
        favoriteCard("favorite of 1,000 emoji from such a name", *model, contacts.front(), emoji(1000), emoji(1000)));
    rows.push_back(favoriteCard("favorite, group name and a 400,000-letter word", *model, contacts.front(),
                                longGroupName(), oneWord()));
    panes.push_back(contactsPane("contacts pane, 8 names of 1,000 emoji", *model));

    const auto firstPaint = [](const Figure& a, const Figure& b) { return a.first < b.first; };
    const auto repaint = [](const Figure& a, const Figure& b) { return a.slowest < b.slowest; };
    const Figure& slowFirst = *std::max_element(rows.begin(), rows.end(), firstPaint);
    const Figure& slowRepaint = *std::max_element(rows.begin(), rows.end(), repaint);
    std::printf("slowest first paint of a row: %.2f ms (%s); slowest repaint: %.2f ms (%s); goal 16 ms\n",
                slowFirst.first, qPrintable(slowFirst.what), slowRepaint.slowest, qPrintable(slowRepaint.what));
    const Figure& paneFirst = *std::max_element(panes.begin(), panes.end(), firstPaint);
    std::printf("slowest first paint of a list of eight rows: %.2f ms (%s)\n", paneFirst.first,
                qPrintable(paneFirst.what));
    return 0;
}
