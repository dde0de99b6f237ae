// Conversation list and contacts pane figures over a generated account of 10,000
// conversations and 5,000 contacts: filtering per keystroke, the update after one
// conversation changes, and the paint time of one scrolled frame, offscreen.
//
//     conversation_list_bench [folder]   (default: a new folder under the current directory)
#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Chat/List/ConversationListRows.h"
#include "Tessarin/Chat/List/ConversationListView.h"
#include "Tessarin/Contacts/ContactsPaneRows.h"
#include "Tessarin/Model/AppModel.h"
#include "TessarinCore/Crypto/LocalDatabaseKey.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/DatabaseKey.h"
#include "TessarinStorage/ChatStore/Records/RecordStatements.h"
#include "TessarinStorage/Database/Connection.h"
#include "bench/support/BenchLoop.h"
#include "bench/support/OfflineModel.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace tessarin;
using tessarin::bench::awaitTask;
using tessarin::bench::elapsedMs;
using tessarin::bench::waitUntil;

namespace {

constexpr int kConversations = 10'000;
constexpr int kContacts = 5'000;
// Conversation c is stamped kStart + c, so every generated conversation has its own time and a
// higher index is a later one.
constexpr qint64 kStart = 1'700'000'000'000;

// Samples are kept in the order they were taken and sorted only in a copy when printed. At least
// one must have been added before print(), which divides by the count and reads the last element.
struct Figures {
    std::vector<double> samples;
    void add(double ms) { samples.push_back(ms); }
    void print(const char* what) const
    {
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double s : sorted)
            sum += s;
        // For an even count this picks the upper of the two middle samples: with 20 samples it is
        // index 10, the eleventh smallest.
        std::printf("%s: mean %.2f ms, median %.2f ms, max %.2f ms over %zu\n", what, sum / double(sorted.size()),
                    sorted[sorted.size() / 2], sorted.back(), sorted.size());
    }
};

// Contacts with names and notes, conversations with most of them, a tenth pinned, some groups.
void generate(const QString& path, const QString& keyHex, const LocalIdentity& identity)
{
    {
        // The store lives in its own block, so it is gone before the direct connection below opens
        // the same file.
        ChatStore store(path);
        store.open(keyHex);
        store.saveAccount(AccountRecord::make(identity.userID, identity.username, identity.deviceID,
                                              QStringLiteral("http://127.0.0.1:9"), kStart));
    }
    auto db = Connection::open(path);
    // SQLCipher needs the key before the first statement that touches the database, so this comes
    // ahead of BEGIN.
    DatabaseKey::fromHex(keyHex)->apply(*db);
    std::vector<UserID> people;
    // One transaction holds all 15,000 inserts. Without it SQLite would commit each insert on its
    // own, and generating the account would take far longer.
    db->execute("BEGIN IMMEDIATE");
    for (int i = 0; i < kContacts; ++i) {
        ContactRecord contact;
        contact.userID = UserID::random();
        // The number in the name decides what the query typed later can find: names starting with
        // 用户12 are 12, 120 to 129 and 1200 to 1299, so 111 of the 5,000 contacts.
        contact.username = QStringLiteral("用户%1").arg(i);
        if (i % 3 == 0)
            contact.note = QStringLiteral("同事 %1").arg(i);
        contact.ikSigPub = QByteArray(32, 'a');
        contact.ikDhPub = QByteArray(32, 'b');
        contact.pinnedAt = kStart;
        insertRecord(*db, contact);
        // IDs are kept by index, so that conversation c below can name contact c as its peer.
        people.push_back(contact.userID);
    }
    for (int c = 0; c < kConversations; ++c) {
        // The last digit of c picks the kind: 9 makes a group, 0 a pinned direct conversation, so
        // no group is pinned. Each case covers 1,000 of the 10,000.
        const bool group = c % 10 == 9;
        // A group has no peer. Direct conversations below index 5,000 use the contact of the same
        // index, and those above get a random peer that is no contact. Contacts 9, 19, 29 and so
        // on have no conversation, because those indexes are groups.
        ConversationRecord conversation = ConversationRecord::make(
            ConversationID::random(), group ? ConversationKind::group : ConversationKind::direct,
            group ? std::nullopt : std::optional<UserID>(c < kContacts ? people[size_t(c)] : UserID::random()), kStart + c);
        if (group)
            conversation.title = QStringLiteral("项目群 %1").arg(c);
        conversation.pinned = c % 10 == 0;
        // Runs from 0 to 6, so read and unread rows are mixed: c = 7 gives 0, c = 13 gives 6.
        conversation.unreadCount = c % 7;
        conversation.lastPreview = QStringLiteral("最后一条消息 %1，明天见").arg(c);
        insertRecord(*db, conversation);
    }
    db->execute("COMMIT");
}

} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // before that. A value given by the caller wins; a variable that is set but empty counts as
    // unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench::BenchFolder folder(QStringLiteral("list-bench-XXXXXX"), argc > 1 ? argv[1] : nullptr);
    const QString root = folder.path();
    const QString dataDirectory = QDir(root).filePath(QStringLiteral("Tessarin"));
    QDir().mkpath(dataDirectory);
    const QString path = QDir(dataDirectory).filePath(QStringLiteral("chat.db"));
    // A folder named on the command line may hold a database from an earlier run. Its rows would
    // add to the new ones, and the wait below for exactly kConversations would not be met.
    QFile::remove(path);

    // The same backend goes to the KeyStore here and to the model later, which is how the identity
    // saved below reaches the model.
    auto keychain = std::make_shared<MemoryKeychainBackend>();
    const LocalIdentity identity = LocalIdentity::generate(QStringLiteral("bench"));
    {
        KeyStore keys(keychain, QStringLiteral("com.vemlo.tessarin.keys"));
        awaitTask(identity.save(keys));
        awaitTask(keys.savePrekeyIndex(QList<std::uint32_t>{identity.spkID}, identity.deviceID));
    }
    // The database key is derived from the identity's adk, so the file and the identity in the
    // keychain belong together and must come from the same run.
    generate(path, LocalDatabaseKey::sqlcipherKeyHex(identity.adk.bytes()), identity);

    const std::unique_ptr<AppModel> model = bench::offlineModel(root, keychain);
    awaitTask(model->start());
    // Nothing is timed until the model holds the whole list; a partly loaded one would make the
    // figures too low.
    waitUntil([&] { return model->conversations().size() == size_t(kConversations); });
    awaitTask(model->reloadContacts());
    std::printf("%zu conversations, %lld contacts\n", model->conversations().size(), qlonglong(model->contacts().size()));

    // Filtering per keystroke: typing a query character by character, then deleting it again.
    const QString typed = QStringLiteral("用户12");
    {
        ConversationListRows rows(model.get());
        ContactsPaneRows contacts(model.get());
        Figures list, pane;
        for (int round = 0; round < 5; ++round) {
            // Each round times the prefixes 用, 用户, 用户1 and 用户12, so five rounds give 20 samples
            // for each pane. The first two match every contact name, the later ones narrow the
            // result.
            for (int n = 1; n <= typed.size(); ++n) {
                QElapsedTimer timer;
                timer.start();
                rows.setQuery(typed.left(n));
                list.add(elapsedMs(timer));
                timer.restart();
                contacts.setQuery(typed.left(n));
                pane.add(elapsedMs(timer));
            }
            // Clearing is not timed. It puts both lists back to their full size, so the first
            // keystroke of the next round starts from the same state.
            rows.setQuery({});
            contacts.setQuery({});
        }
        // The last round left both queries empty, so each lambda sets its query again before
        // counting. The order in which the arguments are evaluated does not matter, as the two
        // work on separate objects.
        std::printf("query \"%s\": %d conversations, %zu contacts match\n", qPrintable(typed),
                    [&] { rows.setQuery(typed); return rows.matchingCount(); }(),
                    [&] { contacts.setQuery(typed); return contacts.contacts().size(); }());
        list.print("conversation list, filtering per keystroke");
        pane.print("contacts pane, filtering and sorting per keystroke");
    }

    // The update after one conversation changes: from the store write to the redrawn list. The
    // list's own part runs between the first and the last receiver of the model's signal.
    QElapsedTimer listTimer;
    double listMs = 0;
    // Qt calls receivers in the order they were connected. This connection must therefore be made
    // before the view is constructed and the one that reads the timer after it.
    QObject::connect(model.get(), &AppModel::conversationsChanged, [&] { listTimer.start(); });
    ConversationListView view(model.get(), nullptr, [] {});
    QObject::connect(model.get(), &AppModel::conversationsChanged, [&] { listMs = elapsedMs(listTimer); });
    view.resize(260, 720);
    view.show();
    // Handles the events of showing the view now, so that they do not fall into the first sample.
    QCoreApplication::processEvents();
    {
        Figures roundTrip, listPart;
        for (int i = 0; i < 20; ++i) {
            ConversationRecord changed = model->conversations()[size_t(100 + i)];
            changed.lastPreview = QStringLiteral("新消息 %1").arg(i);
            changed.unreadCount += 1;
            bool seen = false;
            // No elapsed time is negative, so -1 means that the last receiver has not run yet for
            // this change.
            listMs = -1;
            // The lambda refers to `seen`, which lives for one iteration only, so the connection
            // is made anew each time and cut at the end of the body.
            const auto after = QObject::connect(view.rows(), &QAbstractItemModel::dataChanged, &view, [&] { seen = true; });
            QElapsedTimer timer;
            timer.start();
            model->store().saveConversation(changed);
            waitUntil([&] { return seen && listMs >= 0; });
            // repaint() draws at once, where update() would only queue the drawing and leave it
            // out of the round trip.
            view.listView()->viewport()->repaint();
            roundTrip.add(elapsedMs(timer));
            listPart.add(listMs);
            QObject::disconnect(after);
        }
        roundTrip.print("one conversation changed: store write to redrawn list");
        listPart.print("one conversation changed: the list's own part (rebuild after the model's update)");
    }

    // Paint time per scrolled frame: scroll by a third of a row and draw the viewport.
    {
        QWidget* viewport = view.listView()->viewport();
        // The image is sized in device pixels: at a ratio of 2, a 200 x 100 viewport needs 400 x
        // 200. Setting the ratio on the image lets the painter go on using logical coordinates.
        QImage frame(viewport->size() * viewport->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(viewport->devicePixelRatioF());
        Figures paint;
        QScrollBar* bar = view.listView()->verticalScrollBar();
        for (int i = 0; i < 600; ++i) {
            // Moved before the timer starts, so the sample holds the rendering and not the scroll
            // bar's own handling.
            bar->setValue(bar->value() + 22);
            QElapsedTimer timer;
            timer.start();
            QPainter painter(&frame);
            viewport->render(&painter);
            // The painter must let go of the image before the sample is read and before the next
            // pass opens a new painter on it.
            painter.end();
            paint.add(elapsedMs(timer));
        }
        paint.print("paint per scrolled frame (260 x 720 offscreen)");
    }

    awaitTask(model->prepareForTermination());
    return 0;
}
