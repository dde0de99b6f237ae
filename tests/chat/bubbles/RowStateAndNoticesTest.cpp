/*
 * Covers the small pieces around message rows: the store of per-message view state, the time
 * labels between messages and the system notice box. The store hands out shared states by message
 * ID and drops them in two ways, by an explicit prune and by itself as many messages pass through.
 * The label and notice tests compare computed text, colours and geometry without drawing anything.
 */
#include "Tessarin/Chat/Bubbles/MessageRowStateStore.h"
#include "Tessarin/Chat/Bubbles/SystemNotice.h"
#include "Tessarin/Chat/Bubbles/TimeSeparator.h"
#include "Tessarin/Chat/Bubbles/VoiceBubbleState.h"
#include "Tessarin/Design/DesignTokens.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tessarin;

TEST(MessageRowStateStoreTest, KeepsOneStatePerLoadedMessage)
{
    MessageRowStateStore store;
    const MessageID a = MessageID::random(), b = MessageID::random();
    const auto first = store.state(a);
    EXPECT_FALSE(first->imagesExpanded() || first->translationRequested() || first->translationHidden());
    first->setTranslationRequested(true);
    EXPECT_EQ(store.state(a), first);
    store.state(b);
    // The list names the messages to keep. b is missing from it and goes; the random ID has no
    // state and gets none, which leaves one entry.
    store.prune(QList<MessageID>{a, MessageID::random()});
    EXPECT_EQ(store.states().size(), 1);
    EXPECT_TRUE(store.states().contains(a));
    store.prune(QList<MessageID>{});
    EXPECT_TRUE(store.states().isEmpty());
    // The old state is still alive through `first`, with its translation flag set, yet the store
    // makes a new one for a pruned message.
    EXPECT_FALSE(store.state(a)->translationRequested());

    QSignalSpy changes(first.get(), &MessageRowState::changed);
    first->setTranslationRequested(true);
    first->setImagesExpanded(true);
    first->setImagesExpanded(true);
    // One signal for three calls: the translation flag was already true, the first expansion
    // changes something, and the second repeats it.
    EXPECT_EQ(changes.count(), 1);
}

TEST(MessageRowStateStoreTest, LetsGoOfStatesNoRowHoldsThatHoldNothing)
{
    MessageRowStateStore store;
    const MessageID held = MessageID::random(), expanded = MessageID::random(), translated = MessageID::random(),
                    played = MessageID::random();
    const std::shared_ptr<MessageRowState> heldState = store.state(held);
    // A raw pointer, so the test does not keep this state alive itself; what was set on it must.
    // Only `heldState` is kept by a shared pointer.
    const MessageRowState* expandedState = store.state(expanded).get();
    store.state(expanded)->setImagesExpanded(true);
    const MessageRowState* translatedState = store.state(translated).get();
    store.state(translated)->setTranslationHidden(true);
    const MessageRowState* playedState = store.state(played).get();
    store.state(played)->voiceBubble() = std::make_shared<VoiceBubbleState>();
    // A long scroll: every message shown once, its row gone on to another message.
    QList<MessageID> shown;
    for (int i = 0; i < 10'000; ++i) {
        shown.append(MessageID::random());
        store.state(shown.back());
    }
    // Four states have a reason to stay. The loose bound leaves the store free to clear the others
    // in batches rather than at once.
    EXPECT_LT(store.states().size(), 1'000);
    EXPECT_EQ(store.state(held), heldState);
    EXPECT_EQ(store.state(expanded).get(), expandedState);
    EXPECT_TRUE(store.state(expanded)->imagesExpanded());
    EXPECT_EQ(store.state(translated).get(), translatedState);
    EXPECT_EQ(store.state(played).get(), playedState);
    // One let go comes back as a fresh state.
    EXPECT_TRUE(store.state(shown.front())->holdsNothing());
}

TEST(TimeSeparatorTest, LabelsAreMeasuredAgainstTheTimeOfDrawing)
{
    const QDateTime now(QDate(2026, 12, 17), QTime(18, 30));
    struct Case {
        QDateTime date;
        QString label;
    };
    // Days are counted by the calendar, not in spans of 24 hours: 23:59 on the 16th is only 18
    // hours 31 minutes before `now`, yet it is labelled as yesterday.
    for (const Case& c : {Case{QDateTime(QDate(2026, 12, 17), QTime(9, 5)), QStringLiteral("09:05")},
                          Case{QDateTime(QDate(2026, 12, 16), QTime(23, 59)), QStringLiteral("昨天 23:59")}}) {
        EXPECT_EQ(TimeSeparator(c.date).label(now), c.label);
    }
    // Tomorrow at 8:00 is 13.5 hours ahead. A date after `now` must show its year instead of
    // passing for a time of today; the rest of the format is left open.
    const QString future = TimeSeparator(QDateTime(QDate(2026, 12, 18), QTime(8, 0))).label(now);
    EXPECT_TRUE(future.contains(QStringLiteral("2026"))) << future.toStdString();
}

TEST(SystemNoticeTest, ABoxCentredInItsRowThatWrapsLongText)
{
    SystemNotice neutral(QStringLiteral("对方的安全码已变化"), false);
    SystemNotice danger(QStringLiteral("对方的安全码已变化"), true);
    // Both tints are compared with their light values, so the test relies on running in the light
    // appearance.
    EXPECT_EQ(neutral.tint(), DesignTokens::secondaryLabel().resolve(Appearance::light));
    EXPECT_EQ(danger.tint(), DesignTokens::systemRed().resolve(Appearance::light));
    const QRect box = neutral.boxRect(600);
    // QRect::right() is left + width - 1, hence the extra 1. A box 200 wide at 200 ends at 399,
    // and 600 - 399 - 1 = 200 is the same margin.
    EXPECT_EQ(box.left(), 600 - box.right() - 1);
    EXPECT_EQ(box.top(), 6);

    // 200 characters without a space: the wrapping must not depend on finding a word break.
    SystemNotice longNotice(QString(200, QChar(0x5b57)), true);
    const int oneLine = neutral.heightForWidth(300);
    EXPECT_GT(longNotice.heightForWidth(300), oneLine);
    EXPECT_LE(longNotice.boxRect(300).width(), 300);
}
