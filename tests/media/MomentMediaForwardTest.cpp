/*
 * Drives the window that forwards one picture to several chats, from ticking rows through sending
 * to closing. The fixture stores three group chats and a small PNG, and open() hands the window a
 * callback into answer(), which notes the request in sends, waits on gate if there is one and
 * replies from answers. A test prepares answers or gate before starting a run, then watches the
 * window through a QPointer, which turns null once the window is deleted. The last test reaches
 * the window through the media overlay instead.
 */
#include "Tessarin/Media/MediaViewerImageLoader.h"
#include "Tessarin/Media/MediaViewerState.h"
#include "TessarinCore/Connection/Wakeup.h"
#include "Tessarin/Media/MomentImagePreview.h"
#include "Tessarin/Moments/MomentMediaForward.h"
#include "Tessarin/Moments/MomentMediaOverlay.h"
#include "tests/media/MediaFiles.h"
#include "tests/model/MomentsFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace tessarin::test {
namespace {

// Drops order and duplicates, so a comparison through it shows which chats occur, not how often or
// in what sequence.
QSet<ConversationID> asSet(const QList<ConversationID>& ids)
{
    return QSet<ConversationID>(ids.cbegin(), ids.cend());
}

class MomentMediaForwardTest : public MomentsFixture {
protected:
    void SetUp() override
    {
        MomentsFixture::SetUp();
        abc = group(QStringLiteral("ABC"));
        xaby = group(QStringLiteral("xaby"));
        team = group(QStringLiteral("Team"));
        // The records go to the store, and the model picks them up later; without this wait a test
        // could open the window before its three rows exist.
        ASSERT_TRUE(waitUntil([&] { return model->conversations().size() == 3; }));
        const QString path = folder.filePath(QStringLiteral("photo.png"));
        writeFile(path, pngBytes(colourImage(QSize(30, 20))));
        source = QUrl::fromLocalFile(path);
    }
    void TearDown() override
    {
        // Windows left open by a test hold pointers to the model and to loader, so they are
        // deleted before the base class tears down. topLevelWidgets() returns a list by value, so
        // deleting a window does not disturb the iteration.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<MomentMediaForwardView*>(widget))
                delete window;
        MomentsFixture::TearDown();
    }
    ConversationID group(const QString& title)
    {
        const ConversationID id = ConversationID::random();
        ConversationRecord record = ConversationRecord::make(id, ConversationKind::group, std::nullopt);
        record.title = title;
        store().saveConversation(record);
        return id;
    }
    // A window whose sends answer from `answers` (true when absent) and are recorded.
    MomentMediaForwardView* open(const QUrl& url)
    {
        // The callback captures the fixture, which therefore has to outlive the window. The lambda
        // is not a coroutine itself; it only returns the task made by answer().
        auto* window = new MomentMediaForwardView(url, model.get(), nullptr, &loader, [this](QUrl file, ConversationID to) {
            return answer(file, to);
        });
        window->showAsWindow();
        return window;
    }
    // Takes its arguments by value, so they live in the coroutine frame across the wait. The
    // request is recorded before the wait and the answer is looked up after it, so a held send
    // already shows in sends.
    QCoro::Task<bool> answer(QUrl file, ConversationID to)
    {
        sends.append({file, to});
        if (gate)
            co_await gate->wait();
        co_return answers.value(to, true);
    }
    // Relies on the list showing its rows in the order of filteredConversations(). A chat that the
    // search hides gives an invalid index.
    static QModelIndex rowOf(MomentMediaForwardView& window, const ConversationID& id)
    {
        const qsizetype row = window.filteredConversations().indexOf(id);
        return row < 0 ? QModelIndex() : window.list()->model()->index(int(row), 0);
    }
    // Sends a real mouse click to the row, which toggles its tick if the row is enabled. A failed
    // ASSERT here leaves only this helper; the calling test goes on.
    static void click(MomentMediaForwardView& window, const ConversationID& id)
    {
        const QModelIndex index = rowOf(window, id);
        ASSERT_TRUE(index.isValid());
        QTest::mouseClick(window.list()->viewport(), Qt::LeftButton, {}, window.list()->visualRect(index).center());
    }
    // A deferred deletion normally waits for control to return to the event loop, which a test
    // body may not do, so pending ones are delivered here first. Calling this therefore has a side
    // effect: it deletes every object already waiting for deletion.
    static bool closed(const QPointer<MomentMediaForwardView>& window)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !window;
    }
    QList<ConversationID> targets() const
    {
        QList<ConversationID> result;
        for (const auto& [file, to] : sends)
            result.append(to);
        return result;
    }

    // folder belongs to the base fixture and so is already constructed when this initialiser runs.
    MediaViewerImageLoader loader{folder.filePath(QStringLiteral("scratch"))};
    ConversationID abc, xaby, team;
    QUrl source;
    // Holds only the exceptions: a chat without an entry is answered with true.
    QHash<ConversationID, bool> answers;
    // Null lets each send finish without waiting; a test that sets it holds sends until wakeAll().
    std::unique_ptr<Wakeup> gate;
    QList<std::pair<QUrl, ConversationID>> sends;
};

TEST_F(MomentMediaForwardTest, ServingEveryTickedChatClosesTheWindowAndRemovesTheViewersCopy)
{
    const QUrl copy = runTask(loader.exportTemporaryCopy(source));
    QPointer<MomentMediaForwardView> window = open(copy);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("转发"));
    EXPECT_EQ(window->size(), QSize(430, 480));
    EXPECT_EQ(window->searchField()->placeholderText(), QStringLiteral("搜索聊天"));
    EXPECT_FALSE(window->sendButton()->isEnabled());
    click(*window, abc);
    click(*window, team);
    EXPECT_EQ(window->selected(), (QSet<ConversationID>{abc, team}));
    ASSERT_TRUE(window->sendButton()->isEnabled());
    // The spy keeps its count after the window is gone. Two signals are expected below: one as the
    // run starts and one as it ends.
    QSignalSpy sending(window.data(), &ForwardTargetWindow::sendingChanged);
    window->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return closed(window); }));
    EXPECT_EQ(asSet(targets()), (QSet<ConversationID>{abc, team}));
    EXPECT_EQ(sends.constFirst().first, copy);
    EXPECT_EQ(sending.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(copy.toLocalFile()));
    // The copy's own folder has to go as well, while the source picture stays.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy.toLocalFile()).path()));
    EXPECT_TRUE(QFileInfo::exists(source.toLocalFile()));
}

TEST_F(MomentMediaForwardTest, AFailedSendKeepsTheWindowOpenAndTheRetryGoesOnlyToTheChatsNotServed)
{
    answers.insert(xaby, false);
    QPointer<MomentMediaForwardView> window = open(source);
    for (const ConversationID& id : {abc, xaby, team})
        click(*window, id);
    window->send();
    ASSERT_TRUE(waitUntil([&] { return !window->sending(); }));
    EXPECT_EQ(sends.size(), 3);
    EXPECT_EQ(window->error(), QStringLiteral("部分发送失败，请重试。已成功发送的聊天不会重复发送。"));
    EXPECT_TRUE(window->errorLabel()->isVisible());
    // With xaby answered false, the other two chats count as served, so one failure does not undo
    // or stop the rest.
    EXPECT_EQ(window->sent(), (QSet<ConversationID>{abc, team}));
    EXPECT_EQ(rowOf(*window, abc).data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("已发送"));
    EXPECT_FALSE(rowOf(*window, abc).flags() & Qt::ItemIsEnabled);
    EXPECT_TRUE(rowOf(*window, xaby).flags() & Qt::ItemIsEnabled);
    // A served chat cannot be unticked.
    click(*window, abc);
    EXPECT_TRUE(window->selected().contains(abc));
    // xaby is still ticked and not served, so there is something left to send.
    EXPECT_TRUE(window->sendButton()->isEnabled());

    // Unticking the failed chat leaves nothing to send, and the window stays.
    click(*window, xaby);
    EXPECT_FALSE(window->sendButton()->isEnabled());
    // Ticks the failed chat again; otherwise the retry would have no target.
    click(*window, xaby);

    answers.insert(xaby, true);
    // Emptied so that the exact list comparison below covers the retry alone: one send, to xaby,
    // and none to abc or team.
    sends.clear();
    window->send();
    EXPECT_FALSE(window->error()); // cleared as the run starts
    ASSERT_TRUE(waitUntil([&] { return closed(window); }));
    EXPECT_EQ(targets(), QList<ConversationID>{xaby});
    // Not a viewer's copy: the file stays.
    EXPECT_TRUE(QFileInfo::exists(source.toLocalFile()));
}

TEST_F(MomentMediaForwardTest, TheSearchMatchesTitlesIgnoringCaseAndAHiddenTickStillGoes)
{
    QPointer<MomentMediaForwardView> window = open(source);
    EXPECT_EQ(window->list()->accessibleName(), QStringLiteral("转发会话列表"));
    EXPECT_EQ(window->filteredConversations().size(), 3);
    click(*window, team);
    window->searchField()->setText(QStringLiteral("ab"));
    // "ab" matches "ABC" at its start and "xaby" in its middle, but not "Team".
    EXPECT_EQ(asSet(window->filteredConversations()), (QSet<ConversationID>{abc, xaby}));
    EXPECT_EQ(window->list()->model()->rowCount(), 2);
    window->searchField()->setText(QStringLiteral(" "));
    // None of the three titles contains a space, so the untrimmed search finds nothing; a trimmed
    // one would be empty and would not test this.
    EXPECT_TRUE(window->filteredConversations().isEmpty()); // not trimmed
    window->send();
    ASSERT_TRUE(waitUntil([&] { return closed(window); }));
    EXPECT_EQ(targets(), QList<ConversationID>{team});
}

TEST_F(MomentMediaForwardTest, DuringARunRowsCancelEscapeAndClosingAreRefused)
{
    // Has to exist before send(), or the run could finish before the checks below.
    gate = std::make_unique<Wakeup>();
    QPointer<MomentMediaForwardView> window = open(source);
    click(*window, abc);
    window->send();
    // Checked without waiting: send() has to enter the sending state before it returns.
    ASSERT_TRUE(window->sending());
    EXPECT_EQ(window->sendButton()->text(), QStringLiteral("发送中…"));
    EXPECT_FALSE(window->sendButton()->isEnabled());
    EXPECT_FALSE(window->cancelButton()->isEnabled());
    EXPECT_FALSE(rowOf(*window, team).flags() & Qt::ItemIsEnabled);
    click(*window, team);
    QTest::keyClick(window.data(), Qt::Key_Escape);
    EXPECT_FALSE(window->close());
    // Flushes deferred deletions too, so it also shows that the refused close did not schedule
    // one.
    EXPECT_FALSE(closed(window));
    EXPECT_EQ(window->selected(), QSet<ConversationID>{abc});

    // Releases the held send, whose default answer is true, so the window now closes by itself.
    gate->wakeAll();
    ASSERT_TRUE(waitUntil([&] { return closed(window); }));
}

TEST_F(MomentMediaForwardTest, CancelClosesWithoutSendingAndRemovesTheCopy)
{
    const QUrl copy = runTask(loader.exportTemporaryCopy(source));
    QPointer<MomentMediaForwardView> window = open(copy);
    click(*window, abc);
    window->cancelButton()->click();
    // No wait here: cancelling has to close the window at once, leaving only the deferred deletion
    // to deliver.
    EXPECT_TRUE(closed(window));
    EXPECT_TRUE(sends.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copy.toLocalFile()));
}

TEST_F(MomentMediaForwardTest, TheViewersForwardOpensAWindowOfItsOwnEachTimeWithAPrivateCopy)
{
    QWidget host;
    host.resize(900, 700);
    host.show();
    MomentMediaPresentation presentation;
    presentation.postID = QString(32, QLatin1Char('a'));
    presentation.media = {{QStringLiteral("photo"), source, MomentPreviewMedia::Kind::image}};
    presentation.selectedID = QStringLiteral("photo");
    MomentMediaOverlay overlay(model.get(), nullptr, presentation, [] {}, &host, &loader);
    overlay.show();
    // The picture loads asynchronously, and the forward action is looked up only once it is there.
    ASSERT_TRUE(waitUntil([&] { return overlay.state()->image().has_value(); }));
    ASSERT_TRUE(overlay.preview()->actions()->actionTitles().contains(QStringLiteral("转发")));

    QList<MomentMediaForwardView*> windows;
    for (int press = 0; press < 2; ++press) {
        ASSERT_TRUE(overlay.preview()->actions()->triggerAction(QStringLiteral("转发")));
        // Lets one press finish before the next, so that both windows exist when they are
        // collected.
        ASSERT_TRUE(waitUntil([&] { return !overlay.state()->busy(); }));
    }
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MomentMediaForwardView*>(widget))
            windows.append(window);
    ASSERT_EQ(windows.size(), 2);
    // Both presses forward the same source, so different URLs prove that neither window can remove
    // the other's file.
    EXPECT_NE(windows[0]->url(), windows[1]->url());
    for (MomentMediaForwardView* window : windows) {
        const QFileInfo copy(window->url().toLocalFile());
        // The copy keeps the original file name; it is the folder around it that tells copies
        // apart.
        EXPECT_EQ(copy.fileName(), QStringLiteral("photo.png"));
        EXPECT_TRUE(copy.dir().dirName().startsWith(MediaViewerImageLoader::folderPrefix));
        EXPECT_EQ(readFile(copy.filePath()), readFile(source.toLocalFile()));
    }
}

} // namespace
} // namespace tessarin::test
