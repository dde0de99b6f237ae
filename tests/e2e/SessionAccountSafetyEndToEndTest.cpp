#include "tests/e2e/SessionClient.h"

#include "TessarinKit/API/APIError.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using test::SessionClient;
namespace E = SessionEvents;

const QString keyService = QStringLiteral("test.keys");

class SessionAccountSafetyEndToEndTest : public ::testing::Test {
protected:
    SessionAccountSafetyEndToEndTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }

    std::unique_ptr<SessionClient> client(const QString& name)
    {
        auto c = std::make_unique<SessionClient>(server.baseUrl());
        c->registerAccount(name);
        c->connect();
        return c;
    }

    static bool holdsStagedKeys(SessionClient& c)
    {
        for (const QString& account : {KeyStore::Account::adk, KeyStore::Account::identitySig, KeyStore::Account::identityDh})
            if (c.keychain->item(keyService, KeyStore::Account::staging(account)))
                return true;
        return false;
    }

    testserver::TestServer server;
};

TEST_F(SessionAccountSafetyEndToEndTest, RegisteringOnAFolderThatHoldsAnAccountIsRefusedAndTheAccountStaysWhole)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    const MessageID sent = test::runTask(bob->session->sendText(ann->userID(), QStringLiteral("keep me")));
    ann->waitFor<E::MessageReceived>();
    const UserID annID = ann->userID();

    // The owner record is the user id's 16 bytes and 16 zero bytes.
    EXPECT_EQ(ann->keychain->item(keyService, KeyStore::Account::previousOwner)->data,
              annID.toByteArray() + QByteArray(16, '\0'));

    // "bob" is taken, so the server would refuse with 409; it is never asked.
    ann->restart();
    try {
        ann->registerAccount(QStringLiteral("bob"));
        ADD_FAILURE() << "registered over an account";
    } catch (const SessionError& error) {
        EXPECT_EQ(error.kind(), SessionError::Kind::alreadyRegistered);
    }
    EXPECT_FALSE(holdsStagedKeys(*ann));

    ann->restart();
    ASSERT_TRUE(test::runTask(ann->session->restore()));
    EXPECT_EQ(ann->userID(), annID);
    const std::optional<MessageRecord> kept = ann->store->fetchMessage(sent);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->body, QStringLiteral("keep me"));
}

TEST_F(SessionAccountSafetyEndToEndTest, ARefusedRegistrationLeavesNoKeysAndNoOwnerBehind)
{
    auto bob = client(QStringLiteral("bob"));
    SessionClient fresh(server.baseUrl());
    try {
        fresh.registerAccount(QStringLiteral("bob"));
        ADD_FAILURE() << "a taken user name was registered";
    } catch (const APIClient::APIError& error) {
        EXPECT_EQ(error.status(), 409);
    }
    EXPECT_FALSE(holdsStagedKeys(fresh));
    EXPECT_FALSE(fresh.keychain->item(keyService, KeyStore::Account::adk).has_value());
    EXPECT_FALSE(fresh.keychain->item(keyService, KeyStore::Account::previousOwner).has_value());
    EXPECT_FALSE(fresh.session->currentIdentity().has_value());

    // The folder can still take an account afterwards.
    fresh.registerAccount(QStringLiteral("carol"));
    fresh.restart();
    EXPECT_TRUE(test::runTask(fresh.session->restore()));
    EXPECT_FALSE(holdsStagedKeys(fresh));
}

} // namespace
} // namespace tessarin
