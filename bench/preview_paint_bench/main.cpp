// preview_paint_bench: the time of one paint of previews a peer fills with emoji, offscreen: a
// moment's link card whose title and summary are 512 or 4,096 emoji, the quote inside a bubble,
// the composer's reply bar quoting a message of 1,000 emoji, a search hit of as many and the
// rows and tiles of contacts named so. The first paint lays the texts out; the figures are the paints
// after it (median and slowest of twenty), as hovering and scrolling repaint what did not change.

#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Contacts/GroupInfoPanel.h"
#include "Tessarin/Contacts/GroupMemberGrid.h"
#include "Tessarin/Contacts/NewGroupSheet.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentCell.h"
#include "Tessarin/Shell/SearchResultsSection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace tessarin;

namespace {

void figure(const char* what, const std::function<void()>& paint)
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
    std::printf("%-44s first %8.2f ms   median %8.2f ms   slowest %8.2f ms\n", what, first, times[times.size() / 2],
                times.last());
}

QString emoji(int count)
{
    return QString::fromUcs4(U"\U0001F600").repeated(count);
}

void linkCard(const char* what, int count)
{
    QWidget host;
    host.setPalette(DesignTokens::palette(Appearance::light));
    MacMomentInteractionState interaction;
    MomentCell cell(nullptr, &interaction, &host);
    MomentItem item;
    item.id = QStringLiteral("0123456789abcdef0123456789abcdef");
    item.authorName = QStringLiteral("小王");
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.signatureVerified = true;
    item.link = MomentLinkPayload{QStringLiteral("https://example.com/a"), emoji(std::min(count, 512)), emoji(count),
                                  std::nullopt};
    cell.setItem(item);
    const int width = 600;
    QImage image(width, cell.layout(width).height, QImage::Format_ARGB32_Premultiplied);
    figure(what, [&] {
        QPainter painter(&image);
        cell.paint(painter, width);
    });
}

void quote(const char* what, bool replyBar)
{
    QuoteBlock block(QStringLiteral("小王"), emoji(1000), false, false, [] {},
                     replyBar ? std::function<void()>([] {}) : std::function<void()>());
    block.resize(replyBar ? 420 : 360, block.sizeHint().height());
    QImage image(block.size(), QImage::Format_ARGB32_Premultiplied);
    figure(what, [&] { block.render(&image); });
}

void searchHit(const char* what)
{
    MessageRecord message;
    message.kind = QStringLiteral("text");
    message.body = emoji(1000);
    message.sentAt = QDateTime::currentMSecsSinceEpoch();
    SearchResultRow row(message, emoji(1000));
    row.resize(300, row.sizeHint().height());
    QImage image(row.size(), QImage::Format_ARGB32_Premultiplied);
    figure(what, [&] { row.render(&image); });
}

void namedRows(const char* what)
{
    std::vector<ContactRecord> contacts;
    for (int i = 0; i < 8; ++i) {
        ContactRecord contact;
        contact.userID = UserID::fromBytes(QByteArray(16, char(0x30 + i)));
        contact.username = emoji(1000);
        contacts.push_back(contact);
    }
    NewGroupSheet sheet(contacts, NewGroupSheet::Mode::create, {}, [](const QString&, const QList<UserID>&) {});
    sheet.show();
    QCoreApplication::processEvents();
    QWidget* rows = sheet.candidateList()->viewport();
    QImage image(rows->size(), QImage::Format_ARGB32_Premultiplied);
    figure(what, [&] { rows->render(&image); });
}

void memberGrid(const char* what)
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
    GroupInfoPanel panel(group, {}, false);
    panel.resize(280, 640);
    panel.show();
    QCoreApplication::processEvents();
    QWidget* tiles = panel.grid()->viewport();
    QImage image(tiles->size(), QImage::Format_ARGB32_Premultiplied);
    figure(what, [&] { tiles->render(&image); });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    linkCard("link card, 512 emoji", 512);
    linkCard("link card, 512-emoji title, 4,096 summary", 4096);
    quote("quote in a bubble, 1,000 emoji", false);
    quote("reply bar, 1,000 emoji", true);
    searchHit("search hit, 1,000 emoji in title and text");
    namedRows("new group sheet, 8 names of 1,000 emoji");
    memberGrid("member grid, 8 names of 1,000 emoji");
    return 0;
}
