// Reminders kept in the store: they come back after a restart (a due one at once), leave the
// store once shown or removed, and are never scheduled twice in one run.
#include "Tessarin/Platform/Notifications/StoredReminderCenter.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QThreadPool>

namespace tessarin::test {
namespace {

const QString reminderStoreKey = QStringLiteral("2dd29ca851e7b56e4697b0e1f08507293d761a05ce4d1b628663f411a8086d99");

// What reached the screen's center, and its delivered handler to call.
class RecordingShownReminders final : public ReminderCenter {
public:
    QCoro::Task<bool> requestAuthorization() override { co_return true; }
    QCoro::Task<void> add(Request request) override
    {
        added.append(request.identifier);
        co_return;
    }
    void removeAll() override { ++removals; }
    void restore(Request request) override { restored.append(request); }
    void setOnDelivered(std::function<void(const QString&)> handler) override { delivered = std::move(handler); }

    QStringList added;
    QList<Request> restored;
    int removals = 0;
    std::function<void(const QString&)> delivered;
};

class StoredReminderCenterTest : public ::testing::Test {
protected:
    void SetUp() override { store.open(reminderStoreKey); }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        store.close();
    }

    // A center as the application makes one at start, over the same store.
    std::pair<std::shared_ptr<StoredReminderCenter>, std::shared_ptr<RecordingShownReminders>> start()
    {
        auto shown = std::make_shared<RecordingShownReminders>();
        return {std::make_shared<StoredReminderCenter>(shown, [this] { return &store; }), shown};
    }

    // The store work runs on the pool; the next read waits for it.
    std::vector<MessageReminderRecord> kept()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        return store.fetchMessageReminders();
    }

    static ReminderCenter::Request request(const QString& id, const QDateTime& minute)
    {
        return {id, QStringLiteral("提醒"), QStringLiteral("明天交报告"), QString(32, QLatin1Char('a')), minute};
    }

    TempFolder folder;
    ChatStore store{folder.filePath(QStringLiteral("chat.db"))};
};

TEST_F(StoredReminderCenterTest, AReminderComesBackAfterARestartAndLeavesOnceShown)
{
    const QDateTime tomorrow = QDateTime::currentDateTime().addDays(1);
    const QDateTime passed = QDateTime::currentDateTime().addSecs(-3600);
    {
        auto [center, shown] = start();
        runTask(center->add(request(QStringLiteral("r1"), tomorrow)));
        runTask(center->add(request(QStringLiteral("r2"), passed.addDays(1))));
        EXPECT_EQ(shown->added, (QStringList{QStringLiteral("r1"), QStringLiteral("r2")}));
        ASSERT_EQ(kept().size(), 2u);
    }
    // One came due while the application was closed: it is scheduled again all the same.
    store.saveMessageReminder({QStringLiteral("r2"), QStringLiteral("提醒"), QStringLiteral("明天交报告"),
                               QString(32, QLatin1Char('a')), passed.toMSecsSinceEpoch()});
    auto [center, shown] = start();
    runTask(center->rearm());
    ASSERT_EQ(shown->restored.size(), 2);
    EXPECT_EQ(shown->restored[0].identifier, QStringLiteral("r2"));
    EXPECT_EQ(shown->restored[0].minute, passed);
    EXPECT_EQ(shown->restored[1].identifier, QStringLiteral("r1"));
    EXPECT_EQ(shown->restored[1].body, QStringLiteral("明天交报告"));
    // Again (the model unlocked): nothing twice.
    runTask(center->rearm());
    EXPECT_EQ(shown->restored.size(), 2);

    shown->delivered(QStringLiteral("r2"));
    const std::vector<MessageReminderRecord> left = kept();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].identifier, QStringLiteral("r1"));

    center->removeAll();
    EXPECT_EQ(shown->removals, 1);
    EXPECT_TRUE(kept().empty());
}

} // namespace
} // namespace tessarin::test
