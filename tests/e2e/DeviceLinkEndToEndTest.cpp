// Linking a new device to an account through the reference server: both devices show the same
// code, the history and favorites arrive, the history blob leaves the server, a used QR code
// and an unconfirmed code release nothing, and a relink after a logout keeping the history
// shows every old message once.

#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/DeviceLink/DeviceLinkService.h"
#include "TessarinKit/DeviceLink/LinkError.h"
#include "TessarinKit/DeviceLink/LocalDataService.h"
#include "tests/e2e/ServerFixture.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tessarin::test {

namespace {
// Each call gets a random favID, so two favorites with the same text remain distinct records.
FavoriteRecord textFavorite(const QString& body)
{
    FavoriteRecord favorite;
    favorite.favID = SyncItemID::random();
    favorite.kind = FavoriteKind::text;
    favorite.body = body;
    favorite.createdAt = 1;
    favorite.updatedAt = 1;
    return favorite;
}

// Counts logged requests since the log was last cleared. The path is matched as a prefix, so
// "/v1/devices" also counts longer paths that begin with it.
int requests(testserver::TestControl& control, const QString& method, const QString& pathStart)
{
    int count = 0;
    for (const auto& entry : control.requestLog())
        count += entry.method == method && entry.path.startsWith(pathStart) ? 1 : 0;
    return count;
}
} // namespace

// The tests play both devices from one thread: each runTask() yields its result before the other
// side takes its next step. The order of the steps is therefore fixed, and what one device posts
// has to be waiting when the other asks for it.
class DeviceLinkEndToEndTest : public ServerFixture {
protected:
    // Runs one link from `fresh`'s offer to the signed-in `owner`'s hand-over; returns the
    // number of messages the new device imported.
    qint64 link(SessionClient& owner, SessionClient& fresh, std::optional<int> historyDays = std::nullopt)
    {
        DeviceLinkSession::Attempt attempt = runTask(fresh.session->deviceLink().makeLinkOffer());
        DeviceLinkSession::Authorization authorization =
            runTask(owner.session->deviceLink().acceptLinkOffer(attempt.offer.qrString()));
        const QString code = runTask(fresh.session->deviceLink().awaitLinkHello(attempt, 30));
        // Each side obtains the code on its own, the new device from the hello and the owner from
        // accepting the offer, so equality shows that both belong to the same exchange.
        EXPECT_EQ(code, authorization.code());
        EXPECT_EQ(code.size(), 6);
        // Has to come before sendLinkPayload(), which throws CodeNotConfirmed otherwise.
        authorization.confirmCode();
        runTask(owner.session->deviceLink().sendLinkPayload(authorization, Proto::Platform::macOS, historyDays));
        const QByteArray payload = runTask(fresh.session->deviceLink().awaitLinkAuthorization(attempt, 30));
        return runTask(fresh.session->deviceLink().importLinkPayload(attempt, payload));
    }
};

TEST_F(DeviceLinkEndToEndTest, ANewDeviceJoinsWithHistoryAndFavoritesAndTheHistoryBlobIsDeleted)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    runTask(ann->session->sendText(bob->userID(), QStringLiteral("one")));
    runTask(ann->session->sendText(bob->userID(), QStringLiteral("two")));
    ann->store->insertFavorite(textFavorite(QStringLiteral("收藏的话")));

    // The steps of link() are written out here because the test needs the raw payload and the
    // progress reports of the import.
    SessionClient laptop(server.baseUrl());
    std::vector<double> fractions;
    DeviceLinkSession::Attempt attempt = runTask(laptop.session->deviceLink().makeLinkOffer());
    auto authorization = runTask(ann->session->deviceLink().acceptLinkOffer(attempt.offer.qrString()));
    EXPECT_EQ(runTask(laptop.session->deviceLink().awaitLinkHello(attempt, 30)), authorization.code());
    authorization.confirmCode();
    // The result counts messages only: "one" and "two" make 2, and the favorite is not included.
    EXPECT_EQ(runTask(ann->session->deviceLink().sendLinkPayload(authorization, Proto::Platform::macOS, std::nullopt)), 2);
    const QByteArray payload = runTask(laptop.session->deviceLink().awaitLinkAuthorization(attempt, 30));
    const LinkPayload handOver = LinkPayload::fromJson(payload);
    // Fatal on purpose, since the blob ID is read from this optional further down.
    ASSERT_TRUE(handOver.history);
    const qint64 imported = runTask(laptop.session->deviceLink().importLinkPayload(
        attempt, payload, [&fractions](double fraction, const QString&) { fractions.push_back(fraction); }));
    EXPECT_EQ(imported, 2);
    // Only the two ends of the progress are pinned; the number of reports in between is left open.
    EXPECT_EQ(fractions.front(), 0.05);
    EXPECT_EQ(fractions.back(), 1.0);

    ASSERT_TRUE(laptop.session->currentIdentity());
    EXPECT_EQ(laptop.userID(), ann->userID());
    // The laptop shares the account but has a device ID of its own.
    EXPECT_NE(laptop.deviceID(), ann->deviceID());
    EXPECT_EQ(laptop.store->counts().messages, 2);
    // The size check is fatal because the next line takes front() of the same result.
    ASSERT_EQ(laptop.store->fetchFavorites(std::nullopt, 10).size(), 1u);
    EXPECT_EQ(laptop.store->fetchFavorites(std::nullopt, 10).front().body, QStringLiteral("收藏的话"));
    // The full blob ID is part of the prefix, so deleting some other blob would not satisfy this
    // count.
    EXPECT_EQ(requests(*server.control(), QStringLiteral("DELETE"), QStringLiteral("/v1/blobs/") + handOver.history->blobId), 1);
    // The log shows only that a DELETE was sent; this download shows that the blob is really gone,
    // even for the device that handed it over.
    EXPECT_THROW(runTask(ann->api->downloadBlob(BlobID::fromHex(handOver.history->blobId),
                                                ann->folder.filePath(QStringLiteral("gone")))),
                 APIClient::APIError);

    // The new device signs in and talks like any other device of the account.
    laptop.connect();
    // Two devices are expected: ann's first one and the laptop.
    const auto devices = runTask(ann->session->deviceLink().linkedDevices());
    EXPECT_EQ(devices.size(), 2);
    // The message is addressed to the account and not to a device, so its arrival on the laptop
    // shows that the new device is among the recipients.
    runTask(bob->session->sendText(ann->userID(), QStringLiteral("to both")));
    laptop.waitFor<SessionEvents::MessageReceived>();
}

TEST_F(DeviceLinkEndToEndTest, AUsedCodeAndAnUnconfirmedCodeReleaseNothing)
{
    auto ann = client(QStringLiteral("ann"));
    // A second device of the same account makes the repeated scan, so the refusal cannot come from
    // a difference in accounts.
    auto other = addSecondDevice(*ann);
    SessionClient laptop(server.baseUrl());
    DeviceLinkSession::Attempt attempt = runTask(laptop.session->deviceLink().makeLinkOffer());
    auto authorization = runTask(ann->session->deviceLink().acceptLinkOffer(attempt.offer.qrString()));

    try {
        runTask(other->session->deviceLink().acceptLinkOffer(attempt.offer.qrString()));
        // FAIL() returns from the test, so it is reached only if no exception was thrown. An
        // exception of another type passes the handler and fails the test too.
        FAIL() << "a used QR code was answered twice";
    } catch (const LinkError& error) {
        EXPECT_EQ(error.kind(), LinkError::Kind::qrAlreadyUsed);
        EXPECT_EQ(error.description(), QString::fromUtf8("这个二维码已经用过，请在新设备上重新生成"));
    }

    // Drops what the offer and the two scans logged, so the zero counts below speak only of the
    // unconfirmed send.
    server.control()->clearRequestLog();
    EXPECT_THROW(runTask(ann->session->deviceLink().sendLinkPayload(authorization, Proto::Platform::macOS, 0)),
                 DeviceLinkSession::CodeNotConfirmed);
    // Neither a device registration nor a post to a link session may go out before the code is
    // confirmed.
    EXPECT_EQ(requests(*server.control(), QStringLiteral("POST"), QStringLiteral("/v1/devices")), 0);
    EXPECT_EQ(requests(*server.control(), QStringLiteral("POST"), QStringLiteral("/v1/link/sessions/")), 0);
    // Without the hello the next wait would fail with helloNotReceived and would say nothing about
    // the mailbox.
    runTask(laptop.session->deviceLink().awaitLinkHello(attempt, 30));
    try {
        // A wait of 0 turns "nothing has arrived" into timedOut without holding up the test.
        runTask(laptop.session->deviceLink().awaitLinkAuthorization(attempt, 0));
        FAIL() << "something arrived";
    } catch (const LinkError& error) {
        EXPECT_EQ(error.kind(), LinkError::Kind::timedOut);
    }
    EXPECT_FALSE(laptop.session->currentIdentity());
}

TEST_F(DeviceLinkEndToEndTest, OrderAndAccountChecksOfTheNewDevice)
{
    auto ann = client(QStringLiteral("ann"));
    try {
        runTask(ann->session->deviceLink().makeLinkOffer());
        FAIL() << "a signed-in device made an offer";
    } catch (const LinkError& error) {
        EXPECT_EQ(error.kind(), LinkError::Kind::alreadyRegistered);
    }
    SessionClient laptop(server.baseUrl());
    DeviceLinkSession::Attempt attempt = runTask(laptop.session->deviceLink().makeLinkOffer());
    // Cleared after the offer, so that the empty log below proves the wait was refused on the
    // device itself, without a request.
    server.control()->clearRequestLog();
    try {
        runTask(laptop.session->deviceLink().awaitLinkAuthorization(attempt, 30));
        FAIL() << "waited for a hand-over without a hello";
    } catch (const LinkError& error) {
        EXPECT_EQ(error.kind(), LinkError::Kind::helloNotReceived);
    }
    EXPECT_TRUE(server.control()->requestLog().isEmpty());

    // A hand-over whose keys do not decode is refused before anything is written.
    try {
        // This attempt still has no hello, so malformedPayload also shows that the payload is what
        // gets rejected here, not the state of the attempt.
        runTask(laptop.session->deviceLink().importLinkPayload(attempt, QByteArray("{\"userId\":1}")));
        FAIL() << "a malformed hand-over was imported";
    } catch (const LinkError& error) {
        EXPECT_EQ(error.kind(), LinkError::Kind::malformedPayload);
    }
    EXPECT_FALSE(laptop.session->currentIdentity());
}

TEST_F(DeviceLinkEndToEndTest, AFailedHistoryImportIsUndoneAndTheLinkCanBeRetried)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    runTask(ann->session->sendText(bob->userID(), QStringLiteral("one")));
    SessionClient laptop(server.baseUrl());

    DeviceLinkSession::Attempt attempt = runTask(laptop.session->deviceLink().makeLinkOffer());
    auto authorization = runTask(ann->session->deviceLink().acceptLinkOffer(attempt.offer.qrString()));
    runTask(laptop.session->deviceLink().awaitLinkHello(attempt, 30));
    authorization.confirmCode();
    runTask(ann->session->deviceLink().sendLinkPayload(authorization, Proto::Platform::macOS, std::nullopt));
    const QByteArray payload = runTask(laptop.session->deviceLink().awaitLinkAuthorization(attempt, 30));
    // The blob expires after the hand-over has arrived, so the payload itself is intact and the
    // failure falls in the import.
    server.control()->expireBlob(LinkPayload::fromJson(payload).history->blobId);
    // The server's error reaches the caller as an APIError; it is not turned into a LinkError.
    EXPECT_THROW(runTask(laptop.session->deviceLink().importLinkPayload(attempt, payload)), APIClient::APIError);
    EXPECT_FALSE(laptop.session->currentIdentity());
    // Identity, stored key and scratch folder are checked separately, because a leftover in one of
    // them would not show in the others.
    EXPECT_FALSE(runTask(laptop.keys->loadIfPresent(KeyStore::Account::adk)));
    EXPECT_TRUE(QDir(laptop.session->vault().scratch()).isEmpty());

    // The same client object is used again with a new offer. Had the failed import left an
    // identity behind, makeLinkOffer() would throw alreadyRegistered. Only "one" was sent, hence
    // 1.
    EXPECT_EQ(link(*ann, laptop), 1);
    EXPECT_EQ(laptop.userID(), ann->userID());
}

// The user calls the link off on either device in the middle of the transfer.
TEST_F(DeviceLinkEndToEndTest, AStoppedHandOverPostsNothingAndAStoppedImportLeavesNoAccount)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    runTask(ann->session->sendText(bob->userID(), QStringLiteral("one")));
    SessionClient laptop(server.baseUrl());

    // Signed-in device: stopped while the history goes up.
    DeviceLinkSession::Attempt attempt = runTask(laptop.session->deviceLink().makeLinkOffer());
    auto authorization = runTask(ann->session->deviceLink().acceptLinkOffer(attempt.offer.qrString()));
    runTask(laptop.session->deviceLink().awaitLinkHello(attempt, 30));
    authorization.confirmCode();
    // From here the log holds only the requests of the stopped send.
    server.control()->clearRequestLog();
    std::stop_source stop;
    // The progress note serves as the hook for stopping at a known stage. It is compared by its
    // exact text, so if the service words it differently, no stop is requested and the expected
    // exception does not come.
    const auto stopOnUpload = [&stop](double, const QString& note) {
        if (note == QStringLiteral("正在上传…"))
            stop.request_stop();
    };
    EXPECT_THROW(runTask(ann->session->deviceLink().sendLinkPayload(authorization, Proto::Platform::macOS, std::nullopt,
                                                                      stopOnUpload, stop.get_token())),
                 OperationCancelled);
    // The session ID limits the count to the mailbox of this one offer.
    const QString mailbox = QStringLiteral("/v1/link/sessions/") + attempt.offer.sessionID.hex();
    EXPECT_EQ(requests(*server.control(), QStringLiteral("POST"), mailbox), 0);
    // The single DELETE shows that the stopped send cleared away a blob.
    EXPECT_EQ(requests(*server.control(), QStringLiteral("DELETE"), QStringLiteral("/v1/blobs/")), 1);
    // The offer already carries the device ID meant for the laptop; it must not remain in the
    // account's device list after the stop.
    for (const auto& device : runTask(ann->session->deviceLink().linkedDevices()))
        EXPECT_NE(device.deviceID, attempt.offer.deviceID);

    // New device: stopped once signed in, before the import returns.
    DeviceLinkSession::Attempt second = runTask(laptop.session->deviceLink().makeLinkOffer());
    auto again = runTask(ann->session->deviceLink().acceptLinkOffer(second.offer.qrString()));
    runTask(laptop.session->deviceLink().awaitLinkHello(second, 30));
    again.confirmCode();
    runTask(ann->session->deviceLink().sendLinkPayload(again, Proto::Platform::macOS, std::nullopt));
    const QByteArray payload = runTask(laptop.session->deviceLink().awaitLinkAuthorization(second, 30));
    std::stop_source importStop;
    // This note marks the stage where the history is imported, so the stop comes when there is
    // already an account to undo.
    const auto stopOnLogin = [&importStop](double, const QString& note) {
        if (note == QStringLiteral("正在导入聊天记录…"))
            importStop.request_stop();
    };
    EXPECT_THROW(runTask(laptop.session->deviceLink().importLinkPayload(second, payload, stopOnLogin,
                                                                          importStop.get_token())),
                 OperationCancelled);
    EXPECT_FALSE(laptop.session->currentIdentity());
    EXPECT_FALSE(runTask(laptop.keys->loadIfPresent(KeyStore::Account::adk)));
    // The local store has to be closed as well, not only the identity and the key removed.
    EXPECT_FALSE(laptop.store->isOpen());
}

TEST_F(DeviceLinkEndToEndTest, RelinkingAfterALogoutThatKeptTheHistoryShowsTheOldMessagesOnce)
{
    auto ann = client(QStringLiteral("ann"));
    auto bob = client(QStringLiteral("bob"));
    runTask(ann->session->sendText(bob->userID(), QStringLiteral("one")));
    runTask(ann->session->sendText(bob->userID(), QStringLiteral("two")));
    SessionClient laptop(server.baseUrl());
    EXPECT_EQ(link(*ann, laptop), 2);
    laptop.connect();

    // These options keep the local data, as the next check confirms.
    runTask(laptop.session->localData().logout(LocalDataService::LogoutOptions{true, false}));
    EXPECT_TRUE(runTask(laptop.session->localData().hasRetainedLocalData()));
    laptop.restart();
    // Retained data alone does not sign the device in: restore() finds no account, which leaves
    // the way open for a new link.
    EXPECT_FALSE(runTask(laptop.session->restore()));

    // The number imported is not checked, because the two messages are already in the retained
    // data. What counts is the store afterwards: 2 messages, where importing them as new ones
    // would give 4.
    link(*ann, laptop);
    EXPECT_EQ(laptop.store->counts().messages, 2);
    // Ann's device and the relinked laptop make 2; an entry left from before the logout would make
    // it 3.
    EXPECT_EQ(runTask(ann->session->deviceLink().linkedDevices()).size(), 2);
}

} // namespace tessarin::test
