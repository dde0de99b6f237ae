// A session that was shut down leaves nothing of its connection behind, even when the process
// ends its event loop right after (as the probe tool and the application do on exit).

#include "TessarinKit/Session/ChatSession.h"

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "TessarinCore/KeyStore/KeyStore.h"
#include "TessarinKit/API/APIClient.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tools/testserver/TestServer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using namespace std::chrono_literals;

QCoro::Task<void> untilConnected(std::shared_ptr<SessionEventStream> events)
{
    while (std::optional<SessionEvent> event = co_await events->next()) {
        const auto* state = std::get_if<SessionEvents::ConnectionState>(&*event);
        if (state && ChatSession::isConnected(state->state))
            co_return;
    }
    throw std::runtime_error("event stream ended before the connection was up");
}

// One client over the reference server, torn down the way a process ends.
struct Client {
    explicit Client(const QString& serverURL)
        : api(APIClient::Configuration{QUrl(serverURL), 20})
        , session(api, store, keys, AttachmentVault(folder.filePath(QStringLiteral("Attachments"))),
                  Proto::Platform::macOS)
    {
    }
    ~Client() { store.close(); }

    test::TempFolder folder;
    KeyStore keys{std::make_shared<MemoryKeychainBackend>(), QStringLiteral("test.keys")};
    ChatStore store{folder.filePath(QStringLiteral("chat.db"))};
    APIClient api;
    ChatSession session;
};

TEST(ChatSessionShutdownTest, ConnectionLoopHasReturnedWhenShutdownEnds)
{
    testserver::TestServer server{testserver::ServerOptions{}};
    ASSERT_TRUE(server.listen());
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart" : "first session");
        auto client = std::make_unique<Client>(server.baseUrl());
        ChatSession& session = client->session;
        test::runTask(session.registerAccount(QStringLiteral("invite"), restart ? QStringLiteral("bob") : QStringLiteral("ann"),
                                                  QUrl(server.baseUrl())));
        test::runTask(session.login());
        const auto events = session.events();
        test::runTask(session.connect());
        test::runTask(untilConnected(events), 15s);
        if (restart) {
            test::runTask(session.disconnect());
            EXPECT_FALSE(session.hasConnection());
            test::runTask(session.connect());
            test::runTask(untilConnected(events), 15s);
        }

        // Work that the connection started ends first; the event loop does not turn between
        // the end of shutdown() and the end of the session below.
        QSignalSpy idle(&session, &ChatSession::backgroundIdle);
        if (session.backgroundWork() > 0) {
            ASSERT_TRUE(idle.wait(20000));
        }
        test::runTask(session.shutdown());
        EXPECT_FALSE(session.hasConnection());
        ASSERT_EQ(session.backgroundWork(), 0);
        client.reset();
        // An ending event loop runs deferred deletions and drops the rest of its queue: a frame
        // that still waits for a queued resumption is lost then, and the sanitizer build's leak
        // check reports it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::removePostedEvents(nullptr);
    }
}

} // namespace
} // namespace tessarin
