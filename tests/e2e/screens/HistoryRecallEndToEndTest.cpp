// A message taken back while ann has it open in her history window and among her list's search
// hits leaves both: bob's recall, and her own from her second device.

#include "tests/chat/ChatInstallation.h"

#include "Tessarin/Chat/History/ChatHistoryRow.h"
#include "Tessarin/Chat/History/ChatHistoryWindow.h"
#include "Tessarin/Model/SearchModel.h"
#include "TessarinStorage/ChatStore/ChatStore.h"
#include "tests/e2e/SessionClient.h"

namespace tessarin::test {
namespace {

using HistoryRecallEndToEndTest = ChatPairTest;

// The ids the window lists, and those of its rows, in order.
std::vector<MessageID> listed(const ChatHistoryWindow& history)
{
    std::vector<MessageID> out;
    for (const MessageRecord& record : history.results())
        out.push_back(record.msgID);
    return out;
}
// Read from the row widgets and not from the results, so it can lag behind listed() for a while;
// the test waits for the two to agree after each recall.
std::vector<MessageID> rowIDs(const ChatHistoryWindow& history)
{
    std::vector<MessageID> out;
    for (const ChatHistoryRow* row : history.rows())
        out.push_back(row->message().msgID);
    return out;
}
// The list's hits, in no particular order: two of them may share one millisecond.
QSet<MessageID> hits(AppModel& model)
{
    QSet<MessageID> out;
    for (const MessageRecord& record : model.search().results())
        out.insert(record.msgID);
    return out;
}

TEST_F(HistoryRecallEndToEndTest, ARecalledMessageLeavesTheOpenHistoryAndTheSearchHits)
{
    const UserID bobID = bob.model->identity()->userID;
    auto laptop = addSecondDevice(*ann.model->identity(), ann.model->api(), server.baseUrl());
    const QString word = QStringLiteral("樱桃蛋糕");
    runTask(ann.model->sendText(word + QStringLiteral(" 我来带")));
    ASSERT_TRUE(waitUntil([&] { return !bob.model->conversations().empty(); })); // made by ann's message
    bob.model->setSelectedConversation(conversation);
    runTask(bob.model->sendText(word + QStringLiteral(" 三点见")));
    runTask(ann.model->sendText(word + QStringLiteral(" 留着")));
    // Asks the store anew on each call, so it serves both for polling and for looking up ids
    // afterwards.
    const auto stored = [&] {
        return ann.model->store()
            .fetchHistoryPage(conversation, word, ChatHistoryCategory::all, std::nullopt, std::nullopt, std::nullopt, 10);
    };
    ASSERT_TRUE(waitUntil([&] { return stored().size() == 3; }));
    // Compares the whole body, as all three texts share the word. An unmatched tail gives a
    // default id, which the wait for three stored messages above rules out.
    const auto idOf = [&](const QString& tail) {
        for (const MessageRecord& record : stored())
            if (record.body == word + tail)
                return record.msgID;
        return MessageID();
    };
    const MessageID annsOwn = idOf(QStringLiteral(" 我来带"));
    const MessageID bobs = idOf(QStringLiteral(" 三点见"));
    const MessageID kept = idOf(QStringLiteral(" 留着"));
    // The laptop recalls this message later, so it must hold it first.
    ASSERT_TRUE(waitUntil([&] {
        const auto onLaptop = laptop->store->fetchMessage(annsOwn);
        return onLaptop && onLaptop->state == MessageState::delivered;
    })) << "the laptop holds ann's message, as sent by her";

    ChatHistoryWindow history(ann.model.get(), nullptr, conversation, [](MessageRecord) -> QCoro::Task<bool> { co_return false; });
    history.setWait([](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; });
    history.show();
    history.start();
    history.setQuery(word);
    ASSERT_TRUE(waitUntil([&] { return !history.isLoading() && history.results().size() == 3; }));
    ASSERT_EQ(rowIDs(history), listed(history));
    runTask(ann.model->search().search(word));
    ASSERT_EQ(hits(*ann.model).size(), 3u);

    // Bob's recall starts only once his own side counts the message as accepted.
    ASSERT_TRUE(waitUntil([&] { return bob.accepted(word + QStringLiteral(" 三点见")); }));
    runTask(bob.model->recallMessage(bobs));
    // A banner would carry the reason for a refused recall; without this check the next wait would
    // just time out.
    ASSERT_FALSE(bob.model->banner()) << bob.model->banner()->text.toStdString();
    // The window and the search hits are separate lists that may update at different moments, so
    // one condition waits for both.
    ASSERT_TRUE(waitUntil([&] { return history.results().size() == 2 && hits(*ann.model).size() == 2; }));
    // The window lists newest first, hence Ann's last text before her first. The hits are compared
    // as a set, without order.
    EXPECT_EQ(listed(history), (std::vector<MessageID>{kept, annsOwn}));
    EXPECT_EQ(hits(*ann.model), (QSet<MessageID>{kept, annsOwn}));
    ASSERT_TRUE(waitUntil([&] { return rowIDs(history) == listed(history); })) << "the recalled row goes";

    // This recall goes through the laptop's session and not through Ann's model, which can learn
    // of it only by way of the server.
    runTask(laptop->session->recall(annsOwn, bobID));
    ASSERT_TRUE(waitUntil([&] { return history.results().size() == 1 && hits(*ann.model).size() == 1; }));
    EXPECT_EQ(listed(history), std::vector<MessageID>{kept});
    EXPECT_EQ(hits(*ann.model), QSet<MessageID>{kept});
    ASSERT_TRUE(waitUntil([&] { return rowIDs(history) == listed(history); }));
    // One result remains, so the text for an empty list must not appear.
    EXPECT_TRUE(history.footerText().isEmpty());
}

} // namespace
} // namespace tessarin::test
