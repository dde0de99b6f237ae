#include "tests/support/RunTask.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using tessarin::testserver::TestServer;
using tessarin::test::runTask;

namespace {
QCoro::Task<int> getStatus(QUrl url)
{
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(co_await network.get(QNetworkRequest(url)));
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}
} // namespace

TEST(TestServerTest, AnswersHealthProbeOnLoopback)
{
    TestServer server({});
    ASSERT_TRUE(server.listen());
    EXPECT_NE(server.port(), 0);
    EXPECT_TRUE(server.baseUrl().startsWith(QStringLiteral("http://127.0.0.1:")));
    EXPECT_EQ(runTask(getStatus(QUrl(server.baseUrl() + QStringLiteral("/healthz")))), 200);
}
