/*
 * Checks the version gate against local test servers that either block the build or allow it. A
 * refresh of the admission object asks the server at the given URL, and the gate view built on
 * that object is then read to see whether its text and buttons follow the answer. The updater gets
 * its server from a callback instead, and a replaced page opener records what it would show.
 */
#include "Tessarin/Services/ClientVersionAdmission.h"
#include "Tessarin/Services/ClientVersionGateView.h"
#include "Tessarin/Services/DirectUpdater.h"
#include "TessarinCore/Protocol/ClientReleaseIdentity.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace tessarin;
using namespace tessarin::test;

namespace {
// A failed listen is reported but does not stop the test: the ASSERT macros return without a
// value, so they cannot be used in a function that returns one.
std::unique_ptr<testserver::TestServer> server(bool blocked)
{
    testserver::ServerOptions options;
    options.blocked = blocked;
    options.updateUrl = QStringLiteral("https://example.invalid/download");
    auto s = std::make_unique<testserver::TestServer>(options);
    EXPECT_TRUE(s->listen());
    return s;
}
// A loopback address, so the failing fetch needs no outside network; the tests rely on nothing
// answering on this port.
const QUrl unreachable(QStringLiteral("http://127.0.0.1:9"));
} // namespace

TEST(VersionGateTest, PolicyBlocksAndOpensAndTheScreenFollows)
{
    auto blocked = server(true);
    auto open = server(false);
    ClientVersionAdmission admission;
    TempFolder folder;
    QSettings settings(folder.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    DirectUpdater updater(&settings, [&] { return QUrl(blocked->baseUrl()); });
    ClientVersionGateView gate(&admission, &updater, [] {});

    runTask(admission.refresh(QUrl(blocked->baseUrl())));
    EXPECT_TRUE(admission.blocked());
    EXPECT_EQ(gate.messageLabel()->text(), QStringLiteral("请更新至最新版本后继续使用。"));
    // Unreachable while blocked: the network text; a later blocking answer restores the default.
    runTask(admission.refresh(unreachable));
    EXPECT_TRUE(admission.blocked());
    EXPECT_EQ(gate.messageLabel()->text(), QStringLiteral("暂时无法获取更新信息，请检查网络后重试。"));
    runTask(admission.refresh(QUrl(blocked->baseUrl())));
    EXPECT_EQ(gate.messageLabel()->text(), QStringLiteral("请更新至最新版本后继续使用。"));
    runTask(admission.refresh(QUrl(open->baseUrl())));
    EXPECT_FALSE(admission.blocked());
    // Open and unreachable: nothing changes, no error.
    runTask(admission.refresh(unreachable));
    EXPECT_FALSE(admission.blocked());
    EXPECT_FALSE(admission.error());
}

TEST(VersionGateTest, OneFetchAtATimeAndTheRetryIsDisabledMeanwhile)
{
    auto blocked = server(true);
    ClientVersionAdmission admission;
    TempFolder folder;
    QSettings settings(folder.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    DirectUpdater updater(&settings, [&] { return QUrl(blocked->baseUrl()); });
    ClientVersionGateView gate(&admission, &updater, [] {});
    // The task is kept instead of being run to its end: checking is already set when the call
    // returns, which lets the test look at the view in the middle of a fetch.
    auto first = admission.refresh(QUrl(blocked->baseUrl()));
    EXPECT_TRUE(admission.checking());
    EXPECT_FALSE(gate.retryButton()->isEnabled());
    EXPECT_FALSE(gate.progressRow()->isHidden());
    runTask(admission.refresh(unreachable)); // dropped: returns at once
    EXPECT_TRUE(admission.checking());
    runTask(std::move(first));
    EXPECT_FALSE(admission.checking());
    EXPECT_TRUE(gate.retryButton()->isEnabled());
    EXPECT_TRUE(gate.progressRow()->isHidden());
    EXPECT_TRUE(admission.blocked());
}

TEST(VersionGateTest, UpgradeRequiredBlocksOnceAndRefreshes)
{
    auto open = server(false);
    ClientVersionAdmission admission;
    runTask(admission.refresh(QUrl(open->baseUrl())));
    // Attached after the first refresh, whose own changes would otherwise be counted below.
    QSignalSpy checking(&admission, &ClientVersionAdmission::checkingChanged);
    ClientReleaseIdentity::postUpgradeRequired();
    // The spy remembers a check that began and ended between two polls, when blocked may already
    // be false again. Without this wait the next one could pass at once, since the gate starts out
    // open and idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return admission.blocked() || !checking.isEmpty(); }));
    // The refresh it starts finds the build allowed: the gate opens again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !admission.checking() && !admission.blocked(); }));
    // One change when the check starts and one when it ends, so a single refresh ran.
    EXPECT_EQ(checking.count(), 2);
}

TEST(VersionGateTest, UpdaterOpensOnlyWebPagesOfTheBlockingPolicy)
{
    auto blocked = server(true);
    auto open = server(false);
    TempFolder folder;
    QSettings settings(folder.filePath(QStringLiteral("d.ini")), QSettings::IniFormat);
    QUrl target(blocked->baseUrl());
    DirectUpdater updater(&settings, [&] { return target; });
    QList<QUrl> opened;
    updater.setPageOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    EXPECT_EQ(runTask(updater.checkForUpdates()), DirectUpdater::CheckResult::updateOpened);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.invalid/download"))});
    // The updater's callback reads target by reference, so this points it at the other server.
    // Both servers carry the same update URL, so it is the blocked option that separates
    // updateOpened from upToDate.
    target = QUrl(open->baseUrl());
    EXPECT_EQ(runTask(updater.checkForUpdates()), DirectUpdater::CheckResult::upToDate);
    EXPECT_FALSE(DirectUpdater::isOpenableUpdatePage(QUrl(QStringLiteral("file:///usr/bin/sh"))));
    EXPECT_FALSE(DirectUpdater::isOpenableUpdatePage(QUrl(QStringLiteral("javascript:alert(1)"))));
    // QUrl lowercases the scheme while parsing, so upper case in the address makes no difference.
    EXPECT_TRUE(DirectUpdater::isOpenableUpdatePage(QUrl(QStringLiteral("HTTPS://example.com/x"))));
}
