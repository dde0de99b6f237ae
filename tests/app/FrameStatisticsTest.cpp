/*
 * Checks how UIFrameStatistics turns callback times into intervals, missed callbacks, hitches and
 * a summary, and how UIPerformanceLogWriter places, writes and rotates its log of JSON lines.
 * Times are recorded one after another, each with the expected interval. An append has to be
 * waited for before the log is read.
 */
#include "Tessarin/Services/UIFrameStatistics.h"
#include "Tessarin/Services/UIPerformanceLogWriter.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace tessarin;

TEST(FrameStatisticsTest, MissedCallbacksAndHitches)
{
    const double e = 1.0 / 60;
    struct Case {
        double gap;
        int missed;
        int hitches;
    };
    // With 16.7 ms expected, a gap of 40 ms is 2.4 intervals and misses one callback, 50 ms is 3
    // intervals and misses two, and 20 ms misses none. Only the 50 ms gap is also a hitch.
    for (const Case& c : {Case{0.040, 1, 0}, Case{0.050, 2, 1}, Case{0.020, 0, 0}}) {
        UIFrameStatistics s;
        s.record(1.0, e);
        s.record(1.0 + c.gap, e);
        EXPECT_EQ(s.missedCallbacks, c.missed) << c.gap;
        EXPECT_EQ(s.hitches, c.hitches) << c.gap;
    }
    UIFrameStatistics s;
    // An expected interval of zero or less gives nothing to count missed callbacks by, yet the gap
    // of 200 ms is still a hitch.
    s.record(1.0, 0);
    s.record(1.2, -1);
    EXPECT_EQ(s.missedCallbacks, 0);
    EXPECT_EQ(s.hitches, 1);
    s.record(1.2, e); // same time: no interval
    s.record(1.1, e); // earlier: no interval
    EXPECT_EQ(s.intervals.size(), 1u);
    // A time that goes back adds no interval but still becomes the last time, so the next interval
    // is measured from 1.1.
    EXPECT_EQ(s.lastTime, 1.1);
}

TEST(FrameStatisticsTest, SummaryPercentile)
{
    UIFrameStatistics empty;
    EXPECT_TRUE(empty.summary().isEmpty());
    UIFrameStatistics one;
    one.record(0, 0);
    one.record(0.02, 0);
    EXPECT_DOUBLE_EQ(one.summary().value(QStringLiteral("p95_interval_ms")), 20);
    EXPECT_DOUBLE_EQ(one.summary().value(QStringLiteral("callback_fps")), 50);
    UIFrameStatistics twenty;
    double t = 0;
    twenty.record(t, 0);
    // Records intervals of 1 to 20 ms, so the 95th percentile is the 19th of the 20 in order, 19
    // ms. The times are summed up in floating point, hence the tolerance.
    for (int i = 1; i <= 20; ++i) {
        t += i / 1000.0;
        twenty.record(t, 0);
    }
    EXPECT_NEAR(twenty.summary().value(QStringLiteral("p95_interval_ms")), 19, 1e-9);
    EXPECT_NEAR(twenty.summary().value(QStringLiteral("max_interval_ms")), 20, 1e-9);
    EXPECT_EQ(twenty.summary().size(), 7);
}

TEST(FrameStatisticsTest, LogLinesAndRotation)
{
    test::TempFolder folder;
    const QString url = folder.filePath(QStringLiteral("Diagnostics/ui-performance.jsonl"));
    UIPerformanceLogWriter writer(url);
    writer.append(UIPerformanceEvent::now(QStringLiteral("monitor_started"), UIPerformancePage::chats)).waitForFinished();
    QFile file(url);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray line = file.readAll();
    file.close();
    EXPECT_TRUE(line.endsWith('\n'));
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    EXPECT_EQ(object.value(QStringLiteral("kind")).toString(), QStringLiteral("monitor_started"));
    EXPECT_EQ(object.value(QStringLiteral("page")).toString(), QStringLiteral("chats"));
    EXPECT_TRUE(object.value(QStringLiteral("values")).toObject().isEmpty());
    // Opening for writing empties the log, so it ends up one byte over the rotation size and
    // without a line feed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(UIPerformanceLogWriter::rotationSize + 1, 'x'));
    file.close();
    writer.append(UIPerformanceEvent::now(QStringLiteral("page_timeout"), UIPerformancePage::discover)).waitForFinished();
    // The oversized log was moved aside whole before the new event was written, so the current log
    // holds that one line only.
    EXPECT_EQ(QFile(folder.filePath(QStringLiteral("Diagnostics/ui-performance.previous.jsonl"))).size(),
              UIPerformanceLogWriter::rotationSize + 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count('\n'), 1);
}

TEST(FrameStatisticsTest, EachInstanceWritesItsOwnLog)
{
    test::TempFolder cache;
    test::EnvironmentOverride environment;
    environment.set("XDG_CACHE_HOME", cache.path());
    const struct {
        std::optional<QString> instance;
        QString folder; // below the caches folder
    } cases[] = {
        {std::nullopt, QStringLiteral("Tessarin/Diagnostics")},
        {QStringLiteral("b"), QStringLiteral("Tessarin.b/Diagnostics")},
        {QStringLiteral("c"), QStringLiteral("Tessarin.c/Diagnostics")},
    };
    for (const auto& c : cases) {
        if (c.instance)
            environment.set("TESSARIN_INSTANCE", *c.instance);
        else
            environment.unset("TESSARIN_INSTANCE");
        const QString url = UIPerformanceLogWriter::defaultURL();
        EXPECT_EQ(url, QDir(cache.path()).filePath(c.folder + QStringLiteral("/ui-performance.jsonl")));
        UIPerformanceLogWriter(url)
            .append(UIPerformanceEvent::now(QStringLiteral("monitor_started"), UIPerformancePage::chats))
            .waitForFinished();
    }
    // Read only after all instances have written: two instances sharing a log would leave two
    // lines in it.
    for (const auto& c : cases) {
        QFile log(QDir(cache.path()).filePath(c.folder + QStringLiteral("/ui-performance.jsonl")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << qPrintable(c.folder);
        EXPECT_EQ(log.readAll().count('\n'), 1) << qPrintable(c.folder);
    }
}
