/*
 * Builds key directories from locally generated identities, damages them in chosen ways and checks
 * which devices DirectoryVerifier accepts. The helpers sign real certificates and prekeys, so each
 * failure comes from the one thing a test changed. Trust runs from the account's identity key to
 * the device certificate, and from the device's signing key to its prekey. verify() drops bad
 * devices and throws if none is left, while verifyDevice() throws the reason for a single entry.
 * The last test checks the same two signatures directly on LocalIdentity.
 */
#include "TessarinKit/Session/DirectoryVerifier.h"

#include "TessarinCore/Crypto/DeviceCert.h"
#include "TessarinCore/Crypto/SignedPrekey.h"
#include "TessarinCore/Identifiers/Base64.h"
#include "TessarinKit/API/KeyDirectoryRecords.h"
#include "TessarinKit/Session/LocalIdentity.h"

#include <gtest/gtest.h>

namespace tessarin {
namespace {

// A fixed issue time keeps the expected expiry values exact: 1700000000 s is 1700000000000 ms in
// the certificates and prekeys.
const QDateTime issued = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// One device entry of `owner`'s account, certified by `certifier`'s identity key.
DeviceDTO deviceEntry(const LocalIdentity& owner, const LocalIdentity& certifier)
{
    // Only the identity signing key of the copy is swapped. With a foreign certifier the
    // certificate still names the owner's user and device, but its signature does not verify under
    // the owner's identity key. The prekey is signed with the device key and stays valid.
    LocalIdentity device = owner;
    device.ikSig = certifier.ikSig;
    const DeviceCert cert = device.makeDeviceCert(Proto::Platform::macOS, issued);
    // The lifetime is given in seconds, here 7 * 86400 = 604800, while the resulting expiry is in
    // milliseconds.
    const auto prekey = device.makeSignedPrekey(604800, issued);
    DeviceDTO dto;
    dto.deviceId = owner.deviceID.hex();
    dto.platform = 2;
    dto.cert = base64::encode(cert.serialized());
    dto.signedPrekey = PrekeyDTO{owner.spkID, base64::encode(prekey.spkPub), base64::encode(prekey.spkSig),
                                 prekey.spkExpiresAt};
    return dto;
}

// The identity keys come from the account, whoever certified the devices, so a wrongly certified
// device can be placed in an otherwise correct directory.
DirectoryDTO directoryOf(const LocalIdentity& account, QList<DeviceDTO> devices)
{
    DirectoryDTO directory;
    directory.userId = account.userID.hex();
    directory.username = account.username;
    directory.ikSigPub = base64::encode(account.ikSig.publicKey().raw());
    directory.ikDhPub = base64::encode(account.ikDh.publicKey().raw());
    directory.devices = std::move(devices);
    directory.dirVersion = 7;
    directory.dirHead = base64::encode("head");
    return directory;
}

// A second device of the same account: same identity keys, its own device keys.
LocalIdentity secondDevice(const LocalIdentity& first)
{
    // generate() supplies a new device ID, device keys and prekey. The user ID and both identity
    // keys are then overwritten, because a device belongs to the account only if it shares them.
    LocalIdentity other = LocalIdentity::generate(first.username);
    other.userID = first.userID;
    other.ikSig = first.ikSig;
    other.ikDh = first.ikDh;
    return other;
}

struct DirectoryVerifierTest : ::testing::Test {
    LocalIdentity alice = LocalIdentity::generate(QStringLiteral("alice"));
    // Built from alice, so it has to be declared after her.
    LocalIdentity aliceLaptop = secondDevice(alice);
    LocalIdentity mallory = LocalIdentity::generate(QStringLiteral("mallory"));
};

TEST_F(DirectoryVerifierTest, KeepsDevicesTheIdentityVouchesFor)
{
    // The second entry names a real device of alice's account but is certified by mallory's key.
    // It must end up in the rejected list without costing alice her valid device.
    const DirectoryDTO directory = directoryOf(alice, {deviceEntry(alice, alice), deviceEntry(aliceLaptop, mallory)});
    const VerifiedPeer peer = DirectoryVerifier::verify(directory, std::nullopt);
    EXPECT_EQ(peer.userID, alice.userID);
    EXPECT_EQ(peer.username, QStringLiteral("alice"));
    EXPECT_EQ(peer.dirVersion, 7);
    EXPECT_EQ(peer.dirHead, QByteArray("head"));
    ASSERT_EQ(peer.devices.size(), 1);
    EXPECT_EQ(peer.devices.first().deviceID, alice.deviceID);
    EXPECT_EQ(peer.devices.first().spkPub, alice.spk.publicKey());
    // 1700000000000 ms plus 604800 s * 1000 gives 1700604800000.
    EXPECT_EQ(peer.devices.first().spkExpiresAt, issued.toMSecsSinceEpoch() + 604800000);
    ASSERT_EQ(peer.rejected.size(), 1);
    EXPECT_EQ(peer.rejected.first().deviceID, aliceLaptop.deviceID.hex());
    EXPECT_TRUE(peer.rejected.first().reason.contains(QStringLiteral("DeviceCert 签名验证失败——疑似幽灵设备")));
}

TEST_F(DirectoryVerifierTest, RejectsBrokenDeviceEntries)
{
    const DeviceDTO good = deviceEntry(alice, alice);
    struct Case {
        const char* name;
        std::function<void(DeviceDTO&)> damage;
        QString reason;
    };
    // Each entry breaks one thing in a valid device. Changing the prekey ID breaks the signature
    // because the ID is among the signed values. The changed device ID belongs to a real device of
    // the same account, so it is the mismatch with the certificate that gets it refused.
    const Case cases[] = {
        {"no prekey", [](DeviceDTO& d) { d.signedPrekey.reset(); }, QStringLiteral("设备没有 SignedPrekey")},
        {"cert not base64", [](DeviceDTO& d) { d.cert = QStringLiteral("%%%"); }, QStringLiteral("证书不是合法 base64")},
        {"prekey not base64", [](DeviceDTO& d) { d.signedPrekey->sig = QStringLiteral("a b"); },
         QStringLiteral("SignedPrekey 不是合法 base64")},
        {"other device id", [&](DeviceDTO& d) { d.deviceId = aliceLaptop.deviceID.hex(); },
         QStringLiteral("证书中的 deviceId 与目录条目不符")},
        {"prekey id changed", [](DeviceDTO& d) { d.signedPrekey->id += 1; }, QStringLiteral("SignedPrekey 签名验证失败")},
        {"prekey signed by the identity key",
         [&](DeviceDTO& d) {
             // Signs the same device ID, prekey ID, public key and expiry again, but with the
             // identity key. The signed content is right and the signer is wrong, which must be
             // refused like a damaged signature.
             const auto pub = *base64::decodeStrict(d.signedPrekey->pub);
             d.signedPrekey->sig = base64::encode(
                 SignedPrekey::sign(alice.deviceID, 0, pub, d.signedPrekey->expiresAt, alice.ikSig));
         },
         QStringLiteral("SignedPrekey 签名验证失败")},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy, so damage does not pile up.
        DeviceDTO broken = good;
        c.damage(broken);
        try {
            // The broken device is the only one listed, so dropping it leaves nothing usable and
            // verify() throws instead of returning a peer without devices.
            DirectoryVerifier::verify(directoryOf(alice, {broken}), std::nullopt);
            ADD_FAILURE() << c.name;
        } catch (const DirectoryError& error) {
            EXPECT_EQ(error.kind(), DirectoryError::Kind::noVerifiableDevice) << c.name;
            // Compared with the ID after the damage, since one case replaces it: the error lists
            // the ID as the directory gave it.
            EXPECT_EQ(error.rejected(), QStringList{broken.deviceId}) << c.name;
        }
        try {
            // verify() reports only that no device was left, so the exact reason is checked
            // through the call for a single entry.
            DirectoryVerifier::verifyDevice(broken, alice.userID, alice.ikSig.publicKey());
            ADD_FAILURE() << c.name;
        } catch (const DirectoryError& error) {
            EXPECT_EQ(error.text(), c.reason) << c.name;
        }
    }
    // A device of another user's account, though certified by this identity key.
    DeviceDTO foreign = deviceEntry(mallory, alice);
    // The signature does verify under alice's identity key here. What must stop the entry is that
    // its certificate names mallory's user ID.
    EXPECT_THROW(DirectoryVerifier::verifyDevice(foreign, alice.userID, alice.ikSig.publicKey()), DirectoryError);
}

TEST_F(DirectoryVerifierTest, AcceptsUpperCaseIdsAndExpiredPrekeys)
{
    DeviceDTO entry = deviceEntry(alice, alice);
    // The ID is compared by value and not by its spelling, so upper-case hex still matches the
    // certificate.
    entry.deviceId = entry.deviceId.toUpper();
    LocalIdentity old = alice;
    // Issued at second 1000 with a lifetime of 1 s, this prekey ran out in 1970. The copy shares
    // alice's device key, so the signature is valid, and verification leaves the expiry to the
    // caller through spkExpiresAt.
    const auto expired = old.makeSignedPrekey(1, QDateTime::fromSecsSinceEpoch(1000, Qt::UTC));
    entry.signedPrekey = PrekeyDTO{0, base64::encode(expired.spkPub), base64::encode(expired.spkSig), expired.spkExpiresAt};
    const VerifiedPeer peer = DirectoryVerifier::verify(directoryOf(alice, {entry}), std::nullopt);
    ASSERT_EQ(peer.devices.size(), 1);
    EXPECT_EQ(peer.devices.first().deviceID, alice.deviceID);
}

TEST_F(DirectoryVerifierTest, RefusesUnusableDirectories)
{
    const DeviceDTO entry = deviceEntry(alice, alice);
    DirectoryDTO badKey = directoryOf(alice, {entry});
    badKey.ikDhPub = QStringLiteral("not base64!");
    EXPECT_THROW(DirectoryVerifier::verify(badKey, std::nullopt), DirectoryError);

    try {
        // The directory is consistent in itself, so without a pinned key it would pass. The pinned
        // key takes precedence over whatever identity key the directory returns.
        DirectoryVerifier::verify(directoryOf(alice, {entry}), mallory.ikSig.publicKey().raw());
        ADD_FAILURE() << "accepted a key other than the pinned one";
    } catch (const DirectoryError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("目录返回的身份密钥与已固定的不一致"));
    }
    EXPECT_NO_THROW(DirectoryVerifier::verify(directoryOf(alice, {entry}), alice.ikSig.publicKey().raw()));

    try {
        // An empty device list fails with the same kind as a list of bad devices. The empty
        // rejected list tells the two apart.
        DirectoryVerifier::verify(directoryOf(alice, {}), std::nullopt);
        ADD_FAILURE() << "accepted an empty directory";
    } catch (const DirectoryError& error) {
        EXPECT_EQ(error.kind(), DirectoryError::Kind::noVerifiableDevice);
        EXPECT_TRUE(error.rejected().isEmpty());
    }
}

TEST(LocalIdentityCertificatesTest, CertificateAndPrekeyAreSignedByTheRightKeys)
{
    const LocalIdentity identity = LocalIdentity::generate(QStringLiteral("bob"));
    const DeviceCert cert = identity.makeDeviceCert(Proto::Platform::macOS, issued);
    // The identity key vouches for the device and the device key vouches for the prekey. Each
    // signature is also tried with the other key, so swapping the two signers would be noticed.
    EXPECT_TRUE(cert.verify(identity.ikSig.publicKey()));
    EXPECT_FALSE(cert.verify(identity.dkSig.publicKey()));
    EXPECT_EQ(cert.userID, identity.userID);
    EXPECT_EQ(cert.deviceID, identity.deviceID);
    EXPECT_EQ(cert.platform, Proto::Platform::macOS);
    EXPECT_EQ(cert.issuedAt, 1700000000000);
    EXPECT_EQ(cert.dkDhPub, identity.dkDh.publicKey().raw());

    const auto prekey = identity.makeSignedPrekey(604800, issued);
    EXPECT_EQ(prekey.spkExpiresAt, 1700604800000);
    EXPECT_EQ(prekey.spkPub, identity.spk.publicKey().raw());
    EXPECT_TRUE(SignedPrekey::verify(prekey.spkSig, identity.deviceID, 0, prekey.spkPub, prekey.spkExpiresAt,
                                     identity.dkSig.publicKey()));
    EXPECT_FALSE(SignedPrekey::verify(prekey.spkSig, identity.deviceID, 0, prekey.spkPub, prekey.spkExpiresAt,
                                      identity.ikSig.publicKey()));
}

} // namespace
} // namespace tessarin
