// Device names: normalised on the way in, removed when blank, the later call wins.
#include "tests/storage/FamilyHelpers.h"

namespace tessarin::test {
namespace {

using ChatStoreDeviceNamesTest = StoreFixture;

TEST_F(ChatStoreDeviceNamesTest, NamesAreTrimmedAndCutToSixtyFourCharacters)
{
    // One visible character made of four code points: person, skin tone, joiner and laptop.
    const QString face = QStringLiteral("🧑🏽‍💻");
    struct Case {
        const char* name;
        QString given;
        std::optional<QString> stored;
    };
    // Trimming comes before cutting and is not repeated: 63 letters and " tail" make 68
    // characters, and the first 64 end in the space, which stays. The emoji row keeps 64 whole
    // faces, so the cut neither counts code points nor splits a face.
    const Case cases[] = {
        {"trimmed", QStringLiteral("  Work laptop \n"), QStringLiteral("Work laptop")},
        {"cut", QString(70, u'n'), QString(64, u'n')},
        {"cut ending in a space", QString(63, u'n') + QStringLiteral(" tail"), QString(63, u'n') + u' '},
        {"cut counts characters", face.repeated(70), face.repeated(64)},
        {"blank removes", QStringLiteral("   "), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceID device = DeviceID::random();
        // Stores a name first, so that the blank case shows a removal and not just a name that was
        // never there.
        store->setDeviceName(QStringLiteral("before"), device, 1);
        // The call returns the name as stored, after trimming and cutting, or nullopt when the
        // name was removed.
        EXPECT_EQ(store->setDeviceName(c.given, device, 2), c.stored);
        EXPECT_EQ(store->deviceName(device), c.stored);
    }
}

TEST_F(ChatStoreDeviceNamesTest, LaterCallWinsWhateverItsTime)
{
    const DeviceID device = DeviceID::random();
    EXPECT_TRUE(store->deviceNames().isEmpty());
    EXPECT_EQ(store->setDeviceName(QStringLiteral(""), device, 1), std::nullopt); // nothing to remove
    store->setDeviceName(QStringLiteral("first"), device, 200);
    store->setDeviceName(QStringLiteral("second"), device, 100);
    // The given time is stored as it is, even though it goes back from 200 to 100; it plays no
    // part in choosing the winner.
    EXPECT_EQ(rawConnection()->fetchValue<qint64>("SELECT updatedAt FROM deviceName WHERE deviceID = ?", device), 100);
    EXPECT_EQ(store->deviceNames(), (QHash<DeviceID, QString>{{device, QStringLiteral("second")}}));
    EXPECT_EQ(store->deviceName(DeviceID::random()), std::nullopt);
}

TEST_F(ChatStoreDeviceNamesTest, ObservationYieldsTheListAfterEachChange)
{
    const DeviceID device = DeviceID::random();
    auto observation = store->observeDeviceNames();
    EXPECT_TRUE(nextValue(*observation).isEmpty());
    store->setDeviceName(QStringLiteral("phone"), device, 1);
    EXPECT_EQ(nextValue(*observation), (QHash<DeviceID, QString>{{device, QStringLiteral("phone")}}));
    // A removal is delivered like any other change, here as an empty list.
    store->setDeviceName(QStringLiteral(" "), device, 2);
    EXPECT_TRUE(nextValue(*observation).isEmpty());
}

} // namespace
} // namespace tessarin::test
