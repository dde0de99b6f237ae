// preview_paint_bench: the time of one paint of previews a peer fills with emoji, offscreen: a
// moment's link card whose title and summary are 512 or 4,096 emoji, the quote inside a bubble,
// the composer's reply bar quoting a message of 1,000 emoji, a search hit of as many and the
// rows and tiles of contacts named so, a favorite's card from such a contact, the contacts pane, and
// eight such names in the moments notifications' rows, elided at each paint and kept. The first
// paint lays the texts out; the figures are the paints after it (median and slowest of twenty), as
// hovering and scrolling repaint what did not change.

#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Contacts/ContactsView.h"
#include "Tessarin/Contacts/GroupInfoPanel.h"
#include "Tessarin/Contacts/GroupMemberGrid.h"
#include "Tessarin/Contacts/NewGroupSheet.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/FillingHead.h"
#include "Tessarin/Design/SectionState.h"
#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Design/Typography.h"
#include "Tessarin/Favorites/FavoriteCardDelegate.h"
#include "Tessarin/Favorites/FavoriteResultsModel.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentCell.h"
#include "Tessarin/Shell/SearchResultsSection.h"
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

// A widget's repaint into an image of its size, timed as above.
void renderFigure(const char* what, QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    figure(what, [&] { widget.render(&image); });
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
    renderFigure(what, *sheet.candidateList()->viewport());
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
    renderFigure(what, *panel.grid()->viewport());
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

void favoriteCard(const char* what, AppModel& model, const UserID& sender, bool emojiTexts)
{
    FavoriteLocalMediaThumbnail pictures;
    FavoriteCardDelegate delegate({&model, nullptr, nullptr, &pictures});
    delegate.setRowWidth(420);
    FavoriteResultsModel rows;
    FavoriteRecord favorite;
    favorite.favID = SyncItemID::random();
    favorite.kind = FavoriteKind::text;
    favorite.title = emojiTexts ? emoji(1000) : QStringLiteral("清单");
    favorite.body = emojiTexts ? emoji(1000) : QStringLiteral("牛奶");
    favorite.sourceSenderID = sender;
    favorite.createdAt = QDateTime::currentMSecsSinceEpoch();
    rows.setFavorites({favorite});
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), delegate.sizeHint(option, rows.index(0)));
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    figure(what, [&] {
        QPainter painter(&image);
        delegate.paint(&painter, option, rows.index(0));
    });
}

void contactsPane(const char* what, AppModel& model)
{
    SectionState state;
    ContactsView pane(&model, &state, [] {});
    pane.resize(760, 520);
    pane.show();
    QCoreApplication::processEvents();
    renderFigure(what, *pane.listView()->viewport());
}

// What a row of the moments notifications does for its actor's name, elided to the name's room
// and drawn, against the name drawn from a kept line.
void notificationNames(const char* what, bool kept)
{
    const QFont font = Typography::systemFont(14);
    const QString name = emoji(1000);
    const QRect box(0, 0, 220, QFontMetrics(font).height());
    QImage image(240, box.height() * 8, QImage::Format_ARGB32_Premultiplied);
    ShapedLineCache lines;
    figure(what, [&] {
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
    linkCard("link card, 512 emoji", 512);
    linkCard("link card, 512-emoji title, 4,096 summary", 4096);
    quote("quote in a bubble, 1,000 emoji", false);
    quote("reply bar, 1,000 emoji", true);
    searchHit("search hit, 1,000 emoji in title and text");
    namedRows("new group sheet, 8 names of 1,000 emoji");
    memberGrid("member grid, 8 names of 1,000 emoji");
    notificationNames("moments notifications, 8 names, elided", false);
    notificationNames("moments notifications, 8 names, kept", true);

    const bench::BenchFolder folder(QStringLiteral("preview-paint-bench-XXXXXX"), nullptr);
    auto keychain = std::make_shared<MemoryKeychainBackend>();
    bench::seedEmptyAccount(folder.path(), keychain);
    const std::unique_ptr<AppModel> model = bench::offlineModel(folder.path(), keychain);
    bench::awaitTask(model->start());
    const std::vector<UserID> contacts = hostileContacts(*model);
    favoriteCard("favorite from a name of 1,000 emoji", *model, contacts.front(), false);
    favoriteCard("favorite of 1,000 emoji from such a name", *model, contacts.front(), true);
    contactsPane("contacts pane, 8 names of 1,000 emoji", *model);
    return 0;
}
