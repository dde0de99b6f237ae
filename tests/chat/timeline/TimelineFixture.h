#pragma once

#include "Tessarin/Chat/Timeline/NativeChatTimeline.h"
#include "Tessarin/Chat/Timeline/TimelineRowHost.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

#include <memory>

namespace tessarin::test {

// A row of a fixed, settable height; with a label it paints bands of the label's colour with
// gaps between them, and the label: what lies behind a gap shows.
class FixedRow : public QWidget {
public:
    explicit FixedRow(int height) : m_height(height) {}
    void setRowHeight(int height)
    {
        m_height = height;
        updateGeometry();
    }
    void setLabel(const QString& label)
    {
        if (label == m_label)
            return;
        m_label = label;
        update();
    }
    int paints() const { return m_paints; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return m_height; }
    QSize sizeHint() const override { return {100, m_height}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_label.isEmpty())
            return;
        ++m_paints;
        QPainter p(this);
        const QColor colour = QColor::fromHsv(int(qHash(m_label) % 360), 160, 230);
        for (int y = 0; y < height(); y += 7)
            p.fillRect(0, y, width() * 2 / 3, 4, colour);
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    int m_height;
    QString m_label;
    int m_paints = 0;
};

// A timeline of fixed-height rows ("r0", "r1", …) in a shown, sized window.
class TimelineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        timeline = std::make_unique<NativeChatTimeline>();
        timeline->resize(400, 360);
    }
    void TearDown() override { timeline.reset(); }
    // A new timeline and rows, the next updates handed over as joins where they are ones or not.
    void restart(bool joins)
    {
        timeline = std::make_unique<NativeChatTimeline>();
        timeline->resize(400, 360);
        order.clear();
        rowHeights.clear();
        revisions.clear();
        handedOver.clear();
        asJoins = joins;
    }

    static QString idOf(int i) { return QStringLiteral("r%1").arg(i); }

    // Rows from `first` to `last` inclusive, each `height` points tall.
    void setRows(int first, int last, int height = 40)
    {
        order.clear();
        for (int i = first; i <= last; ++i) {
            order.append(idOf(i));
            if (!rowHeights.contains(idOf(i)))
                rowHeights.insert(idOf(i), height);
        }
    }
    TimelineInputs inputs()
    {
        TimelineInputs in;
        for (const QString& id : std::as_const(order))
            in.items.append(TimelineItem{id, revisions.value(id, 0), std::nullopt, TimelineRowAlignment::leading,
                                         estimates.value(id, estimate), nullptr});
        in.followsTail = followsTail;
        in.scrollRequest = request;
        in.contentRevision = contentRevision;
        in.maximumRowWidth = maximumRowWidth;
        in.onUserScroll = [this](bool near) { userScrolls.append(near); };
        in.onVisibleRange = [this](int lower, int upper) { ranges.append({lower, upper}); };
        in.row = [this, ids = order](int index, QWidget* previous) -> QWidget* {
            ++built;
            const int h = rowHeights.value(ids[index], 40);
            auto* row = dynamic_cast<FixedRow*>(previous);
            if (row)
                row->setRowHeight(h);
            else
                row = new FixedRow(h);
            if (paintedRows)
                row->setLabel(ids[index]);
            return row;
        };
        return in;
    }
    // With `asJoins`, a change that only adds rows at the ends and drops first rows is handed over
    // as a join of the items handed over before, as the conversation page hands over its pages.
    void update()
    {
        TimelineInputs in = inputs();
        const QList<TimelineItem> items = in.items;
        if (asJoins) {
            if (std::optional<TimelineItemJoin> join = joinFrom(handedOver, items)) {
                in.items.clear();
                in.join = std::move(join);
            }
        }
        handedOver = items;
        timeline->scheduleUpdate(std::move(in));
    }
    static std::optional<TimelineItemJoin> joinFrom(const QList<TimelineItem>& before, const QList<TimelineItem>& after)
    {
        auto same = [](const TimelineItem& a, const TimelineItem& b) {
            return a.id == b.id && a.revision == b.revision && a.estimatedHeight == b.estimatedHeight;
        };
        for (qsizetype dropped = 0; dropped < before.size() || dropped == 0; ++dropped) {
            const qsizetype kept = before.size() - dropped;
            qsizetype older = 0;
            while (kept > 0 && older < after.size() && after[older].id != before[dropped].id)
                ++older;
            if (older + kept > after.size())
                continue;
            if (std::equal(before.begin() + dropped, before.end(), after.begin() + older, same))
                return TimelineItemJoin{after.mid(0, older), int(dropped), after.mid(older + kept)};
        }
        return std::nullopt;
    }
    // Runs the loop until the timeline has applied, measured and settled.
    void settle()
    {
        for (int turn = 0; turn < 500; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (timeline->isSettled())
                return;
        }
        FAIL() << "the timeline did not settle";
    }
    void show()
    {
        timeline->show();
        settle();
    }
    // Scrolls to the first row and back to the last, `step` points at a time, settling after each.
    void scrollToTopAndBack(double step = 90)
    {
        for (int turn = 0; turn < 200 && timeline->scrollOffset() > 0; ++turn) {
            timeline->scrollToOffset(timeline->scrollOffset() - step, false);
            settle();
        }
        for (int turn = 0; turn < 200 && distanceToBottom() > 0; ++turn) {
            timeline->scrollToOffset(timeline->scrollOffset() + step, false);
            settle();
        }
    }
    double distanceToBottom() const
    {
        return timeline->contentHeight() - timeline->scrollOffset() - timeline->visibleHeight();
    }
    double rowTopOnScreen(int row) const { return timeline->rectOfRow(row).top() - timeline->scrollOffset(); }

    std::unique_ptr<NativeChatTimeline> timeline;
    QList<QString> order;
    QHash<QString, int> rowHeights;
    QHash<QString, int> revisions;
    QVariant contentRevision = 0;
    double estimate = 40;
    QHash<QString, double> estimates;
    double maximumRowWidth = 1e9;
    bool followsTail = true;
    std::optional<TimelineScrollRequest> request;
    QList<bool> userScrolls;
    QList<std::pair<int, int>> ranges;
    int built = 0;
    bool asJoins = false;
    bool paintedRows = false;
    QList<TimelineItem> handedOver;
};

} // namespace tessarin::test
