// Stored forms of record fields, and rows that cannot be mapped back.
#include "tests/storage/StoreFixture.h"

#include <functional>

namespace tessarin::test {
namespace {

using RecordCodingTest = StoreFixture;

// Tells a row that decodes from one that does not. The fetched value is dropped, so an empty
// result counts as readable too. A DatabaseError of another kind fails the test as well as
// returning false, and other exceptions pass through to the caller.
bool readsBack(const std::function<void()>& fetch)
{
    try {
        fetch();
        return true;
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::decoding) << error.what();
        return false;
    }
}

TEST_F(RecordCodingTest, IdentifierColumnsReadOnlySixteenBytes)
{
    const ConversationRecord conv = conversation();
    auto db = rawConnection();
    // Each assignment is spliced into the SQL as literal text, so SQLite stores exactly the type
    // written there: TEXT, a blob of the wrong length, an integer or NULL. A typed record could
    // not carry most of these.
    const struct {
        const char* assignment;
        bool readable;
    } cases[] = {
        {"peerUserID = 'abcdefghijklmnop'", true}, // 16 UTF-8 bytes of TEXT
        {"peerUserID = '000102030405060708090a0b0c0d0e0f'", false}, // hex text is never decoded
        {"peerUserID = zeroblob(15)", false},
        {"peerUserID = zeroblob(17)", false},
        {"peerUserID = 7", false},
        {"peerUserID = NULL", true},
        {"kind = 2", false},
        {"kind = 1", true},
    };
    for (const auto& c : cases) {
        db->execute(std::string("UPDATE conversation SET ") + c.assignment + " WHERE convID = ?", conv.convID);
        EXPECT_EQ(readsBack([&] { store->fetchConversation(conv.convID); }), c.readable) << c.assignment;
        // The list fetch meets the same row. One unreadable row makes the whole call throw,
        // instead of being left out of the list.
        EXPECT_EQ(readsBack([&] { store->fetchConversations(); }), c.readable) << c.assignment;
        store->saveConversation(conv);
    }
    db->execute("UPDATE conversation SET peerUserID = 'abcdefghijklmnop'");
    // The sixteen characters are taken over as the sixteen bytes of the identifier, with no
    // conversion.
    EXPECT_EQ(store->fetchConversation(conv.convID)->peerUserID, UserID::fromBytes("abcdefghijklmnop"));
}

TEST_F(RecordCodingTest, StateCodesOutsideTheirCasesMakeRowsUnreadable)
{
    const ConversationRecord conv = conversation();
    const MessageRecord msg = message(conv.convID, 1);
    store->storeMessage(msg, false, std::nullopt);
    const AttachmentRecord file = attachment(msg);
    store->saveAttachment(file);
    auto db = rawConnection();
    // The cases sit on both sides of each last valid code: 3 for a message, 4 for an attachment.
    // The same number 4 is therefore refused in one table and accepted in the other.
    const struct {
        const char* update;
        bool readable;
        bool attachmentRow;
    } cases[] = {
        {"UPDATE message SET state = 3", true, false},   {"UPDATE message SET state = 4", false, false},
        {"UPDATE message SET state = -1", false, false}, {"UPDATE attachment SET state = 4", true, true},
        {"UPDATE attachment SET state = 5", false, true},
    };
    for (const auto& c : cases) {
        db->execute(c.update);
        // Rows are not repaired between cases, so the message still holds state -1 while the
        // attachment cases run. Each case must read the table it has just changed.
        if (c.attachmentRow)
            EXPECT_EQ(readsBack([&] { store->fetchAttachment(file.blobID); }), c.readable) << c.update;
        else
            EXPECT_EQ(readsBack([&] { store->fetchMessage(msg.msgID); }), c.readable) << c.update;
    }
}

TEST_F(RecordCodingTest, FieldsAreStoredInTheirColumnForms)
{
    const ConversationRecord conv = conversation();
    MessageRecord msg = message(conv.convID, 1500, QStringLiteral("hi"));
    msg.outgoing = true;
    msg.replyTo = MessageID::random();
    store->storeMessage(msg, false, std::nullopt);
    auto db = rawConnection();
    // typeof shows the storage class SQLite really used, which a round trip through the store
    // would hide: identifiers written and read as hex text would still compare equal.
    const auto types = db->fetchOne(
        "SELECT typeof(msgID), length(msgID), typeof(outgoing), outgoing, typeof(recalled), typeof(envID),"
        " typeof(state), typeof(replyTo) FROM message",
        [](const Statement& s) {
            QStringList values;
            // sqlite3_column_text turns integers into digits, so the values join into one line.
            // Its buffer lasts only until the statement moves on, and fromUtf8 copies it in time.
            for (int i = 0; i < s.columnCount(); ++i)
                values << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s.handle(), i)));
            return values.join(QLatin1Char(' '));
        });
    // In column order: a 16-byte msgID, outgoing as integer 1, recalled as an integer, envID as
    // NULL since none was set, state as an integer, and replyTo as a blob.
    EXPECT_EQ(types, QStringLiteral("blob 16 integer 1 integer null integer blob"));
    EXPECT_EQ(store->fetchMessage(msg.msgID), msg);
    // 1500 is not a whole number of seconds, so a time cut to seconds would show up here as 1000.
    EXPECT_EQ(msg.sentDate().toMSecsSinceEpoch(), 1500);
}

TEST(RecordValuesTest, DerivedValues)
{
    // A missing note and an empty one both fall back to the username. Notes are not trimmed, so a
    // single space is shown as it is.
    const struct {
        std::optional<QString> note;
        QString displayName;
    } names[] = {{std::nullopt, "bob"}, {QString(""), "bob"}, {QString(" "), " "}, {QString("Bobby"), "Bobby"}};
    for (const auto& c : names) {
        ContactRecord contact;
        contact.username = QStringLiteral("bob");
        contact.note = c.note;
        EXPECT_EQ(contact.displayName(), c.displayName);
    }

    GroupMemberRecord member;
    EXPECT_TRUE(member.isActive());
    member.leftEpoch = 0; // a present value, even when zero
    EXPECT_FALSE(member.isActive());

    // Clock readings before and after the call bracket the time that make() fills in, so the test
    // needs no fixed clock.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const ConversationRecord conv = ConversationRecord::make(ConversationID::random(), ConversationKind::group, {});
    EXPECT_GE(conv.lastActivityAt, before);
    EXPECT_LE(conv.lastActivityAt, QDateTime::currentMSecsSinceEpoch());
    EXPECT_EQ(conv.readWatermark, 0);
    EXPECT_EQ(conv.unreadCount, 0);

    EXPECT_EQ(AccountRecord::make(UserID::random(), "a", DeviceID::random(), "https://x", 1).id, 1);
    // The type_identity argument carries no data and just selects the enum. A code outside the
    // enum gives an empty optional, not a value cast from the bare number.
    EXPECT_FALSE(fromCode(std::type_identity<ConversationKind>{}, 2).has_value());
    EXPECT_EQ(fromCode(std::type_identity<AttachmentState>{}, 4), AttachmentState::expired);
}

} // namespace
} // namespace tessarin::test
