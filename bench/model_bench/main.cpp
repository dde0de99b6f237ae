// Application model figures on a generated account: from construction to the first listed
// conversations, opening a conversation of 100,000 messages, a gallery, the groups shared
// with a contact among 300 groups, and searching all messages as the user types.
//
//     model_bench [folder]   (default: a new folder under the current directory, removed afterwards)
//
// With TESSARIN_BENCH_LOCK naming a file and TESSARIN_BENCH_CPUS a list of cores ("2,3" or "2-3"),
// generation runs where it was started and the figures are taken on those cores under an exclusive
// lock of that file, so that generating does not disturb another benchmark that measures.
//
// Generation writes 10,000 conversations and 1,000,000 messages (100,000 of them in one
// conversation) straight through one keyed connection, and keeps the account's keys in an
// in-memory keychain; the model then restores it through the real session engine. The server
// URL points nowhere, so the login loop only waits in the background.
#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "bench/model_bench/GalleryFigure.h"
#include "bench/model_bench/SharedGroupsFigure.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/SearchModel.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/DatabaseKey.h"
#include "TessarinStorage/ChatStore/ShortTextIndex.h"
#include "TessarinStorage/Database/Connection.h"
#include "bench/support/BenchLoop.h"
#include "bench/support/OfflineModel.h"
#include "bench/support/SeededAccount.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

using namespace tessarin;
using namespace tessarin::bench;

namespace {

constexpr int kLargeConversation = 100'000;

// Takes the lock (held until the process ends: it goes with the descriptor), then moves every
// thread of the process onto the measuring cores.
void moveToMeasuringCores()
{
    const char* lockPath = std::getenv("TESSARIN_BENCH_LOCK");
    const char* cpus = std::getenv("TESSARIN_BENCH_CPUS");
    if (!lockPath || !*lockPath || !cpus || !*cpus)
        return;
    const int fd = ::open(lockPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        std::fprintf(stderr, "could not lock %s\n", lockPath);
        std::exit(1);
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const QString& item : QString::fromLatin1(cpus).split(u',', Qt::SkipEmptyParts)) {
        const QStringList range = item.split(u'-');
        for (int cpu = range.front().toInt(); cpu <= range.back().toInt(); ++cpu)
            CPU_SET(cpu, &set);
    }
    for (const QString& thread : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ::sched_setaffinity(thread.toInt(), sizeof set, &set);
    std::fprintf(stderr, "measuring on cores %s\n", cpus);
}

// Indexes the generated messages for short searches, as the store of an account that received
// them would have done shortly after each commit.
void indexForShortSearches(const QString& path, const QString& keyHex)
{
    auto db = Connection::open(path);
    DatabaseKey::fromHex(keyHex)->apply(*db);
    for (bool done = false; !done;) {
        db->execute("BEGIN IMMEDIATE");
        done = shortTextIndex::indexNewerRows(*db, 20'000);
        db->execute("COMMIT");
    }
}

} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    QCoreApplication app(argc, argv);
    const BenchFolder folder(QStringLiteral("model-bench-XXXXXX"), argc > 1 ? argv[1] : nullptr);
    const QString root = folder.path();
    // The account's keys, as registration leaves them, and its store.
    auto keychain = std::make_shared<MemoryKeychainBackend>();
    AccountSeed seed;
    seed.largeConversationMessages = kLargeConversation;
    const SeededAccount account = seedAccount(root, keychain, seed);
    const ConversationID large = account.largeConversation;
    const QString path = account.databasePath;
    const bench::GalleryConversation gallery =
        bench::generateGalleryConversation(path, account.keyHex, 10'000, seed.start);
    const bench::SharedGroupsSeed groups = bench::generateGroups(path, account.keyHex, account.identity, 300, seed.start);
    indexForShortSearches(path, account.keyHex);

    moveToMeasuringCores();
    QElapsedTimer timer;
    timer.start();
    const std::unique_ptr<AppModel> model = offlineModel(root, keychain);
    const double constructed = elapsedMs(timer);
    awaitTask(model->start());
    const double ready = elapsedMs(timer);
    const bool listed = waitUntil([&] { return !model->conversations().empty(); });
    const double firstList = elapsedMs(timer);
    std::printf("start: constructed %.1f ms, ready %.1f ms (%s), first %zu conversations listed %.1f ms (goal < 300 ms)\n",
                constructed, ready, model->phase() == AppPhase::ready() ? "ready" : "not ready",
                listed ? model->conversations().size() : std::size_t(0), firstList);

    timer.restart();
    model->setSelectedConversation(large);
    waitUntil([&] { return !model->isLoadingMessagePage() && !model->messages().empty(); });
    std::printf("open a conversation of %d messages: %zu newest shown in %.1f ms\n", kLargeConversation,
                model->messages().size(), elapsedMs(timer));
    timer.restart();
    model->loadMoreMessages(true);
    waitUntil([&] { return !model->isLoadingMessagePage(); });
    std::printf("one page older: %zu shown in %.1f ms\n", model->messages().size(), elapsedMs(timer));

    timer.restart();
    const MediaGallerySelection around = awaitTask(model->loadAttachmentMediaGallery(gallery.middle));
    std::printf("gallery of a conversation of %d images: %lld items around the middle one in %.1f ms\n",
                gallery.images, static_cast<long long>(around.items.size()), elapsedMs(timer));

    double best = 0;
    qsizetype listedGroups = 0;
    for (int run = 0; run < 5; ++run) {
        timer.restart();
        listedGroups = awaitTask(model->sharedGroups(groups.contact)).groups.size();
        best = run == 0 ? elapsedMs(timer) : std::min(best, elapsedMs(timer));
    }
    std::printf("sharedGroups over %d groups (%d shared, %lld listed): %.1f ms (best of 5)\n", groups.groups,
                groups.shared, static_cast<long long>(listedGroups), best);
    // Search as the user types: each key a new search, faster than the debounce, so only the last
    // text reaches the store. Timed from the last key until its hits are shown. "9" and "99" hit the
    // newest messages, "天气" none; the three look their characters up in the short-text index, while
    // "消息 12345" goes through the full-text index.
    for (const QString& text :
         {QStringLiteral("9"), QStringLiteral("99"), QStringLiteral("天气"), QStringLiteral("消息 12345")}) {
        SearchModel& search = model->search();
        std::vector<QCoro::Task<void>> keystrokes;
        for (qsizetype typed = 1; typed <= text.size(); ++typed) {
            timer.restart();
            keystrokes.push_back(search.search(text.left(typed)));
        }
        waitUntil([&] { return !search.isSearching(); });
        std::printf("keystroke to results for \"%s\" (%s): %zu hits in %.1f ms, of which the debounce %lld ms\n",
                    qUtf8Printable(text), text.size() < 3 ? "short text" : "full-text", search.results().size(),
                    elapsedMs(timer), static_cast<long long>(SearchModel::debounce.count()));
        search.clear();
    }

    awaitTask(model->prepareForTermination());

    // Where start-up spends its time: the store calls of activation, one by one.
    ChatStore store(path);
    timer.restart();
    store.open(account.keyHex);
    std::printf("  store open %.1f ms", elapsedMs(timer));
    timer.restart();
    store.failStalePendingMessages();
    std::printf(", failing interrupted sends %.1f ms", elapsedMs(timer));
    timer.restart();
    const std::size_t contacts = store.fetchContacts().size();
    std::printf(", %zu contacts %.1f ms", contacts, elapsedMs(timer));
    timer.restart();
    const std::size_t listedAgain = store.fetchConversations().size();
    std::printf(", %zu conversations %.1f ms\n", listedAgain, elapsedMs(timer));
    return 0;
}
