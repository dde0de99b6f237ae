/*
 * Checks the avatars of conversations, from geometry to pixels to loading. GroupMosaic is tested
 * as plain calculation: how many tiles stand in which row, and which members get them. The
 * painting tests draw into a transparent image and read single pixels. ConversationAvatarSource is
 * tested over the fixture's model: asking for a group's members returns what is known so far,
 * starts a read if needed, and the changed signal tells when to ask again.
 */
#include "tests/contacts/ContactsFixture.h"

#include "Tessarin/Contacts/ConversationAvatarSource.h"
#include "Tessarin/Contacts/FileTransferAssistantAvatar.h"
#include "Tessarin/Contacts/GroupMosaic.h"

#include <QPainter>

namespace tessarin::test {
namespace {

TEST(GroupMosaicTest, LayoutsForOneToNineMembers)
{
    struct Case {
        int members;
        int columns;
        QList<int> rows;
    };
    // Each case gives members, columns and tiles per row. The row that is not full comes first, as
    // in 1, 3, 3 for seven members, and more than nine members are laid out as nine.
    const std::vector<Case> cases{{1, 2, {1}},       {2, 2, {2}},       {3, 2, {1, 2}},       {4, 2, {2, 2}},    {5, 3, {2, 3}},
                                  {6, 3, {3, 3}},    {7, 3, {1, 3, 3}}, {8, 3, {2, 3, 3}},    {9, 3, {3, 3, 3}}, {12, 3, {3, 3, 3}}};
    for (const Case& c : cases) {
        const GroupMosaic mosaic = GroupMosaic::layout(c.members, 100);
        EXPECT_EQ(mosaic.columns, c.columns) << c.members;
        EXPECT_EQ(mosaic.rowCounts, c.rows) << c.members;
        EXPECT_EQ(mosaic.tiles.size(), std::min(c.members, 9)) << c.members;
        // The tile side depends on the columns alone. At side 100, two columns give (100 - 6.94 -
        // 2.78) / 2 = 45.14 and three give (100 - 6.94 - 5.56) / 3 = 29.17, so a single member
        // gets the tile size of two.
        const double expectedTile = (100 - 2 * 3.47 - 2.78 * (c.columns - 1)) / c.columns;
        EXPECT_NEAR(mosaic.tile, expectedTile, 1e-9) << c.members;
        for (const QRectF& tile : mosaic.tiles)
            EXPECT_TRUE(QRectF(0, 0, 100, 100).contains(tile)) << c.members;
    }
    // A short top row is centred over the full rows.
    const GroupMosaic five = GroupMosaic::layout(5, 100);
    // The left edge of the row's first tile and the right edge of its last add up to the side
    // exactly when both margins are equal: about 19.44 and 80.56 here.
    EXPECT_NEAR(five.tiles[0].left() + five.tiles[1].right(), 100, 1e-9);
    const GroupMosaic one = GroupMosaic::layout(1, 100);
    EXPECT_NEAR(one.tiles[0].center().x(), 50, 1e-9);
    EXPECT_NEAR(one.tiles[0].center().y(), 50, 1e-9);
    // No members means no tiles, rather than a division by zero columns.
    EXPECT_TRUE(GroupMosaic::layout(0, 100).tiles.isEmpty());
}

TEST(GroupMosaicTest, ShowsTheNineEarliestCurrentMembers)
{
    std::vector<GroupMemberRecord> rows;
    QList<UserID> expected;
    for (int i = 0; i < 12; ++i) {
        GroupMemberRecord row;
        row.userID = UserID::random();
        row.joinedEpoch = 12 - i; // the store's order is the reverse of joining
        rows.push_back(row);
    }
    // Joined before all the others but has left again, so this member would head the list if
    // leaving were not looked at.
    GroupMemberRecord left;
    left.userID = UserID::random();
    left.joinedEpoch = 0;
    left.leftEpoch = 3;
    rows.push_back(left);
    // Rows 11 down to 3 carry the epochs 1 to 9. Rows 2, 1 and 0, with 10 to 12, are the latest
    // and fall out.
    for (int i = 11; i >= 3; --i)
        expected.append(rows[size_t(i)].userID);
    EXPECT_EQ(GroupMosaic::shownMembers(rows), expected);
    // Equal epochs keep the store's order.
    rows[0].joinedEpoch = rows[1].joinedEpoch = 0;
    const QList<UserID> shown = GroupMosaic::shownMembers(rows);
    EXPECT_EQ(shown[0], rows[0].userID);
    EXPECT_EQ(shown[1], rows[1].userID);
}

// Draws on a transparent square, so a pixel that the drawing leaves out keeps an alpha of 0 and
// can be told from a painted one.
QImage render(const std::function<void(QPainter&)>& draw, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    // The painter has to let go of the image before it is returned and read.
    painter.end();
    return image;
}

TEST(ConversationAvatarPaintTest, MosaicAndAssistantPixels)
{
    // Painting from given user ids must work without a model.
    ConversationAvatarSource source(nullptr, nullptr);
    const QImage mosaic = render(
        [&](QPainter& p) { source.paintMosaic(p, QRectF(0, 0, 100, 100), {UserID::random(), UserID::random()}, 5); }, 100);
    // Two tiles of 45.14 span x from 3.47 to 48.61 and from 51.39 on, so x = 50 falls in the gap
    // and shows the background, while x = 35 is inside the first tile.
    const QColor background = mosaic.pixelColor(50, 35);
    EXPECT_TRUE(near(background, 222, 223, 225)) << background.name().toStdString();
    const QColor tile = mosaic.pixelColor(35, 35);
    EXPECT_FALSE(near(tile, 222, 223, 225, 6));
    EXPECT_EQ(tile.alpha(), 255);
    // The corner stays transparent, because the mosaic's background is rounded.
    EXPECT_EQ(mosaic.pixelColor(0, 0).alpha(), 0);

    const QImage assistant = render([](QPainter& p) { FileTransferAssistantAvatar::paint(p, QRectF(0, 0, 60, 60), std::nullopt); }, 60);
    EXPECT_TRUE(near(assistant.pixelColor(6, 30), 7, 193, 96)) << assistant.pixelColor(6, 30).name().toStdString();
    EXPECT_EQ(assistant.pixelColor(0, 0).alpha(), 0);
    FileTransferAssistantAvatar widget(60);
    EXPECT_EQ(widget.accessibleName(), QStringLiteral("文件传输助手"));
}

class ConversationAvatarSourceTest : public ContactsFixture {};

TEST_F(ConversationAvatarSourceTest, GroupMembersAreReadOncePerEpoch)
{
    ConversationRecord group = conversation(QStringLiteral("G"));
    store({group});
    std::vector<GroupMemberRecord> members;
    for (int i = 0; i < 3; ++i)
        members.push_back({group.convID, UserID::random(), i, std::nullopt, false});
    model->store().replaceGroupMembers(group.convID, members);
    ConversationAvatarSource source(model.get(), nullptr);
    int changes = 0;
    QObject::connect(&source, &ConversationAvatarSource::changed, [&] { ++changes; });
    // The first call has nothing to give yet: it returns an empty list and starts the read, whose
    // end is told by changed.
    EXPECT_TRUE(source.groupMembers(group).isEmpty());
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(source.groupMembers(group).size(), 3);
    // A new member shows once the group's epoch moved on; the old members stay meanwhile.
    members.push_back({group.convID, UserID::random(), 3, std::nullopt, false});
    model->store().replaceGroupMembers(group.convID, members);
    // The store already holds four members, but the epoch is the same, so the three read before
    // are given again without a new read.
    EXPECT_EQ(source.groupMembers(group).size(), 3);
    group.groupEpoch = 3;
    // The new epoch makes this call start a read. It still returns the old three, so the avatar
    // does not go blank in between.
    EXPECT_EQ(source.groupMembers(group).size(), 3);
    ASSERT_TRUE(waitUntil([&] { return changes == 2; }));
    EXPECT_EQ(source.groupMembers(group).size(), 4);
}

TEST_F(ConversationAvatarSourceTest, TilesOfMembersNotMetTakeTheirNamesOnceTheGroupIsRead)
{
    ConversationRecord group = conversation(QStringLiteral("G"));
    store({group});
    const UserID carol = UserID::random();
    fake->directoryNames.insert(carol, QStringLiteral("carol"));
    model->store().replaceGroupMembers(group.convID, {{group.convID, carol, 0, std::nullopt, false}});
    ConversationAvatarSource source(model.get(), nullptr);
    EXPECT_EQ(model->displayName(carol), carol.shortHex()); // a hex digit on the tile
    // The result is not needed: the call starts the read of the group, and that read leads to the
    // directory lookup of unknown members.
    source.groupMembers(group);
    ASSERT_TRUE(waitUntil([&] { return model->displayName(carol) == QStringLiteral("carol"); }));
    // One lookup for the one member, although the name may be asked for many times while waiting.
    EXPECT_EQ(fake->directoryLookups, QList<UserID>{carol});
}

} // namespace
} // namespace tessarin::test
