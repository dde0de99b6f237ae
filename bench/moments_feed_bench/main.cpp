// Feed refresh cost: 1,000 posts from 200 friends fetched from the loopback reference server,
// verified, opened and stored by the moments engine in pages, against verifying and opening
// the same posts alone. Prints posts per second of each and their ratio. The first refresh also
// fetches and pins the 200 authors' signing keys; the measured ones start from no stored post.
// The fetch alone and the store alone are timed too, to show where a refresh spends its time.
// The server runs on a thread of its own, as a remote server would: the client still waits for
// each answer, but the server's own work is not charged to the client's thread; with
// --server-cores it runs on other cores than the client's too.

#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Crypto/SecureRandom.h"
#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "TessarinCore/Crypto/Moments.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinKit/API/MomentRecords.h"
#include "TessarinKit/Moments/MomentPostPayload.h"
#include "TessarinKit/Moments/MomentsEngine.h"
#include "TessarinKit/Session/ChatSession.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/RunTask.h"
#include "bench/support/BenchAccount.h"
#include "bench/support/CoreSteal.h"
#include "bench/support/ServerThread.h"
#include "bench/support/ThreadTimes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tessarin;

namespace {

constexpr int friendCount = 200;
constexpr int postsPerFriend = 5;
constexpr int runs = 5;

using Client = bench::BenchAccount;

// What the crypto-only pass needs of one published post.
struct Sealed {
    PostID postID;
    UserID author;
    crypto::Ed25519PublicKey authorKey;
    QByteArray mek;
    QByteArray header;
    QByteArray sealed;
    QByteArray signature;
    QByteArray plaintext;
};

std::unique_ptr<Client> registered(const QString& folder, const QString& server, const QString& name)
{
    auto client = std::make_unique<Client>(folder, server);
    test::runTask(client->session.registerAccount(QStringLiteral("invite"), name, QUrl(server)));
    test::runTask(client->session.login());
    return client;
}

// What each of the process's threads spent on a core and waiting for one, summed over the
// passes added, by thread name: the session's thread, the pool's threads checking ("Thread
// (pooled)"), Qt's network thread and the reference server's thread share the cores the bench is
// given.
class ThreadTally {
public:
    void add(const std::vector<bench::ThreadTime>& before)
    {
        std::map<int, bench::ThreadTime> start;
        for (const bench::ThreadTime& thread : before)
            start[thread.tid] = thread;
        for (const bench::ThreadTime& thread : bench::readThreadTimes()) {
            const bench::ThreadTime earlier = start.count(thread.tid) ? start[thread.tid] : bench::ThreadTime{};
            const std::string name = thread.tid == bench::currentThreadId() ? "session thread" : thread.name;
            m_byName[name].first += double(thread.runNs - earlier.runNs) / 1e6;
            m_byName[name].second += double(thread.waitNs - earlier.waitNs) / 1e6;
        }
    }
    // Per pass, in milliseconds.
    QString summary(int passes) const
    {
        QStringList parts;
        for (const auto& [name, times] : m_byName) {
            if (times.first / passes >= 0.5)
                parts.append(QStringLiteral("%1 %2 / %3").arg(QString::fromStdString(name))
                                 .arg(times.first / passes, 0, 'f', 1)
                                 .arg(times.second / passes, 0, 'f', 1));
        }
        return parts.join(QStringLiteral(", "));
    }

private:
    std::map<std::string, std::pair<double, double>> m_byName;
};

double perSecond(int count, qint64 nanoseconds)
{
    return double(count) / (double(std::max<qint64>(nanoseconds, 1)) / 1e9);
}

} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // --server-cores 5 (or 4,5): the reference server's thread off the cores given to the client.
    QList<int> serverCores;
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--server-cores")); at >= 0) {
        for (const QString& core : arguments.value(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            serverCores.append(core.toInt(&ok));
            if (!ok)
                qFatal("usage: moments_feed_bench [--server-cores N[,N...]]");
        }
        if (serverCores.isEmpty())
            qFatal("usage: moments_feed_bench [--server-cores N[,N...]]");
    }
    QTemporaryDir folder;
    bench::ServerThread server(serverCores);
    const QString base = server.baseUrl();

    auto reader = registered(folder.filePath(QStringLiteral("reader")), base, QStringLiteral("reader"));
    const UserID readerID = reader->session.currentIdentity()->userID;

    out << "publishing " << friendCount * postsPerFriend << " posts from " << friendCount << " friends…\n";
    out.flush();
    std::vector<Sealed> posts;
    qint64 createdAt = 1700000000000;
    for (int f = 0; f < friendCount; ++f) {
        auto author = registered(folder.filePath(QStringLiteral("friend-%1").arg(f)), base,
                                 QStringLiteral("friend%1").arg(f));
        const LocalIdentity identity = *author->session.currentIdentity();
        const QByteArray mek = crypto::randomBytes(32);
        reader->store.insertMomentEpochKey({identity.userID, 0, mek, 0, createdAt});
        for (int p = 0; p < postsPerFriend; ++p) {
            Moments::PostHeader header;
            header.postID = PostID::random();
            header.authorUID = identity.userID;
            header.createdAt = ++createdAt;
            MomentPostPayload payload;
            payload.text = QStringLiteral("第 %1 位朋友的第 %2 条动态").arg(f).arg(p);
            const QByteArray plaintext = payload.encoded();
            const QByteArray headerBytes = header.encode();
            const QByteArray sealed = Moments::sealPost(mek, header.postID, identity.userID, headerBytes, plaintext);
            const QByteArray signature = Moments::signPost(identity.ikSig, headerBytes, sealed);
            test::runTask(author->api.publishMoment(header.postID, 0, headerBytes, sealed, signature, {readerID}, 0));
            posts.push_back({header.postID, identity.userID, identity.ikSig.publicKey(), mek, headerBytes, sealed,
                             signature, plaintext});
        }
        test::runTask(author->session.shutdown());
    }

    // Crypto alone: verify the signature, open the post, decode its payload.
    auto cryptoAlone = [&] {
        int opened = 0;
        for (const Sealed& post : posts) {
            if (!Moments::verifyPost(post.authorKey, post.header, post.sealed, post.signature))
                qFatal("a post did not verify");
            const QByteArray plaintext = Moments::openPost(post.mek, post.postID, post.author, post.header, post.sealed);
            opened += MomentPostPayload::decode(plaintext).text ? 1 : 0;
        }
        if (opened != int(posts.size()))
            qFatal("a post did not open");
    };

    // The server stamps each post with its own time and pages by it: the cursors are its times,
    // newest first, read once before anything is timed. Cursor n is the time of the n-th post.
    std::vector<qint64> times;
    for (qint64 before = 0;;) {
        const QList<APIClient::MomentPostDTO> page = test::runTask(reader->api.momentTimeline(before, 100));
        if (page.isEmpty())
            break;
        for (const APIClient::MomentPostDTO& dto : page)
            times.push_back(dto.createdAt);
        before = times.back();
    }
    if (times.size() != posts.size() || !std::is_sorted(times.rbegin(), times.rend()))
        qFatal("the server lists %d of %d posts, or not newest first", int(times.size()), int(posts.size()));

    MomentsEngine& moments = reader->session.moments();
    // Pages of `pageSize` from the newest on, until the server has no more.
    auto refreshAll = [&](int pageSize) {
        int stored = 0;
        qint64 before = 0;
        for (;;) {
            const int count = test::runTask(moments.momentTimeline(before, pageSize, false), std::chrono::minutes(5));
            if (count == 0)
                break;
            stored += count;
            before = times[std::size_t(stored) - 1];
        }
        return stored;
    };
    // Each measured refresh finds no post stored yet, as a new device would; keys stay pinned.
    auto forgetPosts = [&] {
        for (const Sealed& post : posts)
            reader->store.removeMomentPost(post.postID);
    };
    // The fastest of `runs` passes, each after an untimed `setup`.
    auto best = [](auto&& setup, auto&& pass) {
        qint64 fastest = std::numeric_limits<qint64>::max();
        for (int run = 0; run < runs; ++run) {
            setup();
            QElapsedTimer timer;
            timer.start();
            pass();
            fastest = std::min(fastest, timer.nsecsElapsed());
        }
        return fastest;
    };
    auto milliseconds = [](qint64 nanoseconds) { return QString::number(double(nanoseconds) / 1e6, 'f', 0); };

    // The fetch alone: HTTP round trips and JSON decoding of every page.
    auto fetchAll = [&](int pageSize) {
        std::size_t fetched = 0;
        while (fetched < times.size()) {
            const qint64 before = fetched == 0 ? 0 : times[fetched - 1];
            const auto page = test::runTask(reader->api.momentTimeline(before, pageSize));
            if (page.isEmpty())
                qFatal("a page came back empty after %d posts", int(fetched));
            fetched += std::size_t(page.size());
        }
    };
    // The store alone: the records the engine writes, one transaction per page.
    std::vector<MomentPostRecord> records;
    for (std::size_t i = 0; i < posts.size(); ++i)
        records.push_back({posts[i].postID, posts[i].author, 0, times[posts.size() - 1 - i],
                           MomentPostPayload::decode(posts[i].plaintext).text, posts[i].plaintext, true, 1});
    auto storeAll = [&](int pageSize) {
        for (std::size_t i = 0; i < records.size(); i += std::size_t(pageSize)) {
            const std::size_t end = std::min(records.size(), i + std::size_t(pageSize));
            reader->store.saveMomentPostPage({records.begin() + qsizetype(i), records.begin() + qsizetype(end)}, {});
        }
    };

    QElapsedTimer timer;
    timer.start();
    const int first = refreshAll(20);
    const qint64 cold = timer.nsecsElapsed();
    if (first != int(posts.size()))
        qFatal("the first refresh stored %d posts", first);

    QStringList serverCoreNames;
    for (const int core : serverCores)
        serverCoreNames.append(QString::number(core));
    out << "feed refresh of " << posts.size() << " posts from " << friendCount
        << " friends (loopback reference server on its own thread, "
        << (serverCores.isEmpty() ? QStringLiteral("on the client's cores")
                                  : QStringLiteral("on core %1 only").arg(serverCoreNames.join(QLatin1Char(','))))
        << "; best of " << runs << ")\n";
    out << "first refresh, pages of 20, pins 200 signing keys: "
        << QString::number(perSecond(first, cold), 'f', 0) << " posts/s ("
        << QString::number(double(cold) / 1e6, 'f', 0) << " ms)\n";
    // The crypto alone runs on one thread, the refresh's checks on every core it may use.
    const int cores = QThread::idealThreadCount();
    const double goal = cores >= 2 ? 1.0 : 0.6;
    for (const int pageSize : {20, 100}) {
        const qint64 fetch = best([] {}, [&] { fetchAll(pageSize); });
        const qint64 store = best(forgetPosts, [&] { storeAll(pageSize); });
        // One crypto pass before each refresh, both the fastest of as many passes: the host's load
        // moves by half within a run, and the fastest of more passes would favour one side.
        qint64 crypto = std::numeric_limits<qint64>::max();
        qint64 refresh = std::numeric_limits<qint64>::max();
        ThreadTally threads;
        bench::CoreTicks ticks;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer pass;
            pass.start();
            cryptoAlone();
            crypto = std::min(crypto, pass.nsecsElapsed());
            forgetPosts();
            const std::vector<bench::ThreadTime> before = bench::readThreadTimes();
            const bench::CoreTicks ticksBefore = bench::readCoreTicks();
            pass.start();
            const int stored = refreshAll(pageSize);
            refresh = std::min(refresh, pass.nsecsElapsed());
            ticks += bench::readCoreTicks() - ticksBefore;
            threads.add(before);
            if (stored != int(posts.size()))
                qFatal("a refresh stored %d posts", stored);
        }
        const double rate = perSecond(int(posts.size()), refresh);
        const double ratio = rate / perSecond(int(posts.size()), crypto);
        out << "pages of " << pageSize << ": crypto alone " << milliseconds(crypto) << " ms ("
            << QString::number(perSecond(int(posts.size()), crypto), 'f', 0) << " posts/s), fetch alone "
            << milliseconds(fetch) << " ms, store alone " << milliseconds(store) << " ms\n";
        out << "refresh, pages of " << pageSize << ": " << QString::number(rate, 'f', 0) << " posts/s ("
            << milliseconds(refresh) << " ms), " << QString::number(ratio, 'f', 2) << " of the crypto-only rate (goal at least "
            << QString::number(goal, 'f', 2) << " on " << cores << (cores == 1 ? " core" : " cores")
            << "): " << (ratio >= goal ? "MET" : "MISSED") << "\n";
        out << "threads per refresh, ms on a core / waiting for one: " << threads.summary(runs) << "\n";
        out << "the host took " << QString::number(100.0 * ticks.stolenShare(), 'f', 0)
            << " % of the busy time of the bench's cores during the refreshes (steal time; about 0 on a quiet host)\n";
        out.flush();
    }
    test::runTask(reader->session.shutdown());
    return 0;
}
