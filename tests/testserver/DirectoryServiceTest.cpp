/*
 * Exercises the key directory over HTTP and checks what another account reads after devices or
 * signed prekeys change. Alice owns the entry under test and bob's token fetches it, so a change
 * is judged by its published result as well as by its status code. Device index 0 is the one alice
 * signed up with, and index 1 exists only after a test has called addDevice.
 */
#include "tests/testserver/ServerFixture.h"

#include <QJsonArray>

namespace tessarin::testserver::test {
namespace {

class DirectoryServiceTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        alice = signedUp(QStringLiteral("alice"));
        bob = signedUp(QStringLiteral("bob"));
    }
    // Reads alice's entry with bob's token, so the tests see what a different account is served.
    QJsonObject directory() { return call(QStringLiteral("GET"), QStringLiteral("/v1/keys/") + alice.userId, {}, bob.device().token).json(); }
    // Posts a prekey for alice's first device. The key is 32 bytes that all hold the id, so two
    // calls with one id send the same key and expiry. For a refusal the signature is made over id
    // + 1 while the body says id: uploadPrekey(1, false) signs for 2 and posts 1, giving a genuine
    // signature that does not cover the posted data.
    HttpResult uploadPrekey(quint32 id, bool validSignature)
    {
        const TestDevice& device = alice.device();
        const QByteArray pub(32, char(id));
        const qint64 expiresAt = 1800000000000;
        const QByteArray sig = validSignature ? prekeySignature(device, id, pub, expiresAt) : prekeySignature(device, id + 1, pub, expiresAt);
        return call(QStringLiteral("POST"), QStringLiteral("/v1/prekeys"),
                    {{QStringLiteral("spkId"), qint64(id)},
                     {QStringLiteral("spkPub"), QString::fromLatin1(pub.toBase64())},
                     {QStringLiteral("spkSig"), QString::fromLatin1(sig.toBase64())},
                     {QStringLiteral("spkExpiresAt"), expiresAt}},
                    device.token);
    }

    TestAccount alice;
    TestAccount bob;
};

TEST_F(DirectoryServiceTest, EveryDirectoryChangeMovesVersionAndHead)
{
    // Holds one version and head pair per fetch: after sign-up, after the added device, after the
    // prekey and after the revocation.
    QList<QPair<qint64, QString>> seen;
    const auto record = [&] {
        const QJsonObject entry = directory();
        seen.append({entry.value(QStringLiteral("dirVersion")).toInteger(), entry.value(QStringLiteral("dirHead")).toString()});
        return entry;
    };
    record();
    TestDevice& laptop = addDevice(alice);
    EXPECT_EQ(record().value(QStringLiteral("devices")).toArray().size(), 2);
    ASSERT_EQ(uploadPrekey(1, true).status, 204);
    const QJsonObject rotated = record();
    ASSERT_EQ(call(QStringLiteral("POST"), QStringLiteral("/v1/devices/%1/revoke").arg(laptop.deviceId), {}, alice.device().token).status, 204);
    const QJsonObject revoked = record();

    // Four fetches give three neighbouring pairs, so i runs from 1 to 3. The version has to grow
    // but not by exactly one, and the head has to differ from the one just before it.
    for (qsizetype i = 1; i < seen.size(); ++i) {
        EXPECT_GT(seen[i].first, seen[i - 1].first) << i;
        EXPECT_NE(seen[i].second, seen[i - 1].second) << i;
    }
    const QJsonArray devices = revoked.value(QStringLiteral("devices")).toArray();
    ASSERT_EQ(devices.size(), 1) << "a revoked device is still listed";
    EXPECT_EQ(devices[0].toObject().value(QStringLiteral("deviceId")).toString(), alice.device().deviceId);

    // The rotated-out prekey stays listed beside the current one.
    const QJsonObject device = rotated.value(QStringLiteral("devices")).toArray()[0].toObject();
    // The upload used id 1, so the prekey from sign-up, id 0, must have moved to prevPrekeys.
    EXPECT_EQ(device.value(QStringLiteral("signedPrekey")).toObject().value(QStringLiteral("id")).toInteger(), 1);
    EXPECT_EQ(device.value(QStringLiteral("prevPrekeys")).toArray()[0].toObject().value(QStringLiteral("id")).toInteger(), 0);
}

TEST_F(DirectoryServiceTest, RefusesPrekeysThatDoNotVerifyOrGoBackwards)
{
    // The order matters here. The refused id 1 must leave nothing behind, id 2 may then skip over
    // 1, repeating 2 is accepted, and going back to 1 is a conflict even though its signature is
    // valid.
    EXPECT_EQ(uploadPrekey(1, false).errorCode(), QStringLiteral("bad_prekey"));
    EXPECT_EQ(uploadPrekey(2, true).status, 204);
    EXPECT_EQ(uploadPrekey(2, true).status, 204) << "the same upload again";
    EXPECT_EQ(uploadPrekey(1, true).status, 409);
    // Neither the repeat nor the refused step back may replace id 2 as the current prekey.
    EXPECT_EQ(directory().value(QStringLiteral("devices")).toArray()[0].toObject().value(QStringLiteral("signedPrekey")).toObject().value(QStringLiteral("id")).toInteger(), 2);
}

TEST_F(DirectoryServiceTest, ListsOwnDevicesAndChecksAddedOnes)
{
    addDevice(alice);
    // Asks with the token of the added device, so the "current" mark has to follow the caller and
    // not the first device.
    const QJsonArray devices = call(QStringLiteral("GET"), QStringLiteral("/v1/devices"), {}, alice.device(1).token)
                                   .json().value(QStringLiteral("devices")).toArray();
    ASSERT_EQ(devices.size(), 2);
    for (const QJsonValue value : devices) {
        const QJsonObject device = value.toObject();
        // Compares two booleans, so the row of the asking device must be true and the other row
        // must be false.
        EXPECT_EQ(device.value(QStringLiteral("current")).toBool(), device.value(QStringLiteral("deviceId")).toString() == alice.device(1).deviceId);
        EXPECT_EQ(device.value(QStringLiteral("platform")).toString(), QStringLiteral("macos"));
    }

    // A device certified by another account's identity, or one already known, is refused.
    TestDevice foreign = makeDevice(bob);
    // The body describes a device made for bob but is posted with alice's token, so the
    // certificate does not belong to the posting account.
    EXPECT_EQ(call(QStringLiteral("POST"), QStringLiteral("/v1/devices"), deviceBody(foreign), alice.device().token).errorCode(),
              QStringLiteral("bad_certificate"));
    EXPECT_EQ(call(QStringLiteral("POST"), QStringLiteral("/v1/devices"), deviceBody(alice.device(1)), alice.device().token).errorCode(),
              QStringLiteral("device_exists"));
    // Another account's device cannot be revoked.
    EXPECT_EQ(call(QStringLiteral("POST"), QStringLiteral("/v1/devices/%1/revoke").arg(bob.device().deviceId), {}, alice.device().token).status, 404);
}

} // namespace
} // namespace tessarin::testserver::test
