/*
 * Drives the model's favorites and voice sending against a fake engine, while contacts,
 * conversations and attachments live in a real chat store. A test prepares store rows or a
 * favorite, runs one model action to its end, then reads what the fake recorded, the banner, or
 * the exception thrown. Failures are injected by setting an error on the fake, which stays set
 * until it is changed. The model's lists follow the store with a delay, so tests wait for them to
 * reach a size before relying on them.
 */
#include "tests/model/ModelFixture.h"

#include "Tessarin/Model/FavoriteActionError.h"
#include "TessarinCore/Connection/OperationCancelled.h"
#include "TessarinKit/API/APIError.h"
#include "TessarinKit/Moments/MomentFavoriteArchive.h"
#include "TessarinKit/Vault/AttachmentVault.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "TessarinStorage/ChatStore/UserCharacters.h"
#include "tests/support/DirectionScope.h"

#include <QDir>
#include <QFile>

namespace tessarin::test {
namespace {

// Starts every test with a registered user "ann", two contacts, a group and a direct chat. The
// contacts differ in their note so that both ways of naming a person are covered.
class FavoritesTest : public ModelFixture {
protected:
    // Registration comes first because the store and identity used below belong to the signed-in
    // model. Contacts are reloaded by hand after being written, and the final wait makes sure both
    // conversations are listed before a test sends to them or counts them.
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
        noted = contact(QStringLiteral("bob"), QStringLiteral("老王"));
        unnoted = contact(QStringLiteral("carol"), QString());
        group = ConversationID::random();
        ConversationRecord record = ConversationRecord::make(group, ConversationKind::group, std::nullopt);
        record.title = QStringLiteral("周末爬山");
        model->store().saveConversation(record);
        direct = ConversationID::random();
        model->store().saveConversation(ConversationRecord::make(direct, ConversationKind::direct, noted));
        runTask(model->reloadContacts());
        ASSERT_TRUE(waitUntil([&] { return model->conversations().size() == 2; }));
    }

    // Pins a contact straight into the store. An empty note counts as no note, so such a contact
    // is shown by username: carol here, while bob is shown as 老王. The model sees the result only
    // after reloadContacts.
    UserID contact(const QString& username, const QString& note)
    {
        const UserID user = UserID::random();
        model->store().pinContactIdentity(user, username, QByteArray(32, 's'), QByteArray(32, 'd'), 1, std::nullopt,
                                          QDateTime::currentDateTimeUtc());
        model->store().setContactNote(user, note);
        return user;
    }

    // Builds a record without storing it; favoriteMessage works from the record it is given. Body
    // and payload stay unset for the caller to fill, and the message is outgoing exactly when the
    // sender is the signed-in user.
    MessageRecord message(const QString& kind, const UserID& sender, const ConversationID& conversation)
    {
        MessageRecord record;
        record.msgID = MessageID::random();
        record.convID = conversation;
        record.senderUserID = sender;
        record.senderDeviceID = DeviceID::random();
        record.sentAt = 1700000000123;
        record.kind = kind;
        record.outgoing = model->identity() && sender == model->identity()->userID;
        return record;
    }

    // The payload kind is image whatever the kind of the message around it. That is why a voice or
    // file message without a body is expected to get the image label [图片] below.
    static QByteArray payloadWith(const MessagePayload::Attachment& attachment)
    {
        MessagePayload payload;
        payload.t = MessagePayload::Kind::image;
        payload.att = QList<MessagePayload::Attachment>{attachment};
        return payload.encode();
    }

    // One chunk of 1048576 bytes fits all sizes the cases pass, the largest being 2048. A nullopt
    // name stands for an unnamed attachment.
    static MessagePayload::Attachment descriptor(const QString& blobId, std::optional<QString> name, qint64 size)
    {
        MessagePayload::Attachment attachment;
        attachment.blobId = blobId;
        attachment.key = QString(44, QLatin1Char('A'));
        attachment.noncePrefix = QStringLiteral("AAAAAAAA");
        attachment.sha256 = QString(44, QLatin1Char('A'));
        attachment.size = size;
        attachment.chunkSize = 1048576;
        attachment.chunks = 1;
        attachment.name = std::move(name);
        return attachment;
    }

    // Needs at least one saved favorite, since back() on an empty list is undefined.
    FavoriteRecord lastSaved() const { return fake->savedFavorites.back().record; }

    UserID noted, unnoted;
    ConversationID group, direct;
};

// One message in, the record the engine is asked to store out.
TEST_F(FavoritesTest, AMessageBecomesAFavoriteRecord)
{
    // Only this blob gets an attachment record with a local path, so only the case using it may
    // end up with a localPath.
    const BlobID blob = BlobID::random();
    const BlobID other = BlobID::random(); // no record in the store
    AttachmentRecord stored;
    stored.blobID = blob;
    stored.convID = direct;
    stored.localPath = QStringLiteral("ab/stored.png");
    // Stores the message before the attachment, so that the attachment's msgID names a message the
    // store already holds.
    const auto storeAttachmentOf = [&](const MessageRecord& m) {
        model->store().storeMessage(m, false, std::nullopt);
        stored.msgID = m.msgID;
        model->store().saveAttachment(stored);
    };

    // make runs inside the loop, so a case that writes to the store does so right before its own
    // favorite is saved.
    struct Case {
        const char* name;
        std::function<MessageRecord()> make;
        FavoriteKind kind;
        std::optional<QString> title;
        std::optional<QString> body;
        std::optional<BlobID> blobID;
        std::optional<qint64> size;
        std::optional<QString> localPath;
    };
    const QString dot = QString::fromUtf8(" · ");
    // The expected title is the attachment's name if it has one, otherwise sender, separator and
    // conversation. The expected body is the message's own, even when set but empty as for the
    // sticker, otherwise a label for the payload, otherwise nothing. An unusable blob id drops
    // only the id: the name a.txt and the size 99 are kept. A kind without a favorite counterpart
    // becomes text.
    const std::vector<Case> cases{
        {"text from a noted contact in a group",
         [&] {
             MessageRecord m = message(QStringLiteral("text"), noted, group);
             m.body = QStringLiteral("明早七点");
             return m;
         },
         FavoriteKind::text, QString::fromUtf8("老王") + dot + QString::fromUtf8("周末爬山"),
         QStringLiteral("明早七点"), std::nullopt, std::nullopt, std::nullopt},
        {"a named image with its vault copy",
         [&] {
             MessageRecord m = message(QStringLiteral("image"), noted, direct);
             m.payload = payloadWith(descriptor(blob.hex(), QStringLiteral("海边.png"), 2048));
             storeAttachmentOf(m);
             return m;
         },
         FavoriteKind::image, QString::fromUtf8("海边.png"), QString::fromUtf8("[图片]"), blob, 2048,
         QStringLiteral("ab/stored.png")},
        {"an image whose name has a right-to-left override is titled by the name it is saved as",
         [&] {
             MessageRecord m = message(QStringLiteral("image"), noted, direct);
             m.payload = payloadWith(descriptor(other.hex(), QString::fromUtf8("风景\u202Egpj.exe"), 5));
             return m;
         },
         FavoriteKind::image, QString::fromUtf8("风景gpj.exe"), QString::fromUtf8("[图片]"), other, 5, std::nullopt},
        {"an unknown kind keeps its attachment's facts",
         [&] {
             MessageRecord m = message(QStringLiteral("sticker"), noted, direct);
             m.body = QString();
             m.payload = payloadWith(descriptor(other.hex(), QStringLiteral("s.gif"), 7));
             return m;
         },
         FavoriteKind::text, QStringLiteral("s.gif"), QString(), other, 7, std::nullopt},
        {"an unnamed voice from a contact with an empty note",
         [&] {
             MessageRecord m = message(QStringLiteral("voice"), unnoted, group);
             m.payload = payloadWith(descriptor(other.hex(), std::nullopt, 3));
             return m;
         },
         FavoriteKind::voice, QStringLiteral("carol") + dot + QString::fromUtf8("周末爬山"),
         QString::fromUtf8("[图片]"), other, 3, std::nullopt},
        {"own outgoing message",
         [&] {
             MessageRecord m = message(QStringLiteral("text"), model->identity()->userID, group);
             m.body = QStringLiteral("x");
             return m;
         },
         FavoriteKind::text, QStringLiteral("ann") + dot + QString::fromUtf8("周末爬山"), QStringLiteral("x"),
         std::nullopt, std::nullopt, std::nullopt},
        {"a stranger, no body, an unreadable payload",
         [&] {
             MessageRecord m = message(QStringLiteral("file"), UserID::fromHex(QString(32, QLatin1Char('e'))), group);
             m.payload = QByteArray("{not json");
             return m;
         },
         FavoriteKind::file, QStringLiteral("eeeeeeee") + dot + QString::fromUtf8("周末爬山"), std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"a blob id that is no id",
         [&] {
             MessageRecord m = message(QStringLiteral("file"), noted, direct);
             m.payload = payloadWith(descriptor(QStringLiteral("../../etc"), QStringLiteral("a.txt"), 99));
             return m;
         },
         FavoriteKind::file, QStringLiteral("a.txt"), QString::fromUtf8("[图片]"), std::nullopt, 99, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MessageRecord m = c.make();
        // Moves the clock so each case has its own creation time; a record left over from the
        // previous case would fail the createdAt check.
        clock->advance(std::chrono::milliseconds(5));
        runTask(model->favoriteMessage(m));
        ASSERT_FALSE(fake->savedFavorites.empty());
        const FavoriteRecord saved = lastSaved();
        EXPECT_EQ(saved.kind, c.kind);
        EXPECT_EQ(saved.title, c.title);
        EXPECT_EQ(saved.body, c.body);
        EXPECT_EQ(saved.blobID, c.blobID);
        EXPECT_EQ(saved.sizeBytes, c.size);
        EXPECT_EQ(saved.localPath, c.localPath);
        EXPECT_EQ(saved.sourceMsgID, m.msgID);
        EXPECT_EQ(saved.sourceConvID, m.convID);
        EXPECT_EQ(saved.sourceSenderID, m.senderUserID);
        EXPECT_EQ(saved.sourceSentAt, m.sentAt);
        EXPECT_FALSE(saved.pin || saved.tags);
        EXPECT_EQ(saved.createdAt, clock->nowMillis());
        EXPECT_EQ(saved.updatedAt, saved.createdAt);
        // The descriptor is handed to the engine exactly when a size was read from the payload.
        // Plain texts and the unreadable payload come without one, while the bad blob id still
        // comes with one.
        EXPECT_EQ(fake->savedFavorites.back().attachment.has_value(), saved.sizeBytes.has_value());
        EXPECT_EQ(model->banner()->text, QString::fromUtf8("已收藏"));
        EXPECT_EQ(model->banner()->kind, AppBanner::Kind::success);
    }
}

// The title names the sender and the conversation: an override or right-to-left letters in the
// sender's name turn only that name around, never the separator and the conversation after it.
TEST_F(FavoritesTest, AMessagesTitleReadsInOurDirectionWhateverTheSendersName)
{
    for (const NameWithDirection& n : namesWithDirection()) {
        SCOPED_TRACE(n.what);
        // The name is set as the note because a note wins over the username. The model titles from
        // its loaded contacts, so the reload is needed before the message is favorited.
        model->store().setContactNote(noted, n.name);
        runTask(model->reloadContacts());
        MessageRecord m = message(QStringLiteral("text"), noted, group);
        m.body = QStringLiteral("明早七点");
        runTask(model->favoriteMessage(m));
        ASSERT_FALSE(fake->savedFavorites.empty());
        EXPECT_TRUE(readsInOurDirection(lastSaved().title.value_or(QString()), QString::fromUtf8(" · 周末爬山")));
    }
}

TEST_F(FavoritesTest, TheOutcomeIsTheBanner)
{
    MessageRecord m = message(QStringLiteral("text"), noted, direct);
    m.body = QStringLiteral("hi");
    runTask(model->favoriteMessage(m));
    // Saving the same message twice is not merged: each call makes a record with a new id.
    runTask(model->favoriteMessage(m));
    ASSERT_EQ(fake->savedFavorites.size(), 2u);
    EXPECT_NE(fake->savedFavorites[0].record.favID, fake->savedFavorites[1].record.favID);

    // Still a success for the engine, but the favorite stayed on this device, so the banner is a
    // warning instead of the usual confirmation.
    fake->favoriteKeptLocally = true;
    runTask(model->favoriteMessage(m));
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("收藏空间已满（500 MB），这条收藏只保存在本机"));
    EXPECT_EQ(model->banner()->kind, AppBanner::Kind::warning);

    // favoriteMessage does not throw to its caller; the error becomes a banner made of the
    // action's prefix and the user text for that kind of error.
    fake->favoriteError = std::make_exception_ptr(APIClient::APIError::transport(QStringLiteral("down")));
    runTask(model->favoriteMessage(m));
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("收藏失败：当前网络不可用，请检查网络设置。"));
}

TEST_F(FavoritesTest, TheListFollowsTheStoreAndFiltersByTitleThenBody)
{
    // The clock step gives each note a later time, without which newest first would not be
    // decided.
    const auto note = [&](const QString& title, const QString& body) {
        runTask(model->saveFavoriteNote(std::nullopt, title, body));
        clock->advance(std::chrono::milliseconds(1));
    };
    note(QStringLiteral("Shopping List"), QStringLiteral("milk"));
    note(QString(), QStringLiteral("call the plumber"));
    note(QStringLiteral("ideas"), QStringLiteral("LIST of books"));
    ASSERT_TRUE(waitUntil([&] { return model->favorites().size() == 3; }));
    EXPECT_EQ(model->favorites().front().title, QStringLiteral("ideas")); // newest first

    // A query of nothing but whitespace filters nothing out.
    model->setFavoriteQuery(QStringLiteral(" \n"));
    EXPECT_EQ(model->filteredFavorites(), model->favorites());
    // The query is trimmed and case is ignored: "list" is found in the title "Shopping List" and
    // in the body "LIST of books", but in neither field of the plumber note. Matches keep the
    // newest-first order of the list.
    model->setFavoriteQuery(QStringLiteral("  list "));
    QStringList titles;
    for (const FavoriteRecord& favorite : model->filteredFavorites())
        titles.append(favorite.title.value_or(QString()));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("ideas"), QStringLiteral("Shopping List")}));

    runTask(model->deleteFavorite(model->favorites().front().favID));
    ASSERT_TRUE(waitUntil([&] { return model->favorites().size() == 2; }));
}

TEST_F(FavoritesTest, SourceNames)
{
    FavoriteRecord favorite;
    // Sets both fields on every call, so the shared record carries nothing over from the previous
    // check.
    const auto name = [&](FavoriteKind kind, std::optional<UserID> sender) {
        favorite.kind = kind;
        favorite.sourceSenderID = sender;
        return model->favoriteSourceName(favorite).toStdString();
    };
    // The kind is decided before the sender: a moment gets the fixed label even with a known
    // sender. After that come no sender, the user's own name, the contact's note, the username,
    // and for a stranger the first eight hex digits of the id.
    EXPECT_EQ(name(FavoriteKind::moment, noted), "朋友圈收藏");
    EXPECT_EQ(name(FavoriteKind::text, std::nullopt), "我的笔记");
    EXPECT_EQ(name(FavoriteKind::text, model->identity()->userID), "ann");
    EXPECT_EQ(name(FavoriteKind::image, noted), "老王");
    EXPECT_EQ(name(FavoriteKind::image, unnoted), "carol");
    EXPECT_EQ(name(FavoriteKind::file, UserID::fromHex(QString(32, QLatin1Char('c')))), "cccccccc");
}

TEST_F(FavoritesTest, Notes)
{
    using Kind = FavoriteActionError::Kind;
    // Gives the kind of refusal, or nullopt if the note was saved. An exception of another type
    // passes through and fails the test.
    const auto refusal = [&](std::optional<FavoriteRecord> favorite, QString body) -> std::optional<Kind> {
        try {
            runTask(model->saveFavoriteNote(std::move(favorite), QString(), std::move(body)));
        } catch (const FavoriteActionError& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    FavoriteRecord image;
    image.favID = SyncItemID::random();
    image.kind = FavoriteKind::image;
    // A blank body is refused before the kind is looked at.
    EXPECT_EQ(refusal(image, QStringLiteral(" \n\t ")), Kind::emptyText);
    EXPECT_EQ(refusal(std::nullopt, QStringLiteral("\n")), Kind::emptyText);
    EXPECT_EQ(refusal(image, QStringLiteral("text")), Kind::unsupportedKind);
    // A refused note must not reach the engine at all.
    EXPECT_TRUE(fake->savedFavorites.empty());

    // The title falls back to the body's first 40 characters as the user sees them.
    const QString family = QString::fromUtf8("👩‍👩‍👧‍👦");
    // 45 characters as a user counts them, the 40th being the family emoji. That emoji is 11
    // UTF-16 units, four surrogate pairs and three joiners, so cutting at 40 units would split it;
    // the expected title is 39 plain characters plus the whole emoji, 50 units.
    QString fortyFive;
    for (int i = 0; i < 45; ++i)
        fortyFive += i == 39 ? family : QString(QChar(u'字'));
    struct Case {
        const char* name;
        QString title;
        QString body;
        QString expectedTitle;
    };
    // A title of only whitespace counts as none and falls back to the body, whose leading spaces
    // are kept. A title of the user's own is trimmed.
    const std::vector<Case> cases{
        {"short body with leading spaces", QString(), QStringLiteral("  buy milk"), QStringLiteral("  buy milk")},
        {"40 graphemes ending in a family emoji", QStringLiteral(" \n"), fortyFive, fortyFive.left(39) + family},
        {"own title trimmed", QStringLiteral("  标题 "), QStringLiteral("body"), QString::fromUtf8("标题")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock->advance(std::chrono::seconds(1));
        runTask(model->saveFavoriteNote(std::nullopt, c.title, c.body));
        const FavoriteRecord saved = lastSaved();
        EXPECT_EQ(saved.title, c.expectedTitle);
        // Checked only for titles taken from the body: "  buy milk" counts 10 and stays whole, the
        // body of 45 is cut to 40.
        if (c.title.trimmed().isEmpty()) {
            EXPECT_EQ(UserCharacters::count(*saved.title), std::min<qsizetype>(UserCharacters::count(c.body), 40));
        }
        EXPECT_EQ(saved.body, c.body);
        EXPECT_EQ(saved.kind, FavoriteKind::text);
        // A note has no source, and the missing sender is what makes favoriteSourceName call it
        // the user's own note.
        EXPECT_FALSE(saved.sourceSenderID || saved.sourceConvID || saved.blobID || saved.localPath);
        EXPECT_EQ(saved.createdAt, clock->nowMillis());
    }

    // Editing keeps the id and creation time and moves the update time.
    FavoriteRecord link = lastSaved();
    // Links can be edited like texts, unlike the image refused above.
    link.kind = FavoriteKind::link;
    // Separates the update time from the creation time, so the checks below can tell which of the
    // two moved.
    clock->advance(std::chrono::seconds(5));
    runTask(model->saveFavoriteNote(link, QStringLiteral("t"), QStringLiteral("https://example.org")));
    EXPECT_EQ(lastSaved().favID, link.favID);
    EXPECT_EQ(lastSaved().createdAt, link.createdAt);
    EXPECT_EQ(lastSaved().updatedAt, clock->nowMillis());
    EXPECT_EQ(lastSaved().body, QStringLiteral("https://example.org"));
}

TEST_F(FavoritesTest, SendingAFavoritesText)
{
    using Kind = FavoriteActionError::Kind;
    FavoriteRecord favorite;
    favorite.favID = SyncItemID::random();
    favorite.kind = FavoriteKind::link;
    favorite.body = QStringLiteral(" https://example.org ");
    runTask(model->sendFavorite(favorite, group));
    ASSERT_EQ(fake->savedTexts.size(), 1u);
    EXPECT_EQ(fake->savedTexts[0].conversationID, group);
    EXPECT_EQ(fake->savedTexts[0].text, favorite.body); // untrimmed
    EXPECT_FALSE(fake->savedTexts[0].quote || fake->savedTexts[0].mentions);
    // Saving the text and delivering it are separate calls on the engine, and one send must make
    // both.
    EXPECT_EQ(fake->delivered.size(), 1);

    // A direct conversation without a peer has nobody to send to. The wait for three listed
    // conversations matters: before that the refusal could come from the conversation not being
    // listed yet.
    const ConversationID peerless = ConversationID::random();
    model->store().saveConversation(ConversationRecord::make(peerless, ConversationKind::direct, std::nullopt));
    ASSERT_TRUE(waitUntil([&] { return model->conversations().size() == 3; }));
    const auto refusal = [&](FavoriteRecord f, ConversationID to) -> std::optional<Kind> {
        try {
            runTask(model->sendFavorite(std::move(f), to));
        } catch (const FavoriteActionError& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    EXPECT_EQ(refusal(favorite, ConversationID::random()), Kind::missingConversation);
    EXPECT_EQ(refusal(favorite, peerless), Kind::missingConversation);
    // A body of spaces and a missing body are refused alike.
    FavoriteRecord blank = favorite;
    blank.body = QStringLiteral("  ");
    EXPECT_EQ(refusal(blank, direct), Kind::emptyText);
    blank.body.reset();
    EXPECT_EQ(refusal(blank, direct), Kind::emptyText);
    FavoriteRecord file = favorite;
    file.kind = FavoriteKind::file;
    EXPECT_EQ(refusal(file, direct), Kind::unsupportedKind);
    // Still one, the first send: none of the refusals saved a text.
    EXPECT_EQ(fake->savedTexts.size(), 1u);

    // An engine failure leaves sendFavorite as the exception it was, whereas favoriteMessage turns
    // it into a banner.
    fake->saveError = std::make_exception_ptr(std::runtime_error("store full"));
    EXPECT_THROW(runTask(model->sendFavorite(favorite, direct)), std::runtime_error);
}

TEST_F(FavoritesTest, DownloadingAFavorite)
{
    FavoriteRecord favorite;
    favorite.favID = SyncItemID::random();
    favorite.kind = FavoriteKind::file;
    // A nullopt banner means the download must end without showing anything.
    struct Case {
        const char* name;
        std::exception_ptr error;
        bool pinned;
        std::optional<QString> banner;
    };
    // The unpinned favorite is reported as expired, the pinned one with the reason of the failure.
    // Cancelling is no failure and stays silent.
    const std::vector<Case> cases{
        {"expired", std::make_exception_ptr(std::runtime_error("no such file")), false,
         QString::fromUtf8("文件已过期")},
        {"failed with a copy on the server", std::make_exception_ptr(APIClient::APIError::transport(QString())), true,
         QString::fromUtf8("下载失败：当前网络不可用，请检查网络设置。")},
        {"cancelled", std::make_exception_ptr(OperationCancelled()), true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset the banner of the case before would still be there when the cancelled
        // one is checked.
        model->setBanner(std::nullopt);
        fake->favoriteError = c.error;
        favorite.pin = c.pinned ? std::optional<QByteArray>("{}") : std::nullopt;
        runTask(model->downloadFavorite(favorite));
        EXPECT_EQ(model->banner() ? std::optional<QString>(model->banner()->text) : std::nullopt, c.banner);
    }
    // A fetched file goes to the opener (here one that cannot open anything).
    fake->favoriteError = nullptr;
    fake->openedFavoritePath = folder.path() + QStringLiteral("/f.txt");
    runTask(model->downloadFavorite(favorite));
    // The last case left no banner, so the one awaited here comes from opening the file. It can
    // arrive after downloadFavorite has returned.
    ASSERT_TRUE(waitUntil([&] { return model->banner().has_value(); }));
    EXPECT_TRUE(model->banner()->text.startsWith(QString::fromUtf8("打开文件失败：")));
}

TEST_F(FavoritesTest, DeletingRemovesOnlyAMomentsOwnArchiveFolder)
{
    const QString root = model->favoritesArchiveRoot();
    const UserID owner = model->identity()->userID;
    // Writes the record to the store because deleteFavorite is given only an id and has to look
    // the path up there.
    const auto momentFavorite = [&](const QString& localPath) {
        FavoriteRecord record;
        record.favID = SyncItemID::random();
        record.kind = FavoriteKind::moment;
        record.localPath = localPath;
        model->store().upsertFavorite(record);
        return record;
    };
    // A saved moment's folder goes with its favorite.
    const SyncItemID savedID = SyncItemID::random();
    // The archive is saved under savedID while the favorite gets another id, so the folder to
    // remove can be found only through the manifest path in localPath.
    const MomentFavoriteArchive archive(root);
    const MomentFavoriteArchive::Saved saved =
        archive.save(savedID, owner, QStringLiteral("ann"), 1, QStringLiteral("t"), std::nullopt, {});
    FavoriteRecord moment = momentFavorite(saved.manifestPath);
    runTask(model->deleteFavorite(moment.favID));
    EXPECT_FALSE(QFileInfo::exists(root + QLatin1Char('/') + owner.hex() + QLatin1Char('/') + savedID.hex()));
    EXPECT_FALSE(model->banner());

    // A synced path that leaves the archive names no folder of ours: nothing else is touched.
    QDir().mkpath(root + QStringLiteral("/../.."));
    const QString outside = QDir::cleanPath(root + QStringLiteral("/../../snapshot.json"));
    QFile sentinel(outside);
    ASSERT_TRUE(sentinel.open(QIODevice::WriteOnly));
    sentinel.close();
    // The first path resolves to the sentinel two levels above the root. The second climbs back
    // from the owner's folder into the root itself, so taking its parent as the folder to delete
    // would remove the whole archive. The third has the right parts but begins with a slash.
    const QStringList hostile{QStringLiteral("../../snapshot.json"), owner.hex() + QStringLiteral("/../snapshot.json"),
                              QStringLiteral("/") + owner.hex() + QLatin1Char('/') + savedID.hex() + QStringLiteral("/snapshot.json")};
    for (const QString& path : hostile) {
        SCOPED_TRACE(path.toStdString());
        moment = momentFavorite(path);
        runTask(model->deleteFavorite(moment.favID));
        // A path that is refused does not stop the deletion of the favorite itself, and no banner
        // is shown for it.
        EXPECT_TRUE(fake->deletedFavorites.contains(moment.favID));
        EXPECT_TRUE(QFileInfo::exists(outside));
        EXPECT_TRUE(QFileInfo::exists(root));
        EXPECT_FALSE(model->banner());
    }

    // An unknown favorite is still deleted through the engine; a failure is the banner.
    const SyncItemID unknown = SyncItemID::random();
    runTask(model->deleteFavorite(unknown));
    EXPECT_EQ(fake->deletedFavorites.back(), unknown);
    EXPECT_FALSE(model->banner());
    // The failure comes from the engine this time; the banner has the delete prefix and a general
    // text, without the exception's own "locked".
    fake->favoriteError = std::make_exception_ptr(std::runtime_error("locked"));
    runTask(model->deleteFavorite(unknown));
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("删除收藏失败：操作未完成，请重试。"));
}

TEST_F(FavoritesTest, LocalFileGoesThroughTheVault)
{
    FavoriteRecord favorite;
    // No URL without a path, and none for a path whose file does not exist; only after the file is
    // created below does the same path give one.
    EXPECT_FALSE(model->favoriteLocalFileURL(favorite));
    favorite.localPath = QStringLiteral("favorites/a.txt");
    EXPECT_FALSE(model->favoriteLocalFileURL(favorite));
    const QString path = model->vault().url(*favorite.localPath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(model->favoriteLocalFileURL(favorite), QUrl::fromLocalFile(path));
    favorite.localPath = QStringLiteral("../chat.db");
    // A path that climbs out of the vault gives no URL.
    EXPECT_FALSE(model->favoriteLocalFileURL(favorite));
}

TEST_F(FavoritesTest, AVoiceRecordingIsSentOnceAndRemovedAlways)
{
    // Writes a real file, since what the test follows is whether the recording is gone from disk
    // after each outcome.
    const auto recording = [&](const QString& name) {
        const QString path = folder.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ogg");
        file.close();
        return RecordingResult{QUrl::fromLocalFile(path), 1500, QByteArray(60, 'w')};
    };
    const RecordingResult gone = recording(QStringLiteral("gone.ogg"));
    // The conversation is unknown, so nothing is sent and no banner appears, yet the recording is
    // still removed.
    runTask(model->sendVoiceMessage(gone, ConversationID::random()));
    EXPECT_FALSE(QFileInfo::exists(gone.url.toLocalFile()));
    EXPECT_TRUE(fake->sentVoices.empty());
    EXPECT_FALSE(model->banner());

    const RecordingResult sent = recording(QStringLiteral("sent.ogg"));
    runTask(model->sendVoiceMessage(sent, group));
    ASSERT_EQ(fake->sentVoices.size(), 1u);
    // A group is addressed by its conversation id with no peer; the direct chat below is addressed
    // by its peer, here the noted contact.
    EXPECT_EQ(fake->sentVoices[0].group, group);
    EXPECT_FALSE(fake->sentVoices[0].peer);
    EXPECT_EQ(fake->sentVoices[0].durationMs, 1500);
    EXPECT_FALSE(QFileInfo::exists(sent.url.toLocalFile()));

    // The fake notes the attempt even when it fails, so the peer can be checked. The failed
    // recording is deleted as well and is not kept for another try.
    fake->voiceError = std::make_exception_ptr(std::runtime_error("upload"));
    const RecordingResult failed = recording(QStringLiteral("failed.ogg"));
    runTask(model->sendVoiceMessage(failed, direct));
    EXPECT_EQ(fake->sentVoices.back().peer, noted);
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("语音发送失败：操作未完成，请重试。"));
    EXPECT_FALSE(QFileInfo::exists(failed.url.toLocalFile()));
}

TEST_F(FavoritesTest, FavoriteAndGalleryErrorsShowTheirOwnTexts)
{
    using Kind = FavoriteActionError::Kind;
    // Each kind has its own fixed text, so these errors do not fall back to the general message
    // that a plain runtime_error gets.
    const std::vector<std::pair<Kind, const char*>> texts{
        {Kind::emptyText, "收藏正文不能为空"},
        {Kind::unsupportedKind, "此类收藏不支持文本操作"},
        {Kind::missingConversation, "所选聊天已不存在"},
        {Kind::missingMoment, "这条朋友圈暂不可用"},
        {Kind::missingMomentMedia, "这项媒体暂不可用，请重试"},
    };
    for (const auto& [kind, text] : texts)
        EXPECT_EQ(model->userMessage(FavoriteActionError(kind)), QString::fromUtf8(text));
    EXPECT_EQ(model->userMessage(MediaGalleryLoadError::unavailable()), QString::fromUtf8("图片尚未准备好，请重试"));
    // The text given to failed() is shown unchanged, while unavailable() has a fixed one.
    EXPECT_EQ(model->userMessage(MediaGalleryLoadError::failed(QStringLiteral("x"))), QStringLiteral("x"));
}

} // namespace
} // namespace tessarin::test
