// timeline_bench: the chat timeline offscreen at 1000×720 over 100,000 messages of mixed kinds
// (texts with links and mentions, image groups, files, group notices). Scrolls newest to oldest
// and back once with paging (a window of at most 400 entries, 100 more loaded when the visible
// rows come within 10 of an end) and once over one list of all 100,000 entries. Prints the
// layout+paint time per frame (p50, p95, p99, max; goal p99 under 16 ms), page loads, live row
// hosts and peak memory. A timing program, not a test.

#include "Tessarin/Chat/Timeline/NativeChatTimeline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tessarin;

namespace {

constexpr int messageCount = 100'000;
constexpr int window = 400;
constexpr int page = 100;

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

QString textOf(int i)
{
    static const char* const texts[] = {"好的", "@bob 明天上午十点的会你能来吗？链接 https://example.com/meeting/42",
                                        "我把文档放到共享盘了，www.example.org/docs 里面有最新的版本，有问题随时找我。",
                                        "周末去爬山吗 ⛰️", "收到"};
    return QString::fromUtf8(texts[i % 5]) + QStringLiteral(" #") + QString::number(i);
}

QWidget* rowFor(int i)
{
    auto* row = new QFrame;
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    switch (kindOf(i)) {
    case Kind::text: {
        auto* label = new QLabel(textOf(i));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
        break;
    }
    case Kind::imageGroup: {
        auto* grid = new QLabel;
        QPixmap picture(240, 160);
        picture.fill(QColor::fromHsv(i % 360, 90, 220));
        grid->setPixmap(picture);
        layout->addWidget(grid);
        break;
    }
    case Kind::file: {
        auto* card = new QLabel(QStringLiteral("[文件] 季度报告-%1.pdf\n1.2 MB").arg(i));
        card->setFrameShape(QFrame::Box);
        card->setMinimumHeight(64);
        layout->addWidget(card);
        break;
    }
    case Kind::notice: layout->addWidget(new QLabel(QStringLiteral("bob 邀请 carol 加入了群聊"))); break;
    }
    return row;
}

TimelineItem itemFor(int i)
{
    const Kind kind = kindOf(i);
    return TimelineItem{QString::number(i), i, std::nullopt,
                        kind == Kind::notice ? TimelineRowAlignment::center
                                             : (i % 3 == 1 ? TimelineRowAlignment::trailing : TimelineRowAlignment::leading),
                        kind == Kind::imageGroup ? 180.0 : 56.0};
}

struct Figures {
    std::vector<double> frames;
    int pageLoads = 0;
    int maximumHosts = 0;
};

void settle(NativeChatTimeline& timeline)
{
    for (int turn = 0; turn < 200 && !timeline.isSettled(); ++turn)
        QCoreApplication::processEvents();
}

// One frame: move, let the timeline apply, measure and settle, then paint the viewport.
void frame(NativeChatTimeline& timeline, double offset, Figures& figures, QPixmap& canvas)
{
    QElapsedTimer clock;
    clock.start();
    timeline.scrollToOffset(offset, false);
    settle(timeline);
    timeline.render(&canvas);
    figures.frames.push_back(double(clock.nsecsElapsed()) / 1e6);
    figures.maximumHosts = std::max(figures.maximumHosts, timeline.liveHosts());
}

void print(const char* name, Figures figures)
{
    std::sort(figures.frames.begin(), figures.frames.end());
    auto at = [&](double q) { return figures.frames[size_t(q * double(figures.frames.size() - 1))]; };
    std::printf("%-28s frames %6zu  p50 %6.2f ms  p95 %6.2f ms  p99 %6.2f ms  max %7.2f ms  page loads %4d  "
                "live hosts ≤ %d\n",
                name, figures.frames.size(), at(0.5), at(0.95), at(0.99), figures.frames.back(), figures.pageLoads,
                figures.maximumHosts);
}

// The window [first, first + count) of the whole conversation handed to the timeline.
struct Window {
    int first = messageCount - window;
    int count = window;
};

void push(NativeChatTimeline& timeline, const Window& w, std::function<void(int, int)> onRange)
{
    TimelineInputs inputs;
    inputs.items.reserve(w.count);
    for (int i = w.first; i < w.first + w.count; ++i)
        inputs.items.append(itemFor(i));
    inputs.maximumRowWidth = 552;
    inputs.onVisibleRange = std::move(onRange);
    inputs.row = [first = w.first](int index, QWidget*) { return rowFor(first + index); };
    timeline.scheduleUpdate(inputs);
    settle(timeline);
}

Figures paged()
{
    NativeChatTimeline timeline;
    timeline.resize(1000, 720);
    timeline.show();
    Figures figures;
    Window w;
    std::pair<int, int> range{0, 0};
    auto onRange = [&range](int lower, int upper) { range = {lower, upper}; };
    push(timeline, w, onRange);
    QPixmap canvas(timeline.size());
    // Newest to oldest.
    while (true) {
        frame(timeline, timeline.scrollOffset() - 360, figures, canvas);
        if (range.first <= 10 && w.first > 0) {
            const int add = std::min(page, w.first);
            w.first -= add;
            w.count = std::min(w.count + add, window);
            ++figures.pageLoads;
            push(timeline, w, onRange);
        } else if (timeline.scrollOffset() <= 0 && w.first == 0) {
            break;
        }
    }
    // And back.
    while (true) {
        frame(timeline, timeline.scrollOffset() + 360, figures, canvas);
        const int last = w.first + w.count;
        if (range.second >= w.count - 10 && last < messageCount) {
            const int add = std::min(page, messageCount - last);
            w.count += add;
            if (w.count > window) {
                w.first += w.count - window;
                w.count = window;
            }
            ++figures.pageLoads;
            push(timeline, w, onRange);
        } else if (timeline.scrollOffset() + timeline.visibleHeight() >= timeline.contentHeight() - 1 &&
                   last == messageCount) {
            break;
        }
    }
    return figures;
}

Figures oneList()
{
    NativeChatTimeline timeline;
    timeline.resize(1000, 720);
    timeline.show();
    Figures figures;
    push(timeline, Window{0, messageCount}, {});
    QPixmap canvas(timeline.size());
    while (timeline.scrollOffset() > 0)
        frame(timeline, timeline.scrollOffset() - 720, figures, canvas);
    while (timeline.scrollOffset() + timeline.visibleHeight() < timeline.contentHeight() - 1)
        frame(timeline, timeline.scrollOffset() + 720, figures, canvas);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    print("paged window (400 entries)", paged());
    print("one list of 100,000", oneList());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %.1f MiB\n", double(usage.ru_maxrss) / 1024.0);
    return 0;
}
