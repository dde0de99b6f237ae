#include "Tessarin/Chat/Bubbles/MessageBubble.h"
#include "tests/chat/conversation/ConversationFixture.h"

#include "Tessarin/Chat/Conversation/ChatHeaderBar.h"
#include "Tessarin/Chat/Conversation/ChatHeaderButton.h"
#include "Tessarin/Chat/Conversation/ChatMessageRow.h"
#include "Tessarin/Chat/Conversation/ChatTimelineController.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"
#include "Tessarin/Chat/Selection/MacMessageSelection.h"
#include "Tessarin/Design/CompactBackButton.h"
#include "Tessarin/Design/RegularMaterial.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/AppearanceSwitchCases.h"
#include "tests/support/InkStrength.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

namespace tessarin::test {
namespace {

class ChatViewTest : public ConversationFixture {};

TEST_F(ChatViewTest, ShowsTheWindowWithSeparatorsAndFollowsNewMessages)
{
    store(message(0, QStringLiteral("one")));
    store(message(10, QStringLiteral("two")));
    open();
    waitForWindow(2);
    makeView();
    EXPECT_EQ(view->header()->titleLabel()->text(), QStringLiteral("bob"));
    ASSERT_EQ(view->timelineController()->entries().size(), 3); // separator, one, two
    ChatMessageRow* row = view->row(model->messages().back().msgID);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->bubble()->plainText(), QStringLiteral("two"));
    EXPECT_FALSE(view->timelineController()->showsBackToLatest());

    const auto newer = message(1000, QStringLiteral("three"));
    store(newer);
    waitForWindow(3);
    EXPECT_EQ(view->timelineController()->entries().size(), 5); // a gap over five minutes brings a separator
    ASSERT_TRUE(view->state().timelineScrollRequest);
    EXPECT_FALSE(view->state().timelineScrollRequest->item); // to the bottom
    EXPECT_TRUE(view->row(newer.msgID));
}

// The oldest rows come into view while the window is being read again whole (a write to the
// messages after a page joined it): the page they ask for is refused while that read runs, and
// the read brings the same rows, so nothing reports the range again. The page must still come.
TEST_F(ChatViewTest, ThePageAskedForWhileTheWindowIsReadAgainIsLoadedAfterTheRead)
{
    openLongConversation(300, [this](int i) { return message(i, QString::number(i)); });

    NativeChatTimeline* timeline = view->timeline();
    bool handled = false, reachedTop = false;
    QMetaObject::Connection atTheTop;
    atTheTop = QObject::connect(model.get(), &AppModel::isLoadingMessagePageChanged, timeline, [&] {
        if (!model->isLoadingMessagePage())
            return;
        QObject::disconnect(atTheTop);
        handled = true;
        // Scrolled to the top and settled before the read can answer: only the timeline's own
        // passes run here.
        timeline->scrollToOffset(0, false);
        for (int pass = 0; pass < 100 && !timeline->isSettled(); ++pass)
            QCoreApplication::sendPostedEvents(timeline, QEvent::MetaCall);
        reachedTop = timeline->isSettled() && timeline->lastVisibleRange() && timeline->lastVisibleRange()->first < 8
                  && model->isLoadingMessagePage();
    });
    const ConversationID other = ConversationID::random();
    model->store().saveConversation(ConversationRecord::make(other, ConversationKind::direct, bob));
    store(message(400, QStringLiteral("elsewhere"), false, other));
    ASSERT_TRUE(waitUntil([&] { return handled; }));
    ASSERT_TRUE(reachedTop);
    EXPECT_TRUE(waitUntil([&] { return model->messages().size() == 300 && !model->isLoadingMessagePage(); }));
    EXPECT_FALSE(model->hasOlderMessages());
}

// A page that fails leaves the oldest rows where they were, so the timeline reports no new
// range: the reader's next turn of the wheel at the top asks again, and nothing else does.
TEST_F(ChatViewTest, AFailedOlderPageIsAskedForAgainByTheNextWheelTurnAtTheTop)
{
    for (int i = 0; i < 300; ++i)
        store(message(i, QString::number(i)));
    open();
    waitForWindow(100);
    makeView();
    int requests = 0;
    QObject::connect(model.get(), &AppModel::isLoadingMessagePageChanged, view.get(),
                     [&] { requests += model->isLoadingMessagePage() ? 1 : 0; });
    model->store().close(); // every page read fails from here on

    NativeChatTimeline* timeline = view->timeline();
    timeline->scrollToOffset(0, false);
    ASSERT_TRUE(waitUntil([&] { return requests == 1 && !model->isLoadingMessagePage(); }));
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(model->banner()->text, QString::fromUtf8("消息读取失败"));
    settle();
    EXPECT_EQ(requests, 1) << "no retry without the reader";

    const auto wheel = [&](int delta) {
        const QPointF at(100, 100);
        QWheelEvent event(at, timeline->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(timeline->viewport(), &event);
    };
    wheel(120);
    EXPECT_TRUE(waitUntil([&] { return requests == 2 && !model->isLoadingMessagePage(); }));
    settle();
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(model->messages().size(), 100u);
}

// The indicator over the list while a page is read stands on a capsule of the material, 6 points
// below the list's top and centred on it: the list shows at the capsule's corners, the material
// inside its round ends, in either appearance.
TEST_F(ChatViewTest, ThePageLoadingIndicatorStandsOnACapsuleOfTheMaterial)
{
    AppearanceRestore restore;
    store(message(0, QStringLiteral("one")));
    open();
    waitForWindow(1);
    makeView();
    QWidget* indicator = view->loadingIndicator();
    EXPECT_EQ(indicator->accessibleName(), QStringLiteral("正在加载聊天记录"));
    const QRect at = indicator->geometry();
    EXPECT_EQ(at.top(), 6);
    EXPECT_EQ(at.left() + at.right(), view->timeline()->viewport()->width() - 1);
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        switchAppearance(appearance);
        const QImage image = indicator->grab().toImage();
        const QColor list = image.pixelColor(0, 0);
        const QColor material = regularMaterial().resolve(appearance);
        const auto over = [&](float (QColor::*channel)() const) {
            const float a = material.alphaF();
            return (material.*channel)() * a + (list.*channel)() * (1 - a);
        };
        const QColor expected = QColor::fromRgbF(over(&QColor::redF), over(&QColor::greenF), over(&QColor::blueF));
        ASSERT_NE(expected.rgb(), list.rgb());
        const int middle = image.height() / 2;
        for (const QPoint inside : {QPoint(image.width() / 2, 3), QPoint(3, middle), QPoint(image.width() - 4, middle)}) {
            const QColor shown = image.pixelColor(inside);
            EXPECT_NEAR(shown.red(), expected.red(), 2) << inside.x() << "," << inside.y();
            EXPECT_NEAR(shown.green(), expected.green(), 2) << inside.x() << "," << inside.y();
            EXPECT_NEAR(shown.blue(), expected.blue(), 2) << inside.x() << "," << inside.y();
        }
        for (const QPoint corner : {QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1)})
            EXPECT_EQ(image.pixelColor(corner).rgb(), list.rgb()) << corner.x() << "," << corner.y();
    }
}

// The back-to-latest button's text is the muted blue of the appearance the page is shown in, as
// its icon is, also when the appearance switches while the page is open: the other appearance's
// blue is a visibly different one beside the icon.
TEST_F(ChatViewTest, TheBackToLatestTextTakesTheBlueOfTheAppearanceShown)
{
    AppearanceRestore restore;
    for (int i = 0; i < 100; ++i)
        store(message(i, QString::number(i)));
    open();
    waitForWindow(100);
    for (const AppearanceSwitchCase& c : appearanceSwitchCases) {
        SCOPED_TRACE(c.name);
        switchAppearance(c.madeIn);
        makeView();
        // Read above the latest: the button shows.
        QWheelEvent up(QPointF(100, 100), view->timeline()->viewport()->mapToGlobal(QPointF(100, 100)), {},
                       QPoint(0, 2400), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view->timeline()->viewport(), &up);
        settle();
        const QPushButton* button = view->backToLatestButton();
        ASSERT_TRUE(button->isVisible());
        switchAppearance(c.shownIn);
        settle();
        const QImage drawn = view->grab().toImage();
        // The text stands right of the icon: the button's right half is text only.
        const QRect whole(button->mapTo(view.get(), QPoint(0, 0)), button->size());
        const QRect text = whole.adjusted(whole.width() / 2, 0, 0, 0);
        const QColor blue = DesignTokens::mutedBlue().resolve(c.shownIn);
        double nearest = 1000;
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x)
                nearest = std::min(nearest, colourDistance(drawn.pixelColor(x, y), blue));
        EXPECT_LT(nearest, 8) << "no pixel of the text in the blue";
    }
}

TEST_F(ChatViewTest, ReturnSendsOnceAndClearsTheDraft)
{
    open();
    makeView();
    MessageEditor* editor = view->composer()->editor();
    EXPECT_TRUE(view->composer()->sendDisabled());
    QTest::keyClicks(editor, QStringLiteral("hello"));
    EXPECT_EQ(view->state().draft, QStringLiteral("hello"));
    EXPECT_FALSE(view->composer()->sendDisabled());
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Return); // a second press while the first is being stored
    ASSERT_TRUE(waitUntil([&] { return !fake->savedTexts.empty() && !view->state().stagingMessage; }));
    ASSERT_TRUE(waitUntil([&] { return fake->delivered.size() == 1; }));
    EXPECT_EQ(fake->savedTexts.size(), 1u);
    EXPECT_EQ(fake->savedTexts.front().text, QStringLiteral("hello"));
    EXPECT_TRUE(view->state().draft.isEmpty());
    EXPECT_TRUE(editor->toPlainText().isEmpty());
}

// The last keystrokes before the page closes wait for the write under way, and are stored
// after it even though the page is gone.
TEST_F(ChatViewTest, TextTypedJustBeforeThePageClosesIsStored)
{
    open();
    makeView();
    QTest::keyClicks(view->composer()->editor(), QStringLiteral("abc"));
    view.reset();
    const auto stored = [&] {
        const auto record = model->store().fetchConversation(conversation);
        return record ? record->draft : std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return stored() == QStringLiteral("abc"); }));
}

TEST_F(ChatViewTest, ShiftReturnBreaksTheLineAndBlankTextIsNotSent)
{
    open();
    makeView();
    MessageEditor* editor = view->composer()->editor();
    QTest::keyClicks(editor, QStringLiteral("  "));
    QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(view->state().draft, QStringLiteral("  \n"));
    EXPECT_TRUE(view->composer()->sendDisabled());
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake->savedTexts.empty());
}

TEST_F(ChatViewTest, HeaderTitleStatusAndCallButton)
{
    open();
    makeView();
    ChatHeaderBar* header = view->header();
    EXPECT_EQ(header->height(), 52);
    EXPECT_FALSE(header->backButton()->isVisible());
    EXPECT_TRUE(header->callButton()->isVisible());
    EXPECT_TRUE(header->callButton()->isEnabled());
    header->callButton()->click();
    EXPECT_EQ(services->calls, QList<UserID>{bob});
    services->callInProgress = true;
    emit services->changed();
    EXPECT_FALSE(header->callButton()->isEnabled());
    services->peerTyping = true;
    emit services->changed();
    EXPECT_EQ(header->titleLabel()->text(), QStringLiteral("对方正在输入…"));
    EXPECT_FALSE(header->statusLabel()->isVisible());
    header->infoButton()->click();
    EXPECT_TRUE(view->state().showingChatInfo);
    EXPECT_TRUE(header->infoButton()->isSelected());
    header->titleButton()->click();
    EXPECT_FALSE(view->state().showingChatInfo);
}

} // namespace
} // namespace tessarin::test
