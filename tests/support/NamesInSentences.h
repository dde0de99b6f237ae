/*
 * Puts one name through the program's own sentence builders and returns each finished sentence
 * with the words expected after the name. Records, a bubble, a quote and a forwarding run are set
 * up with just enough data for the name to appear, and their text is then read back, so a change
 * in how a screen words its sentence shows up here.
 */
#pragma once

#include "Tessarin/Chat/Bubbles/DelayScheduler.h"
#include "Tessarin/Chat/Bubbles/MessageBubble.h"
#include "Tessarin/Chat/Conversation/ReminderSummary.h"
#include "Tessarin/Chat/Timeline/QuoteBlock.h"
#include "Tessarin/Model/MomentItem.h"
#include "Tessarin/Moments/MomentCellText.h"
#include "Tessarin/Moments/MomentCommentBar.h"
#include "Tessarin/Screenshots/Forward/ScreenshotForwardSelection.h"

#include <QHash>

#include <memory>
#include <vector>

namespace tessarin::test {

// One of our sentences with a peer's name in it, and the words of ours that follow the name.
struct SentenceWithName {
    const char* sentence;
    QString shown;
    // Has to match the built sentence exactly, punctuation and spaces included.
    // readsInOurDirection searches from the start of the text, so a name that itself contains
    // these words would be found first.
    QString ourWords;
};

// The sentences the screens build around `name`, as they build them.
inline std::vector<SentenceWithName> sentencesAround(const QString& name)
{
    MessageRecord recalled;
    recalled.msgID = MessageID::random();
    recalled.convID = ConversationID::random();
    recalled.senderUserID = UserID::random();
    recalled.kind = QStringLiteral("text");
    recalled.recalled = true;
    MessageBubbleInputs in;
    in.message = recalled;
    in.senderName = name;
    in.rowState = std::make_shared<MessageRowState>();
    MessageBubbleEnvironment environment;
    environment.scheduler = DelayScheduler::timers();
    // A fixed clock keeps the notice independent of the time the test runs.
    environment.now = [] { return qint64(0); };
    const MessageBubble notice(in, environment);

    const QuoteBlock quote(name, QStringLiteral("原来的话"), false, false, {}, {});

    // The copy keeps the sender's ID, which is also the key the contact is looked up by below;
    // without that match the reminder could not find the name.
    MessageRecord reminded = recalled;
    reminded.recalled = false;
    reminded.body = QStringLiteral("你好");
    ContactRecord sender;
    sender.userID = reminded.senderUserID;
    sender.username = name;

    MomentItem post;
    post.likes = {name, QStringLiteral("bob")};
    MomentCommentItem byName;
    byName.authorName = name;
    byName.replyToName = QStringLiteral("bob");
    byName.text = QStringLiteral("好");
    // The two comments put the name on either side of the reply: followed by " 回复 " as the author,
    // and by ": 好" as the one replied to.
    MomentCommentItem toName = byName;
    toName.authorName = QStringLiteral("bob");
    toName.replyToName = name;

    QHash<ConversationID, QString> titles;
    const ConversationID first = ConversationID::random();
    const ConversationID second = ConversationID::random();
    titles.insert(first, name);
    // After the names with direction marks or Arabic letters in code-point order: the failures list the name first.
    titles.insert(second, QString::fromUtf8("用户"));
    // The lookup captures `titles` by reference, so the map is declared first and outlives the
    // selection.
    ScreenshotForwardSelection forwarding([&](const ConversationID& id) { return titles.value(id); });
    for (const ConversationID& id : {first, second})
        forwarding.toggle(id, titles.value(id));
    forwarding.beginRun();
    forwarding.beginSending(first);
    // Read while the first conversation is being sent and before a result is noted; the failure
    // line is read only after both are noted as failed and the run has ended.
    const QString sending = forwarding.progressText();
    for (const ConversationID& id : {first, second})
        forwarding.noteResult(id, false);
    forwarding.endRun();

    return {
        {"the recall notice", notice.recalledNoticeText(), QString::fromUtf8("撤回了一条消息")},
        {"the quote", quote.summaryText(), QString::fromUtf8("：原来的话")},
        {"the reminder", reminderSummary(reminded, {{sender.userID, sender}}, {}), QString::fromUtf8("：你好")},
        {"the likes", MomentCellText::likes(post), QStringLiteral(", ")},
        {"a comment by the name", MomentCellText::comment(byName), QString::fromUtf8(" 回复 ")},
        {"a comment to the name", MomentCellText::comment(toName), QString::fromUtf8(": 好")},
        {"the reply placeholder", MomentCommentBar::placeholderFor(name), QStringLiteral(":")},
        {"the forward's progress", sending, QString::fromUtf8("…")},
        {"the forward's failures", forwarding.failureLine(), QString::fromUtf8("、")},
    };
}

} // namespace tessarin::test
