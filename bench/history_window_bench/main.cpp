// history_window_bench: a conversation's history window offscreen at 560×660 over a first page of
// 100 messages of about 1,700 characters each (Chinese with some Latin words and line breaks).
// A timing program, not a test.
//
//     history_window_bench [rounds] [folder]
//
// rounds: how often each figure is taken (default 5); folder: default a new folder under the
// current directory.
//
// Each figure is the main thread's work from the step to the window settled and drawn (into its
// offscreen backing store): the longest single stretch the event loop was held (what freezes the
// window) and the sum. The steps: opening the window and its first page, a resize to 480 points
// wide and back, and scrolling the list 240 points a step from the top to the end and back.

#include "Platform/Crypto/CryptoLibraryLifetime.h"
#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Chat/History/ChatHistoryWindow.h"
#include "Tessarin/Model/AppModel.h"
#include "bench/support/BenchLoop.h"
#include "bench/support/CoreSteal.h"
#include "bench/support/OfflineModel.h"
#include "bench/support/SeededAccount.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace tessarin;
using namespace tessarin::bench;

namespace {

constexpr int kMessages = 100;
constexpr int kLength = 1'700;

QString longText(int i)
{
    static const QString sentences[] = {
        QString::fromUtf8("我们把下周的评审挪到了周三下午，会议室还是原来那间，"),
        QString::fromUtf8("文档的最新版本已经放到共享盘里，请大家在周二之前看完并留下意见。"),
        QStringLiteral("release notes v2.4 "),
        QString::fromUtf8("另外，测试环境的数据库周末会迁移，期间服务可能中断两个小时左右，"),
        QString::fromUtf8("有问题随时在群里说。\n"),
    };
    QString text = QStringLiteral("#%1 ").arg(i);
    for (int n = i; text.size() < kLength; ++n)
        text += sentences[n % 5];
    return text.left(kLength);
}

struct Stretches {
    double longest = 0;
    double total = 0;
    int steps = 1;
    void add(double ms)
    {
        longest = std::max(longest, ms);
        total += ms;
    }
};

// The step itself, then the event loop turned until a few turns in a row find nothing to do.
Stretches timed(const std::function<void()>& step)
{
    Stretches stretches;
    QElapsedTimer timer;
    timer.start();
    step();
    stretches.add(elapsedMs(timer));
    for (int idle = 0; idle < 3;) {
        timer.restart();
        const bool worked = QAbstractEventDispatcher::instance()->processEvents(QEventLoop::AllEvents);
        const double ms = elapsedMs(timer);
        stretches.add(ms);
        idle = worked && ms > 0.05 ? 0 : idle + 1;
    }
    return stretches;
}

struct Figure {
    std::vector<Stretches> runs;
    void print(const char* what) const
    {
        std::vector<double> longest, total;
        for (const Stretches& s : runs) {
            longest.push_back(s.longest);
            total.push_back(s.total / s.steps);
        }
        std::sort(longest.begin(), longest.end());
        std::sort(total.begin(), total.end());
        std::printf("%-34s longest stretch median %7.2f ms, max %7.2f ms; work a step median %7.2f ms (%zu runs)\n", what,
                    longest[longest.size() / 2], longest.back(), total[total.size() / 2], runs.size());
    }
};

} // namespace

int main(int argc, char** argv)
{
    tessarin::keepCryptoLibraryStateUntilExit();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const BenchFolder folder(QStringLiteral("history-bench-XXXXXX"), argc > 2 ? argv[2] : nullptr);
    auto keychain = std::make_shared<MemoryKeychainBackend>();
    const SeededAccount account = seedEmptyAccount(folder.path(), keychain);
    const std::unique_ptr<AppModel> model = offlineModel(folder.path(), keychain);
    awaitTask(model->start());

    const ConversationID conversation = ConversationID::random();
    std::vector<MessageRecord> page;
    for (int i = 0; i < kMessages; ++i) {
        MessageRecord m;
        m.msgID = MessageID::random();
        m.convID = conversation;
        m.senderUserID = i % 2 ? account.identity.userID : UserID::random();
        m.sentAt = 1'700'000'000'000 - qint64(i) * 60'000;
        m.kind = QStringLiteral("text");
        m.body = longText(i);
        page.push_back(std::move(m));
    }
    std::printf("%d messages of %d characters\n", kMessages, kLength);

    const CoreTicks ticksBefore = readCoreTicks();
    Figure open, narrower, wider, down, up;
    for (int round = 0; round < rounds; ++round) {
        std::unique_ptr<ChatHistoryWindow> window;
        open.runs.push_back(timed([&] {
            window = std::make_unique<ChatHistoryWindow>(model.get(), nullptr, conversation,
                                                         [](MessageRecord) -> QCoro::Task<bool> { co_return true; });
            window->setPageSource([&page](ChatHistoryPageRequest) -> QCoro::Task<std::vector<MessageRecord>> {
                co_return std::vector<MessageRecord>(page);
            });
            window->resize(560, 660);
            window->show();
            window->start();
        }));
        if (window->rows().size() != kMessages) {
            std::fprintf(stderr, "the window lists %lld rows of %zu (%s, %s)\n", qlonglong(window->rows().size()), window->results().size(),
                         window->isLoading() ? "loading" : "loaded", qPrintable(window->errorMessage().value_or(QString())));
            return 1;
        }
        narrower.runs.push_back(timed([&] { window->resize(480, 660); }));
        wider.runs.push_back(timed([&] { window->resize(560, 660); }));
        QScrollBar* bar = window->findChild<QScrollArea*>()->verticalScrollBar();
        Stretches scrollDown{0, 0, 0}, scrollUp{0, 0, 0};
        while (bar->value() < bar->maximum()) {
            const Stretches step = timed([&] { bar->setValue(bar->value() + 240); });
            scrollDown.longest = std::max(scrollDown.longest, step.longest);
            scrollDown.total += step.total;
            ++scrollDown.steps;
        }
        while (bar->value() > 0) {
            const Stretches step = timed([&] { bar->setValue(bar->value() - 240); });
            scrollUp.longest = std::max(scrollUp.longest, step.longest);
            scrollUp.total += step.total;
            ++scrollUp.steps;
        }
        down.runs.push_back(scrollDown);
        up.runs.push_back(scrollUp);
    }
    open.print("open with the first page:");
    narrower.print("resize to 480 wide:");
    wider.print("resize back to 560 wide:");
    down.print("scroll to the end, 240 a step:");
    up.print("scroll back to the top:");
    std::printf("host steal on these cores: %.1f%%\n", 100 * (readCoreTicks() - ticksBefore).stolenShare());
    return 0;
}
