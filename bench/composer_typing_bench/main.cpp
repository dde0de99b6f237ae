// composer_typing_bench: typing into the composer of the real conversation page offscreen at
// 1000×2400, once with three huge messages the newest in the timeline (a 5,000-line message, a
// 400,000-character message of one word, a 10,000-emoji message; the last two in view, folded,
// the lines' bubble just above them) and once with ordinary messages, as the baseline. A timing
// program, not a test. QT_QPA_PLATFORM=xcb runs it in a real window instead.
//
//     composer_typing_bench [characters]
//
// Each keystroke (200 by default, letters with a space now and then) is a key press and release
// sent to the editor; its time runs until the window has painted what changed (the composer),
// into its backing store. Between keystrokes the event loop runs for 40 ms, so that what a
// keystroke leaves for later (timers, the draft's save) is done before the next one; the main
// thread's CPU time in that pause is printed too, and how many timeline rows were measured or
// rebuilt while typing (none is the point). COMPOSER_BENCH_SHOT=prefix saves the pages as pictures.

#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Platform/Memory/MallocArenas.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/Conversation/ConversationServices.h"
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/NetworkPathMonitor.h"
#include "TessarinKit/Payload/MessagePayload.h"
#include "bench/support/BenchLoop.h"
#include "bench/support/CoreSteal.h"
#include "bench/support/EventCounter.h"
#include "bench/support/SeededAccount.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tessarin;
using namespace tessarin::bench;

namespace {

constexpr int messageCount = 60;

QString hugeText(int kind)
{
    switch (kind) {
    case 0: return QString(400'000, QLatin1Char('a'));
    case 1: {
        QStringList lines;
        for (int i = 0; i < 5'000; ++i)
            lines << QStringLiteral("第 %1 行").arg(i);
        return lines.join(QLatin1Char('\n'));
    }
    default: {
        QString emoji;
        for (int i = 0; i < 10'000; ++i)
            emoji += QString::fromUtf8("😀");
        return emoji;
    }
    }
}

QString ordinaryText(int i)
{
    static const char* const texts[] = {"好的", "明天上午十点的会你能来吗？链接 https://example.com/meeting/42",
                                        "我把文档放到共享盘了，www.example.org/docs 里面有最新的版本，有问题随时找我。",
                                        "周末去爬山吗 ⛰️", "收到"};
    return QString::fromUtf8(texts[i % 5]) + QStringLiteral(" #") + QString::number(i);
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Run {
    std::vector<double> keystrokes;
    std::vector<double> after; // the main thread's CPU time in the 40 ms after a keystroke's paint
    int unpainted = 0; // keystrokes after which the editor did not paint
    qint64 measuredRows = 0, rootUpdates = 0;
};

Run typeInto(bool huge, int characters)
{
    QTemporaryDir scratch(QDir::current().filePath(QStringLiteral("composer-bench-XXXXXX")));
    auto keychain = std::make_shared<MemoryKeychainBackend>();
    AccountSeed seed;
    seed.identity = LocalIdentity::generate(QStringLiteral("bench"));
    const UserID me = seed.identity->userID, peer = UserID::random();
    seed.conversations = 2;
    seed.messages = messageCount;
    seed.largeConversationMessages = messageCount;
    seed.shapeLargeMessage = [&](MessageRecord& message, int i) {
        message.senderUserID = i % 2 ? me : peer;
        message.outgoing = i % 2 == 1;
        // The newest three are the huge ones: the lines' end above the word and the emoji.
        const int fromNewest = messageCount - 1 - i;
        static const int kinds[] = {2, 0, 1};
        const QString text = huge && fromNewest < 3 ? hugeText(kinds[fromNewest]) : ordinaryText(i);
        message.body = text;
        message.payload = MessagePayload::text(text).encode();
        return std::vector<AttachmentRecord>{};
    };
    const SeededAccount account = seedAccount(scratch.path(), keychain, seed);

    AppModelEnvironment environment;
    environment.dataRoot = scratch.path();
    environment.keychain = keychain;
    environment.networkMonitor = new ManualNetworkPathMonitor;
    AppModel model(QUrl(QStringLiteral("http://127.0.0.1:9")), environment);
    awaitTask(model.start());
    model.setSelectedConversation(account.largeConversation);

    Run run;
    {
        ConversationServices services(&model, nullptr, nullptr);
        ChatView view(&model, &services, account.largeConversation, ChatView::Environment{});
        view.resize(1000, 2400);
        view.show();
        NativeChatTimeline& timeline = *view.timeline();
        waitUntil([&] { return !model.messages().empty(); });
        waitUntil([&] { return timeline.isSettled() && !model.isLoadingMessagePage(); }, 120000, Waiting::sleeping);
        MessageEditor* editor = view.composer()->editor();
        editor->setFocus();
        EventCounter paints(editor->viewport(), QEvent::Paint);
        auto idle = [](int ms) {
            QElapsedTimer wait;
            wait.start();
            waitUntil([&] { return wait.elapsed() >= ms; }, ms + 1000, Waiting::sleeping);
        };
        idle(500);
        const NativeChatTimeline::Counters before = timeline.counters();
        for (int n = 0; n < characters; ++n) {
            const QChar c = n % 7 == 6 ? QLatin1Char(' ') : QLatin1Char(char('a' + n % 26));
            const int key = c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_A + n % 26;
            const qint64 paintsBefore = paints.count();
            QElapsedTimer clock;
            clock.start();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(editor, &press);
            QCoreApplication::sendEvent(editor, &release);
            // What the keystroke posted (layout requests, updates), then the window's paint.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            run.keystrokes.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (paints.count() == paintsBefore)
                ++run.unpainted;
            const double cpuBefore = threadCpuMs();
            idle(40);
            run.after.push_back(threadCpuMs() - cpuBefore);
        }
        if (qEnvironmentVariableIsSet("COMPOSER_BENCH_SHOT"))
            view.grab().save(qEnvironmentVariable("COMPOSER_BENCH_SHOT") + (huge ? QStringLiteral("-huge.png") : QStringLiteral("-plain.png")));
        run.measuredRows = timeline.counters().measuredRows - before.measuredRows;
        run.rootUpdates = timeline.counters().rootUpdates - before.rootUpdates;
    }
    awaitTask(model.prepareForTermination());
    return run;
}

struct Percentiles {
    double p50, p99, max;
};

Percentiles percentiles(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) { return samples[size_t(q * double(samples.size() - 1))]; };
    return {at(0.5), at(0.99), samples.back()};
}

void print(const char* name, const Run& run)
{
    const Percentiles p = percentiles(run.keystrokes);
    std::printf("%-34s keystrokes %zu  p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  (timeline rows measured %lld, "
                "rebuilt %lld; unpainted %d)\n",
                name, run.keystrokes.size(), p.p50, p.p99, p.max, static_cast<long long>(run.measuredRows),
                static_cast<long long>(run.rootUpdates), run.unpainted);
    const Percentiles later = percentiles(run.after);
    std::printf("%-34s work in the 40 ms after each: p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", "", later.p50, later.p99,
                later.max);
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
    const int characters = argc > 1 ? std::max(10, QString::fromLocal8Bit(argv[1]).toInt()) : 200;
    const CoreTicks ticksAtStart = readCoreTicks();
    const Run baseline = typeInto(false, characters);
    const Run huge = typeInto(true, characters);
    std::printf("keystroke to painted composer, %d characters:\n", characters);
    print("ordinary messages (baseline)", baseline);
    print("400,000-letter word, 5,000 lines, 10,000 emoji", huge);
    const double ratio = percentiles(huge.keystrokes).p99 / percentiles(baseline.keystrokes).p99;
    std::printf("p99 against the baseline %.2f× (goal: p99 ≤ 16 ms and ≤ 1.2× the baseline)\n", ratio);
    std::printf("the host took %.0f %% of the busy time of the bench's cores (steal time; about 0 on a quiet host)\n",
                100.0 * (readCoreTicks() - ticksAtStart).stolenShare());
    return 0;
}
