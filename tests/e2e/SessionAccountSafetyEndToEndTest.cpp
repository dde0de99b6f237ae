/*
 * Checks that registering leaves a client with either one whole account or none, whatever the
 * server answers. Keys are staged in the keychain while a registration is undecided: a clear
 * refusal removes them, while a lost or unavailable answer keeps them for a later try. The tests
 * bring about those answers through the server's test control, then look at the keychain directly
 * and at the session's identity. Restarting a client rebuilds its engine over the same folder and
 * keychain, so what restore() finds afterwards must have come from there.
 */
#include "tests/e2e/SessionClient.h"

#include "TessarinKit/API/APIError.h"
#include "tools/testserver/TestControl.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

using test::SessionClient;
namespace E = SessionEvents;

// Must equal the service name SessionClient::start() gives its KeyStore; with another name the
// keychain lookups here would find nothing and the checks for absent keys would pass for no
// reason.
const QString keyService = QStringLiteral("test.keys");

class SessionAccountSafetyEndToEndTest : public ::testing::Test {
protected:
    SessionAccountSafetyEndToEndTest() : server(options()) { EXPECT_TRUE(server.listen()); }

    // Static because the constructor calls it to initialise server, before that member exists.
    // Test control is switched on for the calls that lose or fail answers.
    static testserver::ServerOptions options()
    {
        testserver::ServerOptions options;
        options.testControl = true;
        return options;
    }

    std::unique_ptr<SessionClient> client(const QString& name)
    {
        auto c = std::make_unique<SessionClient>(server.baseUrl());
        c->registerAccount(name);
        c->connect();
        return c;
    }

    // True as soon as one of the three keys is staged. An expected false therefore means that all
    // three are gone, while an expected true says only that at least one is left.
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
    // Waits until the message has reached ann, because the end of the test looks for it in her
    // store after two restarts.
    ann->waitFor<E::MessageReceived>();
    const UserID annID = ann->userID();

    // The owner record is the user id's 16 bytes and 16 zero bytes.
    EXPECT_EQ(ann->keychain->item(keyService, KeyStore::Account::previousOwner)->data,
              annID.toByteArray() + QByteArray(16, '\0'));

    // "bob" is taken, so the server would refuse with 409; it is never asked.
    ann->restart();
    // The restarted session has not been restored, so the refusal has to come from what the folder
    // and keychain hold. It must be a SessionError; the server's 409 would arrive as an APIError,
    // which this handler doesn't catch.
    try {
        ann->registerAccount(QStringLiteral("bob"));
        ADD_FAILURE() << "registered over an account";
    } catch (const SessionError& error) {
        EXPECT_EQ(error.kind(), SessionError::Kind::alreadyRegistered);
    }
    EXPECT_FALSE(holdsStagedKeys(*ann));

    // A new engine makes restore() read the account from disk, showing that the refused attempt
    // changed neither the identity nor the messages.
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
        // A 409 is a definite answer: no account was made for these keys, so nothing staged needs
        // to be kept.
        EXPECT_EQ(error.status(), 409);
    }
    EXPECT_FALSE(holdsStagedKeys(fresh));
    EXPECT_FALSE(fresh.keychain->item(keyService, KeyStore::Account::adk).has_value());
    EXPECT_FALSE(fresh.keychain->item(keyService, KeyStore::Account::previousOwner).has_value());
    EXPECT_FALSE(fresh.session->currentIdentity().has_value());

    // The folder can still take an account afterwards.
    fresh.registerAccount(QStringLiteral("carol"));
    // Restoring after a restart shows that the second registration moved its keys out of staging
    // into their lasting place.
    fresh.restart();
    EXPECT_TRUE(test::runTask(fresh.session->restore()));
    EXPECT_FALSE(holdsStagedKeys(fresh));
}

TEST_F(SessionAccountSafetyEndToEndTest, ARegistrationWhoseAnswerWasLostEndsInTheAccountTheServerKept)
{
    // The server made the account each time; only its answer never came. Whatever the client
    // could not tell, it keeps the keys for that account and ends in it on a later try.
    const struct {
        const char* name;
        const char* username;
        int lostAnswers;
        bool restartBeforeTheRetry;
    } cases[] = {
        {"answer lost once, tried again at once", "lost_once", 1, false},
        {"answer lost once, tried again after a restart", "lost_once_restart", 1, true},
        {"answers lost until the server mends, tried again after a restart", "lost_often", 100, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.username);
        server.control()->loseAnswers(QStringLiteral("POST"), QStringLiteral("/v1/register"), c.lostAnswers);
        SessionClient fresh(server.baseUrl());
        // A registration whose answer never came has not succeeded as far as anyone here knows.
        for (int attempt = 0; attempt < c.lostAnswers && attempt < 2; ++attempt) {
            EXPECT_THROW(fresh.registerAccount(name), APIClient::APIError);
            EXPECT_FALSE(fresh.session->currentIdentity().has_value());
            EXPECT_TRUE(holdsStagedKeys(fresh));
        }
        // With a count of 100, answers would still be lost after two attempts, and the retry below
        // would fail as well.
        server.control()->clearFailures();
        // After a restart the retry can only use the staged keys from the keychain, not anything
        // the first session had in memory.
        if (c.restartBeforeTheRetry)
            fresh.restart();
        fresh.registerAccount(name);
        EXPECT_FALSE(holdsStagedKeys(fresh));
        fresh.connect();
        // The cases share one server, so the peer's name is derived from the case's own user name
        // to stay unique.
        auto peer = client(name + QStringLiteral("_peer"));
        // A text that arrives readable shows that the account on the server and the keys kept by
        // the client belong together.
        test::runTask(peer->session->sendText(fresh.userID(), QStringLiteral("found you")));
        EXPECT_EQ(fresh.waitFor<E::MessageReceived>().record.body, QStringLiteral("found you"));
        fresh.restart();
        EXPECT_TRUE(test::runTask(fresh.session->restore()));
    }
}

TEST_F(SessionAccountSafetyEndToEndTest, ARetryWhoseNameAnotherAccountTookMeanwhileIsRefusedAsTaken)
{
    // The failure applies to the first registration only; the one for the other client below goes
    // through.
    server.control()->failCalls(QStringLiteral("POST"), QStringLiteral("/v1/register"), 503, QStringLiteral("unavailable"));
    SessionClient fresh(server.baseUrl());
    EXPECT_THROW(fresh.registerAccount(QStringLiteral("ann")), APIClient::APIError);
    // Whether the server kept the account is not known yet.
    EXPECT_TRUE(holdsStagedKeys(fresh));

    auto other = client(QStringLiteral("ann"));
    try {
        fresh.registerAccount(QStringLiteral("ann"));
        ADD_FAILURE() << "registered a name another account holds";
    } catch (const APIClient::APIError& error) {
        // Now the answer is definite: the name belongs to another account, so the keys kept after
        // the 503 have no account to wait for and must go.
        EXPECT_EQ(error.code(), QStringLiteral("username_taken"));
    }
    EXPECT_FALSE(holdsStagedKeys(fresh));
    EXPECT_FALSE(fresh.session->currentIdentity().has_value());
}

} // namespace
} // namespace tessarin
