/*
 * Covers what the model does when the user sends, recalls, pins or mutes. Text is saved and
 * delivered through a fake engine that records each call and can be told to fail, and the tests
 * compare those records with the banner shown to the user. Files are split into image batches and
 * single files, sent in order, and whatever was not sent is returned to the caller. Every test
 * starts from a ready model whose list already shows one direct and one group conversation.
 */
#include "tests/model/ModelFixture.h"

#include "TessarinKit/API/APIError.h"
#include "TessarinKit/Session/SessionError.h"
#include "TessarinStorage/ChatStore/ChatStore.h"

namespace tessarin::test {
namespace {

class SendingTest : public ModelFixture {
protected:
    void SetUp() override
    {
        makeModel();
        runTask(model->start());
        registerReady();
        // A direct conversation has a peer and a group has none; the recall test below relies on
        // that peer as the sender.
        direct = ConversationRecord::make(ConversationID::random(), ConversationKind::direct, UserID::random());
        group = ConversationRecord::make(ConversationID::random(), ConversationKind::group, std::nullopt);
        model->store().saveConversation(direct);
        model->store().saveConversation(group);
        // The list follows the store with a delay, so the tests may begin only when both
        // conversations have arrived.
        ASSERT_TRUE(waitUntil([&] { return model->conversations().size() == 2; }));
    }
    static QUrl file(const QString& name) { return QUrl::fromLocalFile(QStringLiteral("/tmp/x/") + name); }

    ConversationRecord direct;
    ConversationRecord group;
};

TEST_F(SendingTest, TextIsTrimmedQuotedAndOnlySavedWhenReady)
{
    // Nothing is left after trimming, so there is no message to save. The size check further down
    // counts this call as well.
    EXPECT_FALSE(runTask(model->sendText(QStringLiteral(" \n "), direct.convID, std::nullopt, {})));
    MessageRecord replied;
    replied.msgID = MessageID::random();
    replied.senderUserID = UserID::random();
    // The replied message has no body, so the quote's preview falls back to the kind, "image".
    replied.kind = QStringLiteral("image");
    const auto id = runTask(model->sendText(QStringLiteral("  hi \n"), direct.convID, replied, {}));
    EXPECT_TRUE(id);
    ASSERT_EQ(fake->savedTexts.size(), 1u);
    const auto& saved = fake->savedTexts[0];
    EXPECT_EQ(saved.text, QStringLiteral("hi"));
    EXPECT_FALSE(saved.mentions);
    ASSERT_TRUE(saved.quote);
    EXPECT_EQ(saved.quote->mid, replied.msgID.hex());
    EXPECT_EQ(saved.quote->senderUid, replied.senderUserID.hex());
    EXPECT_EQ(saved.quote->preview, QStringLiteral("image"));

    // With a body present the preview is the text, cut to 120 of its 300 characters.
    replied.body = QString(300, QLatin1Char('a'));
    const UserID mentioned = UserID::random();
    runTask(model->sendText(QStringLiteral("x"), direct.convID, replied, {mentioned}));
    EXPECT_EQ(fake->savedTexts[1].quote->preview, QString(120, QLatin1Char('a')));
    EXPECT_EQ(fake->savedTexts[1].mentions, QStringList{mentioned.hex()});

    // A locked model refuses both steps: the saved texts stay at the two from above and nothing is
    // delivered.
    model->lock();
    EXPECT_FALSE(runTask(model->sendText(QStringLiteral("x"), direct.convID, std::nullopt, {})));
    runTask(model->deliverMessage(MessageID::random()));
    EXPECT_EQ(fake->savedTexts.size(), 2u);
    EXPECT_TRUE(fake->delivered.isEmpty());
}

// The composer holds the message as it was when it was quoted; the store knows of a recall since.
TEST_F(SendingTest, AQuoteOfAMessageRecalledSinceItWasChosenCarriesNoText)
{
    MessageRecord quoted;
    quoted.msgID = MessageID::random();
    quoted.convID = direct.convID;
    quoted.senderUserID = *direct.peerUserID;
    quoted.senderDeviceID = DeviceID::random();
    quoted.envID = 3;
    quoted.sentAt = clock->nowMillis();
    quoted.kind = QStringLiteral("text");
    quoted.body = QStringLiteral("my pin is 4711");
    quoted.state = MessageState::delivered;
    // Stored first and then recalled, while the local copy keeps its body. The quote is built from
    // that stale copy, so the text can be left out only by asking the store.
    model->store().storeMessage(quoted, false, quoted.body);
    model->store().recallMessage(quoted.msgID);

    ASSERT_TRUE(runTask(model->sendText(QStringLiteral("ok"), direct.convID, quoted, {})));
    ASSERT_EQ(fake->savedTexts.size(), 1u);
    ASSERT_TRUE(fake->savedTexts[0].quote);
    // The reference to the message survives; just the preview is empty.
    EXPECT_EQ(fake->savedTexts[0].quote->mid, quoted.msgID.hex());
    EXPECT_EQ(fake->savedTexts[0].quote->preview, QString());
}

TEST_F(SendingTest, SaveFailureShowsTheWarning)
{
    fake->saveError = std::make_exception_ptr(std::runtime_error("disk"));
    EXPECT_FALSE(runTask(model->sendText(QStringLiteral("x"), direct.convID, std::nullopt, {})));
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("消息未能保存，请重试。"));
}

TEST_F(SendingTest, DeliveryFailuresShowBannersByCase)
{
    // An empty kind means that the error must stay silent, as with a missing connection or a
    // transport failure.
    struct Case {
        std::exception_ptr error;
        std::optional<AppBanner::Kind> kind;
        QString text;
    };
    const std::vector<Case> cases{
        {std::make_exception_ptr(SessionError::identityChanged(UserID::random())), AppBanner::Kind::danger,
         QString::fromUtf8("联系人安全码已变更，请核对后再发送。")},
        {std::make_exception_ptr(SessionError::groupChainBroken(group.convID, QStringLiteral("gap"))),
         AppBanner::Kind::danger, QString::fromUtf8("群成员信息校验失败，请稍后重试。")},
        {std::make_exception_ptr(SessionError::notGroupMember(group.convID)), AppBanner::Kind::warning,
         QString::fromUtf8("你已不在此群聊中，无法发送消息。")},
        {std::make_exception_ptr(SessionError::notConnected()), std::nullopt, {}},
        {std::make_exception_ptr(APIClient::APIError::transport(QStringLiteral("x"))), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left behind, so a silent error cannot fail because of an
        // older banner.
        model->setBanner(std::nullopt);
        fake->deliverError = c.error;
        runTask(model->deliverMessage(MessageID::random()));
        if (!c.kind) {
            EXPECT_FALSE(model->banner());
            continue;
        }
        ASSERT_TRUE(model->banner());
        EXPECT_EQ(model->banner()->kind, *c.kind);
        EXPECT_EQ(model->banner()->text, c.text);
    }
}

TEST_F(SendingTest, DeliveringClearsAWarningButNotADanger)
{
    // The fake has no error set, so both deliveries succeed, and the kind of the banner alone
    // decides whether it stays.
    model->setBanner(AppBanner::warning(QStringLiteral("w")));
    runTask(model->deliverMessage(MessageID::random()));
    EXPECT_FALSE(model->banner());
    model->setBanner(AppBanner::danger(QStringLiteral("d")));
    runTask(model->deliverMessage(MessageID::random()));
    EXPECT_TRUE(model->banner());
}

TEST_F(SendingTest, RecallFailureAndPinFailureBanners)
{
    model->setSelectedConversation(direct.convID);
    fake->recallError = std::make_exception_ptr(APIClient::APIError::transport(QStringLiteral("x")));
    runTask(model->recallMessage(MessageID::random()));
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("撤回失败：当前网络不可用，请检查网络设置。"));

    // The first toggle runs without an error and pins the conversation, so the second one, made
    // with the error set, is an unpin whose sync fails.
    runTask(model->toggleConversationPinned(direct.convID));
    EXPECT_TRUE(model->store().fetchConversation(direct.convID)->pinned);
    fake->flagError = std::make_exception_ptr(APIClient::APIError::transport(QStringLiteral("x")));
    runTask(model->toggleConversationPinned(direct.convID));
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("置顶同步失败：当前网络不可用，请检查网络设置。"));
    model->setBanner(std::nullopt);
    // The same flag error is still set, but a failed mute sync shows no banner, unlike a failed
    // pin.
    runTask(model->toggleConversationMuted(direct.convID));
    EXPECT_FALSE(model->banner());
}

TEST_F(SendingTest, APinChangeThatOutlivesTheModelReadsNothingAfterIt)
{
    // Keeps the flag call open, so the toggle is still suspended when the model goes away.
    auto gate = std::make_shared<Wakeup>();
    fake->flagGate = gate;
    QCoro::Task<void> toggling = model->toggleConversationPinned(direct.convID);
    runTask(model->prepareForTermination());
    // The order is the point of the test: terminate, destroy the model, and only then let the call
    // finish. Whatever the coroutine does after the gate must not touch the model.
    model.reset();
    gate->wakeAll();
    runTask(std::move(toggling));
    // Lets work left on the thread pool end inside this test, where an access to the destroyed
    // model would show up, and not during a later one.
    QThreadPool::globalInstance()->waitForDone();
}

TEST_F(SendingTest, FilesAndImageRunsGoOutInGroupsAndStopAtTheFirstFailure)
{
    // The first two images form one batch despite the upper-case suffix, and c.pdf ends that run
    // and goes alone. d.jpe is tried as a single file and fails, so e.gif is never attempted.
    const QList<QUrl> urls{file("a.JPG"), file("b.png"), file("c.pdf"), file("d.jpe"), file("e.gif")};
    fake->failingPaths.append(file("d.jpe").toLocalFile());
    const QList<QUrl> rest = runTask(model->sendImageGroup(urls, direct.convID));
    // The failed file is part of the rest, so the caller can offer it again together with those
    // after it.
    EXPECT_EQ(rest, (QList<QUrl>{file("d.jpe"), file("e.gif")}));
    EXPECT_EQ(fake->batches, (QList<QStringList>{{file("a.JPG").toLocalFile(), file("b.png").toLocalFile()}}));
    // d.jpe is listed although it failed, since the fake records attempts.
    EXPECT_EQ(fake->sentFiles, (QStringList{file("c.pdf").toLocalFile(), file("d.jpe").toLocalFile()}));
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("发送「d.jpe」失败：操作未完成，请重试。"));
    EXPECT_TRUE(model->uploads().isEmpty());

    EXPECT_TRUE(runTask(model->sendImageGroup({}, direct.convID)).isEmpty());
    // Without a conversation there is nowhere to send to, which is reported as a failure.
    EXPECT_FALSE(runTask(model->sendAttachment(file("x.png"), std::nullopt)));
    EXPECT_TRUE(runTask(model->sendAttachment(file("x.png"), group.convID)));
}

// A friend added a moment ago is in the store before the list shows it: files sent to it right
// away go out. Files for a conversation that is nowhere stay with the user, with a warning.
TEST_F(SendingTest, FilesGoToAConversationTheListDoesNotShowYetAndWarnWhenItIsGone)
{
    const auto fresh = ConversationRecord::make(ConversationID::random(), ConversationKind::direct, UserID::random());
    model->store().saveConversation(fresh);
    // Checks the precondition: the event loop has not run since the save, so the list still has
    // two entries while the store has three.
    ASSERT_EQ(model->conversations().size(), 2u);
    const QList<QUrl> urls{file("a.png"), file("b.png"), file("c.pdf")};
    EXPECT_TRUE(runTask(model->sendImageGroup(urls, fresh.convID)).isEmpty());
    EXPECT_EQ(fake->batches, (QList<QStringList>{{file("a.png").toLocalFile(), file("b.png").toLocalFile()}}));
    EXPECT_EQ(fake->sentFiles, QStringList{file("c.pdf").toLocalFile()});
    EXPECT_FALSE(model->banner());

    const ConversationID gone = ConversationID::random();
    // Nothing can go out, so the whole list comes back in its original order.
    EXPECT_EQ(runTask(model->sendImageGroup(urls, gone)), urls);
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("图片组发送失败：所选聊天已不存在"));
    // A single file gets the wording with its own name, where the run of images above got the
    // group wording.
    EXPECT_EQ(runTask(model->sendImageGroup({file("c.pdf")}, gone)), QList<QUrl>{file("c.pdf")});
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("发送「c.pdf」失败：所选聊天已不存在"));
    // The one entry is c.pdf from the first half; neither call for the missing conversation
    // reached the engine.
    EXPECT_EQ(fake->sentFiles.size(), 1);
    EXPECT_TRUE(model->uploads().isEmpty());
}

TEST_F(SendingTest, LongImageRunsAreSentInBatchesOfNine)
{
    QList<QUrl> urls;
    // Ten is one more than a batch holds: 0.png to 8.png fill the batch of nine, and the remaining
    // 9.png goes out as a single file instead of a batch of one.
    for (int i = 0; i < 10; ++i)
        urls.append(file(QStringLiteral("%1.png").arg(i)));
    EXPECT_TRUE(runTask(model->sendImageGroup(urls, group.convID)).isEmpty());
    ASSERT_EQ(fake->batches.size(), 1);
    EXPECT_EQ(fake->batches[0].size(), 9);
    EXPECT_EQ(fake->sentFiles, QStringList{urls.last().toLocalFile()});
}

} // namespace
} // namespace tessarin::test
