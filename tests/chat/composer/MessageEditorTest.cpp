/*
 * Drives the message editor with synthetic keys, input method events, clipboard contents and
 * drags, and checks both its text and the signals it sends to its host. The fixture logs those
 * signals as strings in one list, so tests can check their order and also that nothing was sent.
 * Changes from the host, such as setText, must stay out of that log, while edits by the user
 * appear in it. Several tests compare the draft, which is the text the host sees, with the
 * document, where a long paragraph is cut into blocks.
 */
#include "Tessarin/Attachments/ComposerPasteboardIntake.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace tessarin;

namespace {

// Runs the event loop twice, so that work which a handler queues during the first pass still gets
// its turn.
void turn()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Owns an editor without a parent. Tests that put it into a local window must take it out again,
// because a widget deletes its children and the editor is a member here.
struct EditorFixture : ::testing::Test {
    test::TempFolder folder;
    MessageEditor editor;
    QStringList events;

    EditorFixture()
    {
        // Files made from pasted pictures go under the temporary folder.
        editor.setPasteRoot(folder.filePath("scratch"));
        QObject::connect(&editor, &MessageEditor::sendRequested, [this] { events << "send"; });
        // The flag is logged as a number, so the end of the activity reads "activity 0".
        QObject::connect(&editor, &MessageEditor::inputActivity, [this](bool on) { events << QString("activity %1").arg(on); });
        QObject::connect(&editor, &MessageEditor::mentionSelect, [this] { events << "select"; });
        QObject::connect(&editor, &MessageEditor::mentionDismiss, [this] { events << "dismiss"; });
        QObject::connect(&editor, &MessageEditor::mentionMove, [this](int step) { events << QString("move %1").arg(step); });
        QObject::connect(&editor, &MessageEditor::textEdited, [this](const QString& t) { events << "text " + t; });
    }

    // Sends what an input method sends: text alone is a composition still being shown, and an
    // empty text with a commit ends it and inserts the committed characters.
    void preedit(const QString& text, const QString& commit = {})
    {
        QInputMethodEvent event(text, {});
        if (!commit.isEmpty())
            event.setCommitString(commit);
        QCoreApplication::sendEvent(&editor, &event);
    }
};

TEST_F(EditorFixture, SendKeyMap)
{
    // In the first mode Return sends unless Shift is held; in the second it needs Control, and
    // adding Shift makes it a line break again. The keypad's Enter acts like Return, so the
    // modifier it brings along must not count.
    const struct {
        MessageSendKey sendKey;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool sends;
    } cases[] = {
        {MessageSendKey::returnKey, Qt::Key_Return, Qt::NoModifier, true},
        {MessageSendKey::returnKey, Qt::Key_Enter, Qt::KeypadModifier, true},
        {MessageSendKey::returnKey, Qt::Key_Return, Qt::ShiftModifier, false},
        {MessageSendKey::returnKey, Qt::Key_Return, Qt::AltModifier, true},
        {MessageSendKey::returnKey, Qt::Key_Return, Qt::MetaModifier, true},
        {MessageSendKey::commandReturn, Qt::Key_Return, Qt::NoModifier, false},
        {MessageSendKey::commandReturn, Qt::Key_Enter, Qt::KeypadModifier, false},
        {MessageSendKey::commandReturn, Qt::Key_Return, Qt::ControlModifier, true},
        {MessageSendKey::commandReturn, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, true},
        {MessageSendKey::commandReturn, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier, false},
    };
    for (const auto& c : cases) {
        editor.setSendKey(c.sendKey);
        editor.setText("hi");
        // setText keeps the caret where it was, so it is moved to the end for the line break to
        // land after "hi".
        editor.moveCursor(QTextCursor::End);
        events.clear();
        QTest::keyClick(&editor, c.key, c.modifiers);
        if (c.sends) {
            // The whole log is compared: the activity ends before the send request, and no text
            // change is reported. The draft stays, so emptying it is left to the host.
            EXPECT_EQ(events, (QStringList{"activity 0", "send"})) << int(c.key) << " " << int(c.modifiers);
            EXPECT_EQ(editor.text(), "hi");
        } else {
            EXPECT_EQ(editor.text(), "hi\n") << int(c.key) << " " << int(c.modifiers);
            EXPECT_FALSE(events.contains("send"));
        }
    }
}

TEST_F(EditorFixture, MentionPickerTakesItsKeysOnlyWhileShown)
{
    // While the picker shows, Return and Enter choose a member even with modifiers that would
    // otherwise break the line or send, and no key reaches the text.
    editor.setMentionPickerVisible(true);
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(&editor, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(&editor, Qt::Key_Down);
    QTest::keyClick(&editor, Qt::Key_Up);
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_EQ(events, (QStringList{"select", "select", "move 1", "move -1", "dismiss"}));
    EXPECT_TRUE(editor.text().isEmpty());

    // Once it is hidden, the same keys are ordinary ones again and report nothing.
    editor.setMentionPickerVisible(false);
    events.clear();
    QTest::keyClick(&editor, Qt::Key_Down);
    QTest::keyClick(&editor, Qt::Key_Escape);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(EditorFixture, PreeditHoldsBackWritesKeysAndOutsideChanges)
{
    editor.setMentionPickerVisible(true);
    // During a composition the keys belong to the input method, so the picker gets none of them.
    // The outside text has to wait as well, since writing it now would destroy the composition.
    preedit("ni");
    EXPECT_TRUE(editor.hasMarkedText());
    QTest::keyClick(&editor, Qt::Key_Escape);
    QTest::keyClick(&editor, Qt::Key_Down);
    editor.setText("outside");
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(editor.text(), "");

    // The commit is reported first, with the text as the user made it, and then the change held
    // back is applied, so the draft ends as "outside".
    preedit({}, "你");
    EXPECT_FALSE(editor.hasMarkedText());
    EXPECT_EQ(events.value(0), "text 你");
    EXPECT_EQ(editor.text(), "outside");
}

TEST_F(EditorFixture, OutsideChangeKeepsCaretWithinText)
{
    editor.setText("hello world");
    QTextCursor caret = editor.textCursor();
    // The caret stays at 5 although the text after it changes, and moves to 0 when the new text
    // has no position 5.
    caret.setPosition(5);
    editor.setTextCursor(caret);
    editor.setText("hello there, world");
    EXPECT_EQ(editor.textCursor().position(), 5);
    EXPECT_FALSE(editor.textCursor().hasSelection());
    editor.setText("");
    EXPECT_EQ(editor.textCursor().position(), 0);
    // Changes made by the host are not echoed as edits; otherwise the host would be told of its
    // own writes.
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(EditorFixture, BackspaceAtStartAsksTheHostOncePerPress)
{
    int asked = 0;
    bool consume = true;
    // The return value says whether the host used up the key. Whatever it answers, one press asks
    // once.
    editor.setOnBackspaceAtStart([&] {
        ++asked;
        return consume;
    });
    QTest::keyClick(&editor, Qt::Key_Backspace);
    consume = false;
    QTest::keyClick(&editor, Qt::Key_Backspace);
    EXPECT_EQ(asked, 2);
    // With a character before the caret, Backspace deletes it and the host is not asked.
    editor.setText("a");
    QTest::keyClick(&editor, Qt::Key_End);
    QTest::keyClick(&editor, Qt::Key_Backspace);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(editor.text(), "");
}

TEST_F(EditorFixture, InsertionAppliesOncePerIdAndReplacesSelection)
{
    editor.setText("ab");
    editor.selectAll();
    // The ID, not the text, marks an insertion as done. Setting the same one three times, twice
    // before it lands and once after, replaces the selected "ab" with one emoji.
    const EditorInsertion smile{QUuid::createUuid(), "🙂"};
    editor.setInsertion(smile);
    editor.setInsertion(smile);
    turn();
    editor.setInsertion(smile);
    turn();
    EXPECT_EQ(editor.text(), "🙂");
    // A new ID with the same text is a new request and inserts again, after the first.
    editor.setInsertion(EditorInsertion{QUuid::createUuid(), "🙂"});
    turn();
    EXPECT_EQ(editor.text(), "🙂🙂");
}

TEST_F(EditorFixture, PastedFilesGoToTheHostFirst)
{
    QList<QUrl> received;
    bool take = true;
    editor.setOnReceiveFiles([&](const QList<QUrl>& urls) {
        received = urls;
        return take;
    });
    // The clipboard takes ownership of the data, so the test must not delete it.
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile("/tmp/a.txt")});
    QApplication::clipboard()->setMimeData(files);
    editor.paste();
    EXPECT_EQ(received, QList<QUrl>{QUrl::fromLocalFile("/tmp/a.txt")});
    EXPECT_EQ(editor.text(), "");

    // When the host refuses the files, the editor falls back to an ordinary paste. Only the
    // presence of some text is checked, not its form.
    take = false;
    editor.paste();
    EXPECT_FALSE(editor.text().isEmpty());

    editor.setText("");
    received.clear();
    auto* text = new QMimeData;
    text->setText("plain");
    QApplication::clipboard()->setMimeData(text);
    editor.paste();
    // Plain text goes straight into the draft, without asking the host.
    EXPECT_TRUE(received.isEmpty());
    EXPECT_EQ(editor.text(), "plain");
}

// The picture is converted on a worker thread: the paste returns at once and the file follows.
TEST_F(EditorFixture, PastedImageIsOfferedAsOnePNGFileOnceConverted)
{
    QList<QUrl> received;
    bool take = true;
    editor.setOnReceiveFiles([&](const QList<QUrl>& urls) {
        received = urls;
        return take;
    });
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The data carries both a picture and a text, so the test can tell which of the two the editor
    // used.
    auto pasteImage = [&] {
        auto* data = new QMimeData;
        data->setImageData(image);
        data->setText("caption");
        QApplication::clipboard()->setMimeData(data);
        editor.paste();
    };
    pasteImage();
    // Nothing has been offered when paste returns; the file arrives later through the event loop,
    // which qWaitFor runs.
    EXPECT_TRUE(received.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }));
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received[0].fileName().startsWith("截图 "));
    EXPECT_TRUE(QImage(received[0].toLocalFile()).size() == QSize(2, 2));
    EXPECT_EQ(editor.text(), "");

    // Refused: the file goes and the text the picture came with is pasted instead.
    take = false;
    received.clear();
    pasteImage();
    // The handler notes the URLs before it refuses them, which ends the wait. By then the whole
    // handler has run, including the removal of the file and the paste of the caption.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(received[0].toLocalFile()));
    EXPECT_EQ(editor.text(), "caption");
}

// An editor that goes away while a picture is converted offers nothing and leaves no file.
TEST_F(EditorFixture, PictureStillConvertingWhenTheEditorGoesIsDropped)
{
    // A root of its own, so that whatever is found there later can come only from this editor.
    const QString root = folder.filePath("leaving");
    int offers = 0;
    auto leaving = std::make_unique<MessageEditor>();
    leaving->setPasteRoot(root);
    leaving->setOnReceiveFiles([&](const QList<QUrl>&) { return ++offers > 0; });
    // Larger than the picture above, so that the conversion is likely to be still running when the
    // editor goes.
    QImage image(1200, 900, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    auto* data = new QMimeData;
    data->setImageData(image);
    QApplication::clipboard()->setMimeData(data);
    leaving->paste();
    leaving.reset();
    // First the worker has to finish, then the loop has to deliver what it queued; checking
    // earlier could miss a late offer or file.
    QThreadPool::globalInstance()->waitForDone();
    turn();
    EXPECT_EQ(offers, 0);
    EXPECT_TRUE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// Qt lays a block out whole on every key: a very long paragraph is kept as several blocks,
// while the draft, deleting, line breaks, copying and undo see the text as it is.
TEST_F(EditorFixture, AVeryLongParagraphIsKeptInShortBlocksButEditedAsOne)
{
    // length() counts the separator at the end of the block, hence the - 1.
    auto longestBlock = [&] {
        int longest = 0;
        for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next())
            longest = std::max(longest, block.length() - 1);
        return longest;
    };
    // Nine characters at a time, so it stops at 100,008, which needs at least 13 blocks of at most
    // 8,192.
    QString text;
    while (text.size() < 100'000)
        text += QStringLiteral("词语 words ");
    auto* data = new QMimeData;
    data->setText(text);
    QApplication::clipboard()->setMimeData(data);
    editor.paste();
    EXPECT_EQ(editor.text(), text);
    EXPECT_TRUE(events.contains("text " + text));
    EXPECT_LE(longestBlock(), 8192);
    // One undo takes back the paste together with its cuts, and one redo restores both.
    editor.undo();
    EXPECT_EQ(editor.text(), "");
    editor.redo();
    EXPECT_EQ(editor.text(), text);

    // At the start of the second block: Backspace takes the character before it, typing goes
    // there, Delete takes the one after it and Shift+Return is a real line break.
    const QTextBlock second = editor.document()->begin().next();
    ASSERT_TRUE(second.isValid());
    // A cut takes up one position in the document but none in the draft: after a first block of
    // 8,192 characters the second begins at document position 8,193 and draft position 8,192.
    const int at = second.position() - 1; // where the second block starts in the draft
    editor.setTextCursor(QTextCursor(second));
    QString expected = text;
    // A plain text edit would delete the cut here. The draft has to lose the character at at - 1
    // instead; the x then takes its place, leaving the caret at draft position at.
    QTest::keyClick(&editor, Qt::Key_Backspace);
    expected.remove(at - 1, 1);
    EXPECT_EQ(editor.text(), expected);
    QTest::keyClick(&editor, Qt::Key_X);
    expected.insert(at - 1, u'x');
    EXPECT_EQ(editor.text(), expected);
    QTest::keyClick(&editor, Qt::Key_Delete);
    expected.remove(at, 1);
    EXPECT_EQ(editor.text(), expected);
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ShiftModifier);
    expected.insert(at, u'\n');
    EXPECT_EQ(editor.text(), expected);

    // Copying must leave out the cuts, so that the clipboard holds just the one real line break.
    editor.selectAll();
    editor.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    // Typing that makes a paragraph too long cuts it too.
    editor.setText(QString(8192, u'z'));
    editor.moveCursor(QTextCursor::End);
    QTest::keyClicks(&editor, "abc");
    EXPECT_EQ(editor.text(), QString(8192, u'z') + "abc");
    EXPECT_LE(longestBlock(), 8192);
    EXPECT_EQ(editor.document()->blockCount(), 2);
}

// An input method may commit a line break, with or without a composition shown before it; in a
// paragraph kept as several blocks the break stays a line break of the draft wherever it lands.
TEST_F(EditorFixture, ALineBreakCommittedByTheInputMethodStaysInALongParagraph)
{
    const QString paragraph(10'000, u'z'); // cut once, near 8192
    const struct {
        const char* label;
        int at; // in the draft
        QString preedit; // shown before the commit
        QString commit;
        int replaced = 0; // characters before `at` the commit replaces
    } cases[] = {
        {"before the cut", 100, {}, "甲\n乙"},
        {"past the cut", 9'000, {}, "甲\n乙"},
        {"past the cut, at the end", 10'000, "jia", "\n"},
        {"past the cut, after a composition", 9'500, "jia", "甲\n"},
        {"past the cut, replacing a character", 9'000, {}, "甲\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        editor.setText(paragraph);
        // Without a cut the cases would test nothing, so this is made certain first.
        ASSERT_GE(editor.document()->blockCount(), 2);
        // The draft's place in the document: one more for each cut before it.
        QTextCursor caret(editor.document());
        // The paragraph is cut once, so a place past the cut moves by one: 9,000 in the draft is
        // 9,001 in the document, while 100 stays 100.
        int documentAt = c.at;
        for (QTextBlock block = editor.document()->begin().next(); block.isValid(); block = block.next()) {
            if (block.position() - 1 < documentAt)
                ++documentAt;
        }
        caret.setPosition(documentAt);
        editor.setTextCursor(caret);
        if (!c.preedit.isEmpty())
            preedit(c.preedit);
        QInputMethodEvent commit(QString(), {});
        // The range replaced is given relative to the caret: starting one character back and one
        // long in the last case, empty in the others.
        commit.setCommitString(c.commit, -c.replaced, c.replaced);
        QCoreApplication::sendEvent(&editor, &commit);

        QString expected = paragraph;
        // The same edit on a plain string: with at 9,000 and one character replaced, index 8,999
        // goes and the commit takes its place.
        expected.replace(c.at - c.replaced, c.replaced, c.commit);
        EXPECT_EQ(editor.text(), expected);
        EXPECT_TRUE(events.contains("text " + expected));
        // The committed break is the only one in the draft; the cuts must not show up as further
        // line breaks.
        EXPECT_EQ(editor.text().count(u'\n'), 1);
        for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next())
            EXPECT_EQ(block.layout()->preeditAreaText(), QString()); // nothing of the composition is left
        // The check above looks for an entry anywhere in the log, so entries of this case must not
        // remain for the next.
        events.clear();
    }
}

TEST_F(EditorFixture, AttachmentDragsAreRefused)
{
    // Carries a file URL as well as the attachment type. The type alone must turn it down, since
    // the same URL without it is accepted below.
    QMimeData drag;
    drag.setData(ComposerPasteboardIntake::attachmentDragType, "x");
    drag.setUrls({QUrl::fromLocalFile("/tmp/a.txt")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
    // A scroll area receives its drags through its viewport, so the events are sent there and not
    // to the editor.
    QCoreApplication::sendEvent(editor.viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile("/tmp/a.txt")});
    QDragEnterEvent fileEnter(QPoint(5, 5), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.viewport(), &fileEnter);
    EXPECT_TRUE(fileEnter.isAccepted());
}

// Counts how often the list of URLs is read: each reading is followed by a look at every file.
class CountedDrag : public QMimeData {
public:
    // Mutable because retrieveData, where it is counted, is const.
    mutable int urlReads = 0;

protected:
    // QMimeData fetches its contents through this function, so a call to urls() passes here and is
    // counted.
    QVariant retrieveData(const QString& type, QMetaType wanted) const override
    {
        if (type == QStringLiteral("text/uri-list"))
            ++urlReads;
        return QMimeData::retrieveData(type, wanted);
    }
};

// Telling files from folders looks at each file on disk: a drag of thousands of files does it
// when it enters and not on every move of the mouse, which froze the window on a slow mount.
TEST_F(EditorFixture, ADragLooksAtItsFilesOnceWhenItEnters)
{
    // The folder has to exist on disk to be recognised as one. The 2,000 files are never created:
    // a path that is no folder is enough to be accepted.
    const QString photos = folder.filePath("photos");
    ASSERT_TRUE(QDir().mkpath(photos));
    QList<QUrl> many;
    for (int i = 0; i < 2000; ++i)
        many.append(QUrl::fromLocalFile(folder.filePath(QStringLiteral("file%1.txt").arg(i))));
    const struct {
        const char* label;
        QList<QUrl> urls;
        bool accepted;
    } cases[] = {
        {"2,000 files", many, true},
        {"a folder", {QUrl::fromLocalFile(photos)}, false},
    };
    // Wide enough for all the moves below, which run from x = 6 to 49.
    editor.resize(300, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CountedDrag drag;
        drag.setUrls(c.urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor.viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        // Taken after entering, so any number of readings is allowed there; the 44 moves must add
        // none and still give the same answer.
        const int onEntering = drag.urlReads;
        for (int x = 6; x < 50; ++x) {
            QDragMoveEvent move(QPoint(x, 5), Qt::CopyAction, &drag, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(editor.viewport(), &move);
            EXPECT_EQ(move.isAccepted(), c.accepted);
        }
        EXPECT_EQ(drag.urlReads, onEntering);
        // Ends the drag while its data still exists, so the next case begins with a fresh one.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(editor.viewport(), &leave);
    }
}

TEST_F(EditorFixture, FocusRequestsAndDictation)
{
    QWidget window;
    editor.setParent(&window);
    window.show();
    QSignalSpy focus(&editor, &MessageEditor::focusedChanged);
    turn();
    editor.clearFocus();
    // A request for focus is ignored while the editor cannot be edited, and the same request works
    // once it can.
    editor.setEditable(false);
    editor.setFocused(true);
    turn();
    EXPECT_FALSE(editor.hasFocus());
    editor.setEditable(true);
    editor.setFocused(true);
    turn();
    EXPECT_TRUE(editor.hasFocus() || QApplication::focusWidget() == &editor);

    int starts = 0, stops = 0;
    // A start function and a stop function, both answering that they succeeded; the comma counts
    // the call and then returns true.
    editor.setDictation({[&] { return ++starts, true; }, [&] { return ++stops, true; }});
    QSignalSpy unavailable(&editor, &MessageEditor::dictationUnavailable);
    // Each new ID is one press of the button: the first starts dictation and the second stops it.
    editor.setDictationRequest(QUuid::createUuid());
    turn();
    EXPECT_TRUE(editor.isDictating());
    editor.setDictationRequest(QUuid::createUuid());
    turn();
    EXPECT_FALSE(editor.isDictating());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);

    // Without functions to call, a request is answered with dictationUnavailable.
    editor.setDictation({});
    editor.setDictationRequest(QUuid::createUuid());
    turn();
    EXPECT_EQ(unavailable.count(), 1);
    // The window is a local and would delete the editor as its child, so the editor is taken out
    // first.
    editor.setParent(nullptr);
}

} // namespace

TEST_F(EditorFixture, TheCaretIsDrawnInTheAccentGreenWhileFocused)
{
    QWidget window;
    editor.setParent(&window);
    // Runs even if the assertion below leaves the test early, and before the window declared above
    // it is destroyed.
    const auto release = qScopeGuard([&] { editor.setParent(nullptr); });
    editor.resize(300, 80);
    window.show();
    // A widget has the keyboard focus only in the active window, so the window is activated first.
    QApplication::setActiveWindow(&window);
    editor.setText("你好");
    editor.setFocus();
    turn();
    ASSERT_TRUE(editor.hasFocus());
    const QRect caret = editor.cursorRect();
    // The caret is a thin bar, so the sample is taken at its left edge and halfway down, away from
    // the characters' tops and bottoms.
    const QPoint at(caret.left(), caret.center().y());
    const QColor green = QColor::fromRgbF(0.027f, 0.757f, 0.376f);
    EXPECT_EQ(editor.viewport()->grab().toImage().pixelColor(at).rgb(), green.rgb());

    // The same pixel is read again, so the difference comes from the caret that is no longer
    // drawn.
    editor.clearFocus();
    turn();
    EXPECT_NE(editor.viewport()->grab().toImage().pixelColor(at).rgb(), green.rgb());
}
