// History pages and windows: one total order (sentAt, then msgID as bytes), cursors that never
// skip or repeat, literal search, categories, and the media gallery around one attachment.
#include "tests/storage/FamilyHelpers.h"

#include <set>

namespace tessarin::test {
namespace {

// Each test fills one conversation through add and attach, then reads it back as pages, windows,
// positions or a gallery. Both helpers return the record they stored, so expected results are
// written as lists of IDs. Pages run from newest to oldest; windows, positions and the gallery run
// from oldest to newest. ChatHistoryCursor::of turns a message into a place in the common order,
// and paging, windows and place counts all start from such cursors.
class ChatStoreHistoryTest : public StoreFixture {
protected:
    void SetUp() override
    {
        // conversation() stores a row, so the base set-up has to be done before it.
        StoreFixture::SetUp();
        conv = conversation().convID;
    }

    // The kind is only a label: a message of kind "file" or "image" has no attachment until attach
    // gives it one. A recalled message is stored like the others, with its flag set.
    MessageRecord add(qint64 sentAt, const std::optional<QString>& body = QStringLiteral("m"),
                      const QString& kind = QStringLiteral("text"), bool recalled = false)
    {
        MessageRecord record = message(conv, sentAt, body);
        record.kind = kind;
        record.recalled = recalled;
        store->storeMessage(record, false, std::nullopt);
        return record;
    }

    // idx gives the attachment's place within its message, so a second attachment of the same
    // message needs a different value to have a defined order.
    AttachmentRecord attach(const MessageRecord& m, const QString& name, const QString& mime, qint64 idx = 0)
    {
        AttachmentRecord a = attachment(m);
        a.name = name;
        a.mime = mime;
        a.idx = idx;
        store->saveAttachment(a);
        return a;
    }

    // Cursor and limit come before the dates here, while fetchHistoryPage takes the dates first.
    // The default limit of 500 is also the largest page the store gives.
    std::vector<MessageRecord> page(const QString& query = {}, ChatHistoryCategory category = ChatHistoryCategory::all,
                                    std::optional<ChatHistoryCursor> before = {}, int limit = 500,
                                    std::optional<qint64> from = {}, std::optional<qint64> to = {})
    {
        return store->fetchHistoryPage(conv, query, category, from, to, before, limit);
    }

    // Keeps the order, so comparing two results checks the sequence as well as which messages are
    // there.
    static std::vector<MessageID> ids(const std::vector<MessageRecord>& messages)
    {
        std::vector<MessageID> out;
        for (const auto& m : messages)
            out.push_back(m.msgID);
        return out;
    }

    ConversationID conv;
};

TEST_F(ChatStoreHistoryTest, PagingAtEqualTimesNeverSkipsOrRepeats)
{
    std::vector<MessageRecord> all;
    for (int i = 0; i < 9; ++i)
        all.push_back(add(i < 7 ? 100 : 200)); // seven share one time
    // Swapping a and b in the comparison sorts downwards: newest first and, at equal times, the
    // higher message ID first, which is the order of the pages.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return std::tie(b.sentAt, b.msgID) < std::tie(a.sentAt, a.msgID);
    });

    std::vector<MessageRecord> walked;
    std::optional<ChatHistoryCursor> cursor;
    for (;;) {
        // Pages of two break several times inside the seven messages that share time 100. A cursor
        // holding only the time would there repeat messages or skip the rest of them.
        const auto next = page({}, ChatHistoryCategory::all, cursor, 2);
        if (next.empty())
            break;
        // A cursor that does not move would page forever.
        ASSERT_LT(walked.size(), all.size()) << "paging went past every message";
        walked.insert(walked.end(), next.begin(), next.end());
        // The last message seen becomes the cursor, and the next page starts strictly behind it.
        cursor = ChatHistoryCursor::of(next.back());
    }
    EXPECT_EQ(ids(walked), ids(all));
}

TEST_F(ChatStoreHistoryTest, SearchMatchesLiterallyByBodyOrAttachmentName)
{
    const MessageRecord percent = add(1, QStringLiteral("saved 100% of it"));
    add(2, QStringLiteral("saved 100 of it"));
    const MessageRecord underscore = add(3, QStringLiteral("file_name"));
    add(4, QStringLiteral("fileXname"));
    const MessageRecord backslash = add(5, QStringLiteral("C:\\dir"));
    add(6, QStringLiteral("C:dir"));
    const MessageRecord named = add(7, std::nullopt, QStringLiteral("file"));
    attach(named, QStringLiteral("Report_2024.PDF"), QStringLiteral("application/pdf"));
    // Contains both "%" and "100%", so it would turn up in those searches if recalled messages
    // were not left out.
    const MessageRecord hidden = add(8, QStringLiteral("100% recalled"), QStringLiteral("text"), true);

    struct Case {
        QString query;
        std::vector<MessageID> found;
    };
    // As wildcards, "%" and "_" would match nearly everything. The "_" row finds one message by
    // its attachment name and one by its body, newest first. The " report_2024 " row shows that
    // the query is trimmed and that letter case does not matter.
    const Case cases[] = {
        {QStringLiteral("%"), {percent.msgID}},
        {QStringLiteral("_"), {named.msgID, underscore.msgID}},
        {QStringLiteral("\\"), {backslash.msgID}},
        {QStringLiteral(" report_2024 "), {named.msgID}},
        {QStringLiteral("100%"), {percent.msgID}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(page(c.query)), c.found) << c.query.toStdString();
    // Eight messages are stored and one of them is recalled, which leaves seven.
    EXPECT_EQ(page(QStringLiteral("   ")).size(), 7u); // blank adds no condition; recalled stays out
    const std::vector<MessageID> everything = ids(page());
    EXPECT_EQ(std::count(everything.begin(), everything.end(), hidden.msgID), 0);
}

// A pasted text past SQLite's LIKE pattern limit (50,000 bytes) finds what the same literal
// match would: wildcards plain, ASCII letters folded, recalled messages out.
TEST_F(ChatStoreHistoryTest, AQueryPastTheLikePatternLimitStillMatchesLiterally)
{
    const QString words = QString(20000, QChar(0x804A)); // 60,000 bytes
    const MessageRecord inside = add(1, QStringLiteral("前") + words + QStringLiteral("后"));
    // One character short of the query, but at 59,997 bytes still past the limit. A search that
    // cut the query down to the limit would wrongly find this message.
    add(2, words.left(words.size() - 1));
    const MessageRecord folded = add(3, QStringLiteral("see Report_") + words);
    // Differs from the message before it only in X for the underscore, so it shows whether "_" is
    // taken as a wildcard.
    const MessageRecord unfolded = add(4, QStringLiteral("see ReportX") + words);
    const MessageRecord named = add(5, std::nullopt, QStringLiteral("file"));
    attach(named, words + QStringLiteral(".PDF"), QStringLiteral("application/pdf"));
    add(6, words, QStringLiteral("text"), true);

    struct Case {
        QString query;
        std::vector<MessageID> found;
    };
    // The second row finds "Report_" despite the small r, but not "ReportX". The third is trimmed
    // and matches the ".PDF" of the attachment name. The last finds nothing, because no stored
    // text has a percent sign after the words; as a wildcard it would match them all.
    const Case cases[] = {
        {words, {named.msgID, unfolded.msgID, folded.msgID, inside.msgID}},
        {QStringLiteral("report_") + words, {folded.msgID}},
        {QStringLiteral(" ") + words + QStringLiteral(".pdf\n"), {named.msgID}},
        {words + QStringLiteral("%"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ids(page(c.query)), c.found) << c.query.left(12).toStdString();
}

TEST_F(ChatStoreHistoryTest, CategoriesTellFilesFromMediaAndLinks)
{
    // Has no attachment, so its kind alone has to make it media.
    const MessageRecord image = add(1, std::nullopt, QStringLiteral("image"));
    const MessageRecord document = add(2, QStringLiteral("a.pdf"), QStringLiteral("file"));
    attach(document, QStringLiteral("a.pdf"), QStringLiteral("application/pdf"));
    // The kind says file, but the video type of the attachment moves it out of files and into
    // media.
    const MessageRecord clip = add(3, QStringLiteral("clip.mp4"), QStringLiteral("file"));
    attach(clip, QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"));
    const MessageRecord link = add(4, QStringLiteral("see https://example.org"));
    const MessageRecord www = add(5, QStringLiteral("www.example.org"));
    add(6, QStringLiteral("plain words"));

    EXPECT_EQ(ids(page({}, ChatHistoryCategory::files)), (std::vector<MessageID>{document.msgID}));
    EXPECT_EQ(ids(page({}, ChatHistoryCategory::media)), (std::vector<MessageID>{clip.msgID, image.msgID}));
    EXPECT_EQ(ids(page({}, ChatHistoryCategory::links)), (std::vector<MessageID>{www.msgID, link.msgID}));
    EXPECT_EQ(chatHistoryCategoryFromText(QStringLiteral("media")), ChatHistoryCategory::media);
    // Names are matched with regard to case, and an unknown one gives nullopt, not a default
    // category.
    EXPECT_EQ(chatHistoryCategoryFromText(QStringLiteral("Media")), std::nullopt);
}

TEST_F(ChatStoreHistoryTest, DateRangeIsHalfOpenAndLimitIsClamped)
{
    // Two messages more than the largest page, so that a limit of 1000 has something to cut off.
    insertBareMessages(*rawConnection(), conv, 502, [](int i) { return i * 10; });
    // The start of 100 belongs to the range and the end of 130 does not, although a message exists
    // at that time.
    EXPECT_EQ(page({}, ChatHistoryCategory::all, {}, 500, 100, 130).size(), 3u); // 100, 110, 120
    // A limit below one is raised to one, so a page is never empty just because of its limit.
    EXPECT_EQ(page({}, ChatHistoryCategory::all, {}, 0).size(), 1u);
    EXPECT_EQ(page({}, ChatHistoryCategory::all, {}, -4).size(), 1u);
    EXPECT_EQ(page({}, ChatHistoryCategory::all, {}, 1000).size(), 500u);
}

TEST_F(ChatStoreHistoryTest, MessageWindowOfTheNewestMessages)
{
    auto empty = store->observeMessageWindow(conv, std::nullopt, 0, 0, 30);
    // An empty conversation still delivers a value: a default window without messages.
    EXPECT_EQ(nextValue(*empty), ChatMessageWindow{});

    for (int i = 0; i < 30; ++i)
        add(i);
    // Opened only after the thirty messages are stored, so its first value already holds them all.
    // Without an anchor, the last argument sets the size of the window.
    auto window = store->observeMessageWindow(conv, std::nullopt, 0, 0, 30);
    ChatMessageWindow value = nextValue(*window);
    EXPECT_EQ(value.messages.size(), 30u);
    EXPECT_FALSE(value.hasOlder);
    EXPECT_FALSE(value.hasNewer);

    // The 31st message pushes the one at time 0 out of the window, so the front is now at 1 and
    // hasOlder turns true.
    const MessageRecord recalled = add(100, QStringLiteral("gone"), QStringLiteral("text"), true);
    value = nextValue(*window);
    EXPECT_TRUE(value.hasOlder);
    EXPECT_EQ(value.messages.size(), 30u);
    EXPECT_EQ(value.messages.back().msgID, recalled.msgID); // recalled messages stay in the window
    EXPECT_EQ(value.messages.front().sentAt, 1);
}

TEST_F(ChatStoreHistoryTest, MessageWindowAroundAnAnchorPosition)
{
    std::vector<MessageRecord> m;
    for (int i = 0; i < 10; ++i)
        m.push_back(add(i * 10));
    // Two older and three newer messages around m[5] give m[3] to m[8]. m[0] to m[2] and m[9] stay
    // outside, which sets both flags. The last argument of 1 has no effect when there is an
    // anchor.
    auto window = store->observeMessageWindow(conv, ChatHistoryCursor::of(m[5]), 2, 3, 1);
    ChatMessageWindow value = nextValue(*window);
    EXPECT_EQ(ids(value.messages), (std::vector<MessageID>{m[3].msgID, m[4].msgID, m[5].msgID, m[6].msgID,
                                                           m[7].msgID, m[8].msgID}));
    EXPECT_TRUE(value.hasOlder);
    EXPECT_TRUE(value.hasNewer);

    // The anchor is a place in the order, not a row, so the window stays where it is when m[5]
    // goes. Deleting m[9] as well leaves nothing newer than m[8].
    store->deleteMessages({m[5].msgID, m[9].msgID});
    value = nextValue(*window);
    EXPECT_EQ(ids(value.messages), (std::vector<MessageID>{m[3].msgID, m[4].msgID, m[6].msgID, m[7].msgID,
                                                           m[8].msgID}));
    EXPECT_FALSE(value.hasNewer);

    // The 5 counts the message itself, which leaves two on each side; m[5] is deleted, so m[6] and
    // m[7] follow.
    auto around = store->observeMessagesAround(m[4], 5);
    EXPECT_EQ(ids(nextValue(*around)), (std::vector<MessageID>{m[2].msgID, m[3].msgID, m[4].msgID, m[6].msgID,
                                                               m[7].msgID}));
    // Unlike the window, this call needs its message to exist: for the deleted one it delivers an
    // empty list.
    auto gone = store->observeMessagesAround(m[5], 5);
    EXPECT_TRUE(nextValue(*gone).empty());
}

// What the conversation's whole scroll thumb and its first message are read from: counts and
// positions in the same order as the pages, ties at one time included, another chat's apart.
TEST_F(ChatStoreHistoryTest, PlaceAndPositionInTheWholeConversation)
{
    std::vector<MessageRecord> m;
    // Three messages share time 100 and the others follow at 103, 104 and 105, so positions 0 to 2
    // are told apart by message ID alone.
    for (int i = 0; i < 6; ++i)
        m.push_back(add(i < 3 ? 100 : 100 + i));
    std::sort(m.begin(), m.end(), [](const auto& a, const auto& b) { return std::tie(a.sentAt, a.msgID) < std::tie(b.sentAt, b.msgID); });
    // Lies in another conversation and earlier than all the rest, so counting it would shift every
    // position by one.
    store->storeMessage(message(conversation().convID, 1), false, std::nullopt);
    struct Case {
        int first, last;
        ChatHistoryPlace place;
    };
    // A place holds how many messages come before the first cursor and how many after the last:
    // from 1 to 3 of six, one comes before and two after.
    for (const Case& c : {Case{0, 5, {0, 0}}, Case{1, 3, {1, 2}}, Case{2, 2, {2, 3}}, Case{5, 5, {5, 0}}}) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(store->historyPlace(conv, ChatHistoryCursor::of(m[size_t(c.first)]), ChatHistoryCursor::of(m[size_t(c.last)])),
                  c.place);
    }
    for (int position = 0; position < 6; ++position)
        EXPECT_EQ(store->messageAtPosition(conv, position)->msgID, m[size_t(position)].msgID) << position;
    // Positions run from 0 to 5, so 6 is just past the end; both it and a negative position give
    // nothing.
    EXPECT_FALSE(store->messageAtPosition(conv, 6));
    EXPECT_FALSE(store->messageAtPosition(conv, -1));
}

TEST_F(ChatStoreHistoryTest, MediaGalleryAroundAnAttachment)
{
    const MessageRecord first = add(10, std::nullopt, QStringLiteral("image"));
    const AttachmentRecord a0 = attach(first, QStringLiteral("a.png"), QStringLiteral("image/png"));
    const AttachmentRecord a1 = attach(first, QStringLiteral("b.JPG"), QString(), 1); // media by name
    attach(add(15, QStringLiteral("doc"), QStringLiteral("file")), QStringLiteral("c.pdf"), QStringLiteral("application/pdf"));
    const MessageRecord anchorMessage = add(20, QStringLiteral("notes.txt"), QStringLiteral("file"));
    // A text file is not media, yet it must appear in the gallery because the gallery was opened
    // from it.
    const AttachmentRecord anchor = attach(anchorMessage, QStringLiteral("notes.txt"), QStringLiteral("text/plain"));
    // The type is written in capitals, so it has to be recognised without regard to case.
    const AttachmentRecord later = attach(add(30, std::nullopt, QStringLiteral("video")), QStringLiteral("v.mov"),
                                          QStringLiteral("VIDEO/quicktime"));
    const MessageRecord recalled = add(40, std::nullopt, QStringLiteral("image"), true);
    const AttachmentRecord hidden = attach(recalled, QStringLiteral("r.png"), QStringLiteral("image/png"));

    auto blobs = [](const std::vector<AttachmentRecord>& list) {
        std::vector<BlobID> out;
        for (const auto& a : list)
            out.push_back(a.blobID);
        return out;
    };
    EXPECT_EQ(blobs(store->mediaGalleryAttachments(conv, anchor.blobID, 200)),
              (std::vector<BlobID>{a0.blobID, a1.blobID, anchor.blobID, later.blobID}));
    // The limit holds for each side, not for the whole: with 1 there is one attachment before the
    // anchor and one after it.
    EXPECT_EQ(blobs(store->mediaGalleryAttachments(conv, anchor.blobID, 1)),
              (std::vector<BlobID>{a1.blobID, anchor.blobID, later.blobID}));
    // A negative limit counts as zero neighbours and leaves the anchor alone.
    EXPECT_EQ(blobs(store->mediaGalleryAttachments(conv, anchor.blobID, -1)), (std::vector<BlobID>{anchor.blobID}));
    // Around media, the anchor is a row of the query itself: each side's bound must leave it out.
    EXPECT_EQ(blobs(store->mediaGalleryAttachments(conv, a1.blobID, 200)),
              (std::vector<BlobID>{a0.blobID, a1.blobID, later.blobID}));
    // No gallery opens from an attachment of a recalled message, from one that belongs to another
    // conversation, or from an unknown one. Each gives an empty list, not an error.
    EXPECT_TRUE(store->mediaGalleryAttachments(conv, hidden.blobID, 10).empty());
    EXPECT_TRUE(store->mediaGalleryAttachments(conversation().convID, anchor.blobID, 10).empty());
    EXPECT_TRUE(store->mediaGalleryAttachments(conv, BlobID::random(), 10).empty());
}

} // namespace
} // namespace tessarin::test
