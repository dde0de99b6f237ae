/*
 * Checks how the server stores and hands out an account's sync items, using two devices of one
 * account. One test covers writes that compete for the same item, the other covers reading changes
 * page by page with a cursor. The `put` and `pull` helpers wrap the HTTP calls: `put` returns the
 * whole result because tests look at its status, while `pull` returns only the JSON.
 */
#include "tests/testserver/ServerFixture.h"

#include <QJsonArray>

namespace tessarin::testserver::test {
namespace {

class SyncServiceTest : public ServerFixture {
protected:
    // The base class must run first, since it starts the server that the sign-up talks to.
    // Afterwards device 0 and device 1 are both logged in.
    void SetUp() override
    {
        ServerFixture::SetUp();
        alice = signedUp(QStringLiteral("alice"));
        addDevice(alice);
    }
    // `rev` is the revision the write would create, not the one last seen. `device` selects whose
    // token is sent.
    HttpResult put(int device, int domain, const QString& itemId, qint64 rev, const QByteArray& ct)
    {
        return call(QStringLiteral("PUT"), QStringLiteral("/v1/sync/%1/%2").arg(domain).arg(itemId),
                    {{QStringLiteral("rev"), rev}, {QStringLiteral("ct"), QString::fromLatin1(ct.toBase64())}},
                    alice.device(device).token);
    }
    // A limit of 0 leaves the parameter out, so the server picks the page size. A refused call is
    // not reported; it shows up as missing fields.
    QJsonObject pull(qint64 since, int limit = 0, const QString& token = {})
    {
        const QString query = limit > 0 ? QStringLiteral("?since=%1&limit=%2").arg(since).arg(limit) : QStringLiteral("?since=%1").arg(since);
        return call(QStringLiteral("GET"), QStringLiteral("/v1/sync") + query, {}, token.isEmpty() ? alice.device().token : token).json();
    }

    TestAccount alice;
};

TEST_F(SyncServiceTest, WriteIsACompareAndSetOnTheRevision)
{
    const QString item = SyncItemID::random().hex();
    const HttpResult first = put(0, 5, item, 1, "v1");
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.json().value(QStringLiteral("rev")).toInteger(), 1);
    EXPECT_EQ(first.json().value(QStringLiteral("domain")).toInt(), 5);

    // The other device writes a revision it did not see the first write of.
    for (const qint64 staleRev : {qint64(1), qint64(0)}) {
        // The item stands at revision 1, so both 1 and 0 are refused; only 2 would follow it.
        const HttpResult conflict = put(1, 5, item, staleRev, "other");
        EXPECT_EQ(conflict.status, 409) << staleRev;
        // The conflict answer carries the stored revision and content, which is all a client needs
        // to merge and write again.
        const QJsonObject current = conflict.json().value(QStringLiteral("current")).toObject();
        EXPECT_EQ(current.value(QStringLiteral("rev")).toInteger(), 1);
        EXPECT_EQ(QByteArray::fromBase64(current.value(QStringLiteral("ct")).toString().toLatin1()), QByteArray("v1"));
    }
    EXPECT_EQ(put(1, 5, item, 2, "merged").status, 200);
    // The same item id in another domain is another item.
    EXPECT_EQ(put(0, 3, item, 1, "favorite").status, 200);
    // Domain 6 is refused as a bad request, whereas 1, 3 and 5 are accepted in these tests.
    EXPECT_EQ(put(0, 6, item, 1, "x").status, 400);
}

TEST_F(SyncServiceTest, CursorMovesForwardThroughPagesOfChanges)
{
    QStringList items;
    for (int i = 0; i < 5; ++i) {
        items.append(SyncItemID::random().hex());
        ASSERT_EQ(put(0, 1, items.last(), 1, QByteArray::number(i)).status, 200);
    }
    ASSERT_EQ(put(0, 1, items[0], 2, "changed").status, 200); // moves item 0 behind the others

    QStringList seen;
    qint64 cursor = 0;
    // Six writes left five changes, as item 0 counts only at its latest position. Pages of two
    // therefore bring items 1 and 2, then 3 and 4, then 0 alone, and the fourth is empty. That is
    // why the cursor is allowed to stand still.
    for (int page = 0; page < 4; ++page) {
        const QJsonObject result = pull(cursor, 2);
        const qint64 next = result.value(QStringLiteral("next")).toInteger();
        for (const QJsonValue item : result.value(QStringLiteral("items")).toArray())
            seen.append(item.toObject().value(QStringLiteral("itemId")).toString());
        EXPECT_GE(next, cursor);
        cursor = next;
    }
    EXPECT_EQ(seen, (QStringList{items[1], items[2], items[3], items[4], items[0]}));
    EXPECT_TRUE(pull(cursor).value(QStringLiteral("items")).toArray().isEmpty());
    // With nothing new, `next` repeats the given cursor, so a client can store it without losing
    // its place.
    EXPECT_EQ(pull(cursor).value(QStringLiteral("next")).toInteger(), cursor);

    // Another account sees none of these.
    const TestAccount bob = signedUp(QStringLiteral("bob"));
    EXPECT_TRUE(pull(0, 0, bob.devices[0].token).value(QStringLiteral("items")).toArray().isEmpty());
}

} // namespace
} // namespace tessarin::testserver::test
