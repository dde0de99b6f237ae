// timeline_bench: the real conversation page offscreen at 1000×720 over a generated store whose
// group conversation holds 100,000 messages of mixed kinds (texts with links and mentions, image
// groups with real pictures in the vault, files, group notices), restored by the application
// model through the real session engine. A timing program, not a test.
//
//     timeline_bench [messages] [depth] [folder]
//
// messages: the conversation's size (default 100,000); depth: how many of the newest messages
// the page scrolls through before turning back (default all; a full run of 100,000 takes some
// minutes); folder: default a new folder under the current directory.
//
// The page opens at the newest messages and is scrolled 360 points per frame to the oldest, the
// page itself asking the model for older pages as it nears the top (the model's paging), and
// back: the model's window then holds every message, so the way back scrolls the page over one
// list of all of them. Before all that, the timeline's own cost of a page put in front of N entries.
//
// A frame is one scroll step, every piece of main-thread work it causes (a page read finishing
// on the store's thread, the timeline's apply and measuring passes, the settle) and the window's
// paint of what changed (into its offscreen backing store). Its time is the main thread's busy
// time: the event loop's idle waits (the store reading on its own thread) do not count. Frames
// that applied a page are counted apart, and are also shown apart.

#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Memory/MallocArenas.h"
#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/NetworkPathMonitor.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/Records/GroupNotice.h"
#include "bench/support/BenchLoop.h"
#include "bench/support/SeededAccount.h"
#include "bench/support/CoreSteal.h"
#include "bench/support/EventCounter.h"
#include "bench/support/ThreadTimes.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>
#include <vector>

using namespace tessarin;
using namespace tessarin::bench;

namespace {

enum class Kind { text, imageGroup, file, notice };

Kind kindOf(int i)
{
    switch (i % 10) {
    case 3: return Kind::imageGroup;
    case 6: return Kind::file;
    case 9: return Kind::notice;
    default: return Kind::text;
    }
}

// The people of the group: senders of the messages, actors and targets of the notices.
struct People {
    UserID me, bob, carol;
};

QString textOf(int i)
{
    static const char* const texts[] = {"好的", "@bob 明天上午十点的会你能来吗？链接 https://example.com/meeting/42",
                                        "我把文档放到共享盘了，www.example.org/docs 里面有最新的版本，有问题随时找我。",
                                        "周末去爬山吗 ⛰️", "收到"};
    return QString::fromUtf8(texts[i % 5]) + QStringLiteral(" #") + QString::number(i);
}

MessagePayload::Attachment attachmentOf(const BlobID& blob, const QString& name, const QString& mime, qint64 size)
{
    MessagePayload::Attachment attachment;
    attachment.blobId = blob.hex();
    attachment.key = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    attachment.noncePrefix = QStringLiteral("AAAAAA==");
    attachment.sha256 = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=");
    attachment.size = size;
    attachment.mime = mime;
    attachment.name = name;
    return attachment;
}

std::vector<AttachmentRecord> shape(MessageRecord& message, int i, const People& people)
{
    const UserID senders[] = {people.me, people.bob, people.carol};
    message.senderUserID = senders[i % 3];
    message.outgoing = message.senderUserID == people.me;
    std::vector<AttachmentRecord> rows;
    auto record = [&](const MessagePayload::Attachment& attachment, qint64 idx, const QString& localPath) {
        AttachmentRecord row;
        row.blobID = BlobID::fromHex(attachment.blobId);
        row.msgID = message.msgID;
        row.convID = message.convID;
        row.idx = idx;
        row.name = attachment.name;
        row.mime = attachment.mime;
        row.size = attachment.size;
        row.localPath = localPath;
        row.state = AttachmentState::ready;
        rows.push_back(row);
    };
    switch (kindOf(i)) {
    case Kind::text: {
        MessagePayload payload = MessagePayload::text(textOf(i));
        if (i % 5 == 1)
            payload.mentions = QStringList{people.bob.hex()};
        message.body = textOf(i);
        message.payload = payload.encode();
        break;
    }
    case Kind::imageGroup: {
        MessagePayload payload;
        payload.t = MessagePayload::Kind::image;
        QList<MessagePayload::Attachment> attachments;
        for (int n = 0; n < 3; ++n) {
            MessagePayload::Attachment picture = attachmentOf(BlobID::random(), QStringLiteral("照片%1.jpg").arg(n),
                                                              QStringLiteral("image/jpeg"), 180'000);
            picture.w = 1200;
            picture.h = 900;
            attachments.append(picture);
            record(picture, n, QStringLiteral("bench/picture-%1.jpg").arg((i / 10 + n) % 3));
        }
        payload.att = attachments;
        message.kind = QStringLiteral("image");
        message.body.reset();
        message.payload = payload.encode();
        break;
    }
    case Kind::file: {
        MessagePayload payload;
        payload.t = MessagePayload::Kind::file;
        const MessagePayload::Attachment file = attachmentOf(
            BlobID::random(), QStringLiteral("季度报告-%1.pdf").arg(i), QStringLiteral("application/pdf"), 1'250'000);
        payload.att = QList<MessagePayload::Attachment>{file};
        record(file, 0, QStringLiteral("bench/report.pdf"));
        message.kind = QStringLiteral("file");
        message.body.reset();
        message.payload = payload.encode();
        break;
    }
    case Kind::notice: {
        GroupNotice notice;
        notice.op = GroupNotice::Operation::add;
        notice.actor = people.bob;
        notice.targets = {people.carol};
        notice.epoch = std::uint32_t(i / 10 + 1);
        message.kind = QStringLiteral("groupNotice");
        message.body.reset();
        message.payload = notice.toJson();
        break;
    }
    }
    return rows;
}

// Real pictures and a file in the attachment vault, shared by the seeded attachments.
void fillVault(const QString& root)
{
    const QDir folder(QDir(root).filePath(QStringLiteral("Tessarin/Attachments/bench")));
    QDir().mkpath(folder.path());
    for (int n = 0; n < 3; ++n) {
        QImage picture(1200, 900, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb((x + 80 * n) % 256, (y * 2) % 256, (x ^ y) % 256));
        picture.save(folder.filePath(QStringLiteral("picture-%1.jpg").arg(n)), "JPEG", 85);
    }
    QFile report(folder.filePath(QStringLiteral("report.pdf")));
    if (report.open(QIODevice::WriteOnly))
        report.write(QByteArray(1'250'000, 'p'));
}

// The main thread's busy time: wall time less the event loop's waits. A wait runs from the
// dispatcher's aboutToBlock to the first event delivered after it: the glib dispatcher tells
// awake only once it has also delivered everything that ended the wait, which is frame work.
class BusyClock : public QObject {
public:
    BusyClock()
    {
        m_wall.start();
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_blockedAt = m_wall.nsecsElapsed(); });
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { wake(); });
        QCoreApplication::instance()->installEventFilter(this);
    }
    qint64 busyNs() const { return m_wall.nsecsElapsed() - m_idle; }
    qint64 idleNs() const { return m_idle; }

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        wake();
        return false;
    }

private:
    void wake()
    {
        if (m_blockedAt >= 0)
            m_idle += m_wall.nsecsElapsed() - m_blockedAt;
        m_blockedAt = -1;
    }

    QElapsedTimer m_wall;
    qint64 m_blockedAt = -1;
    qint64 m_idle = 0;
};

// The process's largest resident size so far.
double peakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The CPU time the calling thread has used, to check the busy clock against.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Figures {
    std::vector<double> frames;
    std::vector<double> pageFrames;
    int pageLoads = 0;
    int maximumHosts = 0;
    int maximumEntries = 0;
    // Rows built (new host or new content) and rows measured, in frames with and without a page.
    qint64 builtPlain = 0, builtPage = 0, measuredPlain = 0, measuredPage = 0;
    // Rows that came into view on the widgets of a row gone out of it.
    qint64 reused = 0;
    // Paints of the window (each repaints what changed since the last).
    qint64 paintsPlain = 0, paintsPage = 0;
    // Thumbnails still being decoded when a frame ended: how far the pictures lag the rows.
    qint64 decodingSum = 0;
    int decodingMaximum = 0;
    double pageHandlingMs = 0; // the page's receivers of the model's list change, all pages
};

void printPercentiles(const char* name, std::vector<double> frames)
{
    if (frames.empty())
        return;
    std::sort(frames.begin(), frames.end());
    auto at = [&](double q) { return frames[size_t(q * double(frames.size() - 1))]; };
    std::printf("  %-26s frames %6zu  p50 %6.2f ms  p95 %6.2f ms  p99 %6.2f ms  max %7.2f ms\n", name, frames.size(),
                at(0.5), at(0.95), at(0.99), frames.back());
}

void print(const char* name, const Figures& figures)
{
    std::vector<double> all = figures.frames;
    all.insert(all.end(), figures.pageFrames.begin(), figures.pageFrames.end());
    std::printf("%s: page loads %d, entries up to %d, live hosts ≤ %d\n", name, figures.pageLoads,
                figures.maximumEntries, figures.maximumHosts);
    printPercentiles("all frames", all);
    printPercentiles("frames without a page", figures.frames);
    printPercentiles("frames applying a page", figures.pageFrames);
    auto perFrame = [](qint64 count, size_t frames) { return frames ? double(count) / double(frames) : 0.0; };
    std::printf("  rows built per frame %.1f (%.1f with a page), rows measured per frame %.1f (%.1f with a page)\n",
                perFrame(figures.builtPlain, figures.frames.size()), perFrame(figures.builtPage, figures.pageFrames.size()),
                perFrame(figures.measuredPlain, figures.frames.size()),
                perFrame(figures.measuredPage, figures.pageFrames.size()));
    const qint64 built = figures.builtPlain + figures.builtPage;
    std::printf("  rows built on the widgets of a row gone out of view: %lld of %lld (%.0f %%)\n",
                static_cast<long long>(figures.reused), static_cast<long long>(built),
                built ? 100.0 * double(figures.reused) / double(built) : 0.0);
    std::printf("  window paints per frame %.2f (%.2f with a page)\n", perFrame(figures.paintsPlain, figures.frames.size()),
                perFrame(figures.paintsPage, figures.pageFrames.size()));
    const size_t frames = figures.frames.size() + figures.pageFrames.size();
    std::printf("  pictures still being decoded at a frame's end: %.2f on average, %d at most\n",
                frames ? double(figures.decodingSum) / double(frames) : 0.0, figures.decodingMaximum);
    if (figures.pageLoads > 0)
        std::printf("  the page's handling of a new message list (entries, row states, timeline items): %.2f ms per page\n",
                    figures.pageHandlingMs / figures.pageLoads);
}

// Turns the event loop until the condition holds, sleeping while there is nothing to do (a page
// being read on the store's thread), so that the busy clock counts only the main thread's own
// work. processEvents with a time limit (as waitUntil calls it) never sleeps: its polling would be
// counted as the frame's work.
// False when the time ran out first.
bool waitSleeping(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake; // to look at the deadline when nothing else happens
    wake.start(100);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return condition();
}

bool settle(NativeChatTimeline& timeline, const std::function<bool()>& busy = {})
{
    return waitSleeping([&] { return timeline.isSettled() && !(busy && busy()); }, 60000);
}

// How a frame of the scroll spent its time until it settled or was given up on.
struct FrameWait {
    bool timelineSettled = false;
    bool pageLoading = false;
    double wallS = 0, idleS = 0, cpuS = 0;
    bool settled() const { return timelineSettled && !pageLoading; }
    double heldUpS() const { return std::max(0.0, wallS - idleS - cpuS); }
};

// Turns the event loop until the timeline has settled with no page loading. A frame that has
// waited a minute in the event loop with nothing to do waits for something that never comes,
// and one that has kept the main thread on a core for a minute turns in a circle: both are a
// stop. A frame held up by the machine (the thread blocked or waiting for a core) is only
// slow, and is given ten minutes.
FrameWait settleFrame(NativeChatTimeline& timeline, const AppModel& model, const BusyClock& clock)
{
    QElapsedTimer wall;
    wall.start();
    const qint64 idleAtStart = clock.idleNs();
    const double cpuAtStart = threadCpuSeconds();
    QTimer wake; // to look at the clocks when nothing else happens
    wake.start(100);
    for (;;) {
        const FrameWait wait{timeline.isSettled(), model.isLoadingMessagePage(), double(wall.elapsed()) / 1e3,
                             double(clock.idleNs() - idleAtStart) / 1e9, threadCpuSeconds() - cpuAtStart};
        if (wait.settled() || wait.idleS >= 60 || wait.cpuS >= 60 || wait.wallS >= 600)
            return wait;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

// Ends the run when the main thread has not come back to its event loop for ten minutes (a
// frame stuck inside one call), saying at how many messages: the frames' own checks run only
// between calls.
class MainThreadWatchdog {
public:
    MainThreadWatchdog() : m_thread([this](std::stop_token stop) { watch(stop); }) {}
    void beat(int messages)
    {
        m_messages = messages;
        m_lastBeat = now();
    }

private:
    static qint64 now()
    {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void watch(const std::stop_token& stop)
    {
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (now() - m_lastBeat >= 600) {
                std::fprintf(stderr, "\nthe main thread has not come back to its event loop for ten minutes, at %d messages\n",
                             m_messages.load());
                std::_Exit(2);
            }
        }
    }

    std::atomic<int> m_messages = 0;
    std::atomic<qint64> m_lastBeat = now();
    std::jthread m_thread;
};

// What the process's threads did while the page scrolled, by thread name: whatever shares the
// window thread's cores shows here, beside the main thread's time waiting for a core.
void printThreadTimesSince(const std::vector<ThreadTime>& start)
{
    std::map<int, ThreadTime> before;
    for (const ThreadTime& thread : start)
        before[thread.tid] = thread;
    std::map<std::string, std::pair<double, double>> byName;
    for (const ThreadTime& thread : readThreadTimes()) {
        const ThreadTime earlier = before.count(thread.tid) ? before[thread.tid] : ThreadTime{};
        const std::string name = thread.tid == currentThreadId() ? "main thread" : thread.name;
        byName[name].first += double(thread.runNs - earlier.runNs) / 1e9;
        byName[name].second += double(thread.waitNs - earlier.waitNs) / 1e9;
    }
    std::printf("threads over both ways, on a core / waiting for one:\n");
    for (const auto& [name, times] : byName)
        if (times.first >= 0.05)
            std::printf("  %-20s %7.1f s / %6.1f s\n", name.c_str(), times.first, times.second);
}

// Newest to oldest with the model's paging, then back down: by then the model's window holds
// every message, so the way down is the page scrolling one list of all of them.
std::pair<Figures, Figures> paged(AppModel& model, const ConversationID& conversation, int depth, bool& stalled)
{
    // The page's own handling of a new message list: from the model's signal reaching its first
    // receiver (this one, connected before the page) to its last.
    QElapsedTimer pageHandling;
    double pageHandlingMs = 0;
    QObject::connect(&model, &AppModel::messagesChanged, [&] { pageHandling.start(); });
    ConversationServices services(&model, nullptr, nullptr);
    LocalImageThumbnailLoader thumbnails;
    ChatView::Environment environment;
    environment.thumbnails = &thumbnails;
    ChatView view(&model, &services, conversation, environment);
    view.resize(1000, 720);
    view.show();
    QObject::connect(&model, &AppModel::messagesChanged, [&] { pageHandlingMs += double(pageHandling.nsecsElapsed()) / 1e6; });
    NativeChatTimeline& timeline = *view.timeline();
    waitUntil([&] { return !model.messages().empty(); });
    settle(timeline, [&] { return model.isLoadingMessagePage(); });
    BusyClock clock;
    EventCounter paints(&view, QEvent::UpdateRequest);
    MainThreadWatchdog watchdog;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { watchdog.beat(int(model.messages().size())); });
    heartbeat.start(1000);
    Figures up, down;
    Figures* current = &up;

    std::optional<FrameWait> unsettled; // a frame given up on
    const std::vector<ThreadTime> threadsAtStart = readThreadTimes();
    const CoreTicks ticksAtStart = readCoreTicks();
    auto frame = [&](double offset) {
        Figures& figures = *current;
        const int before = int(model.messages().size());
        const NativeChatTimeline::Counters counters = timeline.counters();
        const qint64 paintsBefore = paints.count();
        const qint64 start = clock.busyNs();
        timeline.scrollToOffset(offset, false);
        if (const FrameWait wait = settleFrame(timeline, model, clock); !wait.settled())
            unsettled = wait;
        // The window's own paint of what changed, as the screen would get it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        const double ms = double(clock.busyNs() - start) / 1e6;
        const bool page = int(model.messages().size()) != before;
        (page ? figures.pageFrames : figures.frames).push_back(ms);
        (page ? figures.builtPage : figures.builtPlain) += timeline.counters().rootUpdates - counters.rootUpdates;
        (page ? figures.measuredPage : figures.measuredPlain) +=
            timeline.counters().measuredRows - counters.measuredRows;
        figures.reused += timeline.counters().reusedContents - counters.reusedContents;
        (page ? figures.paintsPage : figures.paintsPlain) += paints.count() - paintsBefore;
        const int decoding = thumbnails.decodingCount();
        figures.decodingSum += decoding;
        figures.decodingMaximum = std::max(figures.decodingMaximum, decoding);
        figures.pageLoads += page ? 1 : 0;
        figures.maximumHosts = std::max(figures.maximumHosts, timeline.liveHosts());
        figures.maximumEntries = std::max(figures.maximumEntries, timeline.rowCount());
    };
    QElapsedTimer wall;
    wall.start();
    const double cpuAtStart = threadCpuSeconds();
    const qint64 busyAtStart = clock.busyNs();
    // Newest to oldest, the page asking for older pages on its own. Frames that neither move the
    // page nor bring a page mean the paging stopped: the run says where and ends.
    constexpr int framesWithoutProgress = 100;
    int idleFrames = 0;
    while ((timeline.scrollOffset() > 0 || model.hasOlderMessages() || model.isLoadingMessagePage())
           && int(model.messages().size()) < depth) {
        const double offset = timeline.scrollOffset();
        const size_t loaded = model.messages().size();
        frame(offset - 360);
        idleFrames = timeline.scrollOffset() == offset && model.messages().size() == loaded ? idleFrames + 1 : 0;
        if (idleFrames >= framesWithoutProgress || unsettled) {
            std::fprintf(stderr, "\npaging stopped at %d of %d messages (offset %.1f of %.1f, older %d, loading %d)\n",
                         int(loaded), depth, offset, timeline.contentHeight(), int(model.hasOlderMessages()),
                         int(model.isLoadingMessagePage()));
            if (unsettled)
                std::fprintf(stderr,
                             "the last frame did not settle (timeline settled %d, page loading %d) in %.1f s: %.1f s "
                             "waiting in the event loop, %.1f s on a core, %.1f s held up\n",
                             int(unsettled->timelineSettled), int(unsettled->pageLoading), unsettled->wallS,
                             unsettled->idleS, unsettled->cpuS, unsettled->heldUpS());
            else
                std::fprintf(stderr, "the last %d frames neither moved the page nor brought a page\n", idleFrames);
            stalled = true;
            break;
        }
        if (up.frames.size() % 2000 == 0)
            std::fprintf(stderr, "\r%d of %d messages loaded, %.0f s", int(model.messages().size()), depth,
                         double(wall.elapsed()) / 1000.0);
    }
    // And back, unless the paging stopped: a frame that did not settle may never settle again.
    current = &down;
    while (!stalled && timeline.scrollOffset() + timeline.visibleHeight() < timeline.contentHeight() - 1)
        frame(timeline.scrollOffset() + 360);
    std::fprintf(stderr, "\r%60s\r", "");
    // On a quiet machine the two agree; the busy time is larger by the time the thread waited
    // for a core.
    std::printf("main thread over both ways: busy %.1f s, CPU time %.1f s\n",
                double(clock.busyNs() - busyAtStart) / 1e9, threadCpuSeconds() - cpuAtStart);
    printThreadTimesSince(threadsAtStart);
    std::printf("the host took %.0f %% of the busy time of the bench's cores (steal time; about 0 on a quiet host)\n",
                100.0 * (readCoreTicks() - ticksAtStart).stolenShare());
    up.pageHandlingMs = pageHandlingMs;
    return {up, down};
}

// The timeline's own part of a page: a page of 100 entries put in front of N, with rows of a fixed
// height, from the update to the settle (apply pass, measuring the rows in view, settle), handed
// over as a join (as the conversation page does) and as a whole new list.
void applyCost()
{
    std::printf("timeline apply of 100 entries put in front of N (the timeline alone, trivial rows):\n");
    auto itemsFor = [](int first, int last) {
        QList<TimelineItem> items;
        items.reserve(last - first);
        for (int i = first; i < last; ++i)
            items.append(TimelineItem{QStringLiteral("m:%1").arg(i, 32, 16, QLatin1Char('0')), i, std::nullopt,
                                      TimelineRowAlignment::leading, 56.0, nullptr});
        return items;
    };
    auto inputsWith = [](QList<TimelineItem> items) {
        TimelineInputs inputs;
        inputs.items = std::move(items);
        inputs.maximumRowWidth = 552;
        inputs.row = [](int, QWidget* previous) -> QWidget* {
            if (previous)
                return previous;
            auto* row = new QWidget;
            row->setFixedHeight(48);
            return row;
        };
        return inputs;
    };
    for (const int n : {1'000, 10'000, 50'000, 100'000}) {
        std::printf("  N = %6d:", n);
        for (const bool join : {true, false}) {
            NativeChatTimeline timeline;
            timeline.resize(1000, 720);
            timeline.show();
            const int total = n + 100 * 5;
            int first = total - n;
            timeline.scheduleUpdate(inputsWith(itemsFor(first, total)));
            settle(timeline);
            timeline.scrollToOffset(0, false);
            settle(timeline);
            std::vector<double> samples;
            for (int page = 0; page < 5; ++page) {
                first -= 100;
                TimelineInputs inputs = inputsWith(join ? QList<TimelineItem>() : itemsFor(first, total));
                if (join)
                    inputs.join = TimelineItemJoin{itemsFor(first, first + 100), 0, {}};
                QElapsedTimer clock;
                clock.start();
                timeline.scheduleUpdate(std::move(inputs));
                settle(timeline);
                samples.push_back(double(clock.nsecsElapsed()) / 1e6);
            }
            std::sort(samples.begin(), samples.end());
            std::printf("  %s median %.2f ms, max %.2f ms", join ? "as a join" : "as a whole list", samples[samples.size() / 2],
                        samples.back());
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    tessarin::limitMallocArenas();
    tessarin::keepCryptoLibraryStateUntilExit();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qunsetenv("TESSARIN_INSTANCE");
    const int messageCount = argc > 1 ? std::max(1000, QString::fromLocal8Bit(argv[1]).toInt()) : 100'000;
    const int depth = argc > 2 ? std::clamp(QString::fromLocal8Bit(argv[2]).toInt(), 100, messageCount) : messageCount;
    QTemporaryDir scratch(QDir::current().filePath(QStringLiteral("timeline-bench-XXXXXX")));
    const QString root = argc > 3 ? QString::fromLocal8Bit(argv[3]) : scratch.path();
    // First, so that its own lists of up to 100,500 rows, which the application never holds
    // beside an open conversation, do not come on top of the scrolled conversation's memory:
    // the run's peak is then the conversation's.
    applyCost();
    const double alonePeak = peakMemoryMiB();

    auto keychain = std::make_shared<MemoryKeychainBackend>();
    AccountSeed seed;
    seed.identity = LocalIdentity::generate(QStringLiteral("bench"));
    const People people{seed.identity->userID, UserID::random(), UserID::random()};
    seed.conversations = 20;
    seed.messages = messageCount;
    seed.largeConversationMessages = messageCount;
    seed.largeConversationKind = ConversationKind::group;
    seed.shapeLargeMessage = [&people](MessageRecord& message, int i) { return shape(message, i, people); };
    const SeededAccount account = seedAccount(root, keychain, seed);
    fillVault(root);

    AppModelEnvironment environment;
    environment.dataRoot = root;
    environment.keychain = keychain;
    environment.networkMonitor = new ManualNetworkPathMonitor;
    AppModel model(QUrl(QStringLiteral("http://127.0.0.1:9")), environment);
    awaitTask(model.start());
    model.setSelectedConversation(account.largeConversation);

    std::printf("a conversation of %d messages, scrolled through the newest %d and back\n", messageCount, depth);
    bool stalled = false;
    const auto [up, down] = paged(model, account.largeConversation, depth, stalled);
    print("towards the oldest, the page over the model's paging", up);
    print("back to the newest, one list of every loaded message", down);

    awaitTask(model.prepareForTermination());
    std::printf("peak memory %.1f MiB (%.1f MiB for the timeline alone, before the conversation)\n", peakMemoryMiB(),
                alonePeak);
    return stalled ? 1 : 0;
}
