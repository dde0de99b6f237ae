// The start of a long chat within reach: the thumb stands for the whole conversation, so that a
// drag to its top shows the first message; Home and End (with Ctrl too) go to the first and the
// newest message; an empty composer lets the keys through, one with text keeps them.
#include "tests/chat/conversation/ConversationFixture.h"

#include "Tessarin/Design/HoverScrollThumb.h"
#include "Tessarin/Editor/MessageEditor.h"

#include <QTest>

#include <cmath>
#include <QThreadPool>

namespace tessarin::test {
namespace {

class ChatViewWholeConversationTest : public ConversationFixture {
protected:
    static QString bodyOf(int i) { return QStringLiteral("P-%1").arg(i + 1, 5, 10, QLatin1Char('0')); }
    void openThousand()
    {
        openLongConversation(1000, [&](int i) { return message(i, bodyOf(i)); });
    }
    bool showsFirst() const
    {
        return !model->messages().empty() && model->messages().front().body == bodyOf(0) && !model->isLoadingMessagePage();
    }
    bool showsNewest() const
    {
        return !model->messages().empty() && model->messages().back().body == bodyOf(999) && !model->hasNewerMessages()
            && !model->isLoadingMessagePage();
    }
};

TEST_F(ChatViewWholeConversationTest, TheThumbStandsForTheWholeConversationAndItsTopIsTheStart)
{
    openThousand();
    HoverScrollThumb* thumb = view->timeline()->hoverThumb();
    ASSERT_TRUE(thumb);
    // 200 of 1,000 held: the thumb's document is five times the held rows.
    ASSERT_TRUE(waitUntil([&] {
        const HoverThumbGeometry& g = thumb->geometryState();
        const double visible = view->timeline()->visibleHeight();
        const double whole = view->timeline()->contentHeight() * 1000.0 / double(model->messages().size());
        const double expected = visible / (whole - visible);
        return g.canScroll && std::abs(g.pageFraction - expected) < 0.05 * expected;
    }));
    thumb->scrollToFraction(0.0);
    ASSERT_EQ(thumb->pendingJump(), std::optional<double>(0.0));
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(8, 8));
    ASSERT_TRUE(waitUntil([&] { return showsFirst(); }));
    settle();
    EXPECT_TRUE(waitUntil([&] { return view->timeline()->scrollOffset() == 0.0 && !view->timeline()->isScrollAnimating(); }));
    EXPECT_FALSE(model->hasOlderMessages());
}

TEST_F(ChatViewWholeConversationTest, HomeAndEndGoToTheFirstAndTheNewestMessage)
{
    openThousand();
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool inComposer;
        bool first;
    };
    const Step steps[] = {
        {"Home", Qt::Key_Home, Qt::NoModifier, false, true},
        {"End", Qt::Key_End, Qt::NoModifier, false, false},
        {"Ctrl+Home in the empty composer", Qt::Key_Home, Qt::ControlModifier, true, true},
        {"Ctrl+End in the empty composer", Qt::Key_End, Qt::ControlModifier, true, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QWidget* target = step.inComposer ? static_cast<QWidget*>(view->composer()->editor()) : view.get();
        QTest::keyClick(target, step.key, step.modifiers);
        ASSERT_TRUE(waitUntil([&] { return step.first ? showsFirst() : showsNewest(); }));
        EXPECT_TRUE(waitUntil([&] { return view->timeline()->isSettled(); }));
        if (step.first)
            EXPECT_TRUE(waitUntil([&] { return view->timeline()->scrollOffset() == 0.0 && !view->timeline()->isScrollAnimating(); }));
        else
            EXPECT_TRUE(waitUntil([&] { return view->timeline()->isNearBottom() && !view->timeline()->isScrollAnimating(); }));
    }
    // With a draft the keys move in the text, not through the chat.
    view->composer()->editor()->setPlainText(QStringLiteral("草稿"));
    QTest::keyClick(view->composer()->editor(), Qt::Key_Home, Qt::ControlModifier);
    QThreadPool::globalInstance()->waitForDone();
    settle();
    EXPECT_TRUE(showsNewest());
}

} // namespace
} // namespace tessarin::test
