/*
 * Drives the attachment preview from the request for a file to what its window shows, without a
 * network or a real document page. A request built by PreviewRig resolves its file through a
 * coroutine that waits on a ResolverGate. The test opens the gate, lets the event loop run with
 * settleResolvers and then reads the phase, the view or the window. RecordingDocumentPreview takes
 * the place of the page, so a test sets the page's state by hand. A resolved file belongs to the
 * preview until it goes back through the request's releaseURL, and the rig's released list shows
 * when that happened.
 */
#include "Tessarin/Attachments/Preview/ChatAttachmentPreview.h"
#include "Tessarin/Attachments/Preview/FilePreviewState.h"
#include "Tessarin/Attachments/Preview/FilePreviewView.h"
#include "Tessarin/Attachments/Preview/FilePreviewWindow.h"
#include "Tessarin/Attachments/Preview/Web/SandboxedDocumentPreview.h"
#include "tests/support/AppearanceRestore.h"
#include "tests/support/InkStrength.h"
#include "tests/support/RunTask.h"
#include "tests/support/ShownText.h"
#include "tests/support/SwitchedScreens.h"
#include "TessarinCore/Connection/Wakeup.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tessarin;
using namespace tessarin::test;

namespace {

// A resolver the test finishes by hand, once, with a file or an error.
class ResolverGate : public QObject {
    Q_OBJECT
public:
    void finish(QUrl url) { fire(std::move(url), false); }
    void fail() { fire({}, true); }
    // Set by the first lines of the resolver, so a test can tell whether a preview has asked for
    // its file at all.
    bool started = false;
    bool stopped = false; // the preview stopped wanting the file

signals:
    void finished();

private:
    void fire(QUrl url, bool failed)
    {
        // Both values are stored before the signal, because the waiting coroutine reads them once
        // the signal has woken it.
        m_url = std::move(url);
        m_failed = failed;
        emit finished();
    }

public:
    QUrl m_url;
    bool m_failed = false;
};

// Like a download, the wait also ends when the preview stops wanting the file (unless the test
// opened the gate first); a late one goes on until the test opens it.
QCoro::Task<QUrl> waitForGate(std::shared_ptr<ResolverGate> gate, std::stop_token stop, bool late)
{
    // The gate is passed by value, so the coroutine's own frame shares ownership of it. The wait
    // can therefore outlast the rig and the preview that started it.
    gate->started = true;
    Wakeup ended;
    bool opened = false;
    // Using the local wakeup as the context ends the connection together with the coroutine, so a
    // later signal cannot reach variables that no longer exist.
    QObject::connect(gate.get(), &ResolverGate::finished, &ended, [&] {
        opened = true;
        ended.wakeAll();
    });
    // The callback runs inside the call that requests the stop, so the wakeup is queued and the
    // coroutine does not resume in the middle of a cancel. If the coroutine has ended by then, the
    // queued call is dropped with its context object. A late resolver notes the stop and goes on
    // waiting.
    std::stop_callback onStop(stop, [&ended, late, g = gate.get()] {
        g->stopped = true;
        if (!late)
            QMetaObject::invokeMethod(&ended, [&ended] { ended.wakeAll(); }, Qt::QueuedConnection);
    });
    co_await ended.wait();
    // Waking without an opened gate means the wait was stopped, which ends like a failed download.
    // If the test opened the gate before the queued wakeup ran, opened is true and the file is
    // still returned, although nobody wants it by then.
    if (!opened || gate->m_failed)
        throw std::runtime_error("download failed");
    co_return gate->m_url;
}

class RecordingDocumentPreview : public DocumentPreview {
public:
    DocumentPreviewState state() const override { return m_state; }
    // Loading overwrites any state set earlier. A test that wants a ready or failed page therefore
    // sets that state after the file has resolved.
    void load(const QUrl& fileURL, const QString& fileName) override
    {
        loads.append({fileURL, fileName});
        setState(DocumentPreviewState::loading());
    }
    void perform(const QString& command) override { commands.append(command); }
    QWidget* view(QWidget* parent) override { return new QWidget(parent); }
    // The state is stored before the signal goes out, so a listener that calls state() reads the
    // new one.
    void setState(DocumentPreviewState state)
    {
        m_state = std::move(state);
        emit stateChanged();
    }

    QList<std::pair<QUrl, QString>> loads;
    QStringList commands;

private:
    DocumentPreviewState m_state;
};

struct PreviewRig {
    // The gate and the list are shared with the functions inside the request, which may run after
    // the rig is gone.
    std::shared_ptr<ResolverGate> gate = std::make_shared<ResolverGate>();
    std::shared_ptr<QList<QUrl>> released = std::make_shared<QList<QUrl>>();
    bool late = false; // its file comes after it was no longer wanted

    // The late flag is copied into the resolver here, so it has to be set before the request is
    // made.
    FilePreviewRequest request(const QString& fileName)
    {
        FilePreviewRequest request;
        request.fileName = fileName;
        request.resolveURL = [gate = gate, late = late](std::stop_token stop) {
            return waitForGate(gate, std::move(stop), late);
        };
        request.releaseURL = [released = released](const QUrl& url) { released->append(url); };
        return request;
    }
};

QUrl fileURL(const char* name)
{
    // Just a path: no file is created there, so tests that need contents make their own file.
    return QUrl::fromLocalFile(QStringLiteral("/scratch/") + QString::fromUtf8(name));
}

// Runs the loop until the queued resumption of the resolvers has happened.
void settleResolvers()
{
    // The second pass picks up events that were still queued after the first, such as ones posted
    // while it ran.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Walks the plain path: nothing runs until load(), the phase stays at loading until the resolver
// returns, and then the file goes to the page once.
TEST(FilePreviewStateTest, AResolvedDocumentIsReadyAndGoesToTheDocumentPreview)
{
    PreviewRig rig;
    // The state takes ownership through the unique_ptr. The raw pointer is kept to look inside and
    // is valid as long as the state lives.
    auto* documents = new RecordingDocumentPreview;
    FilePreviewState state(rig.request(QStringLiteral("notes.Md")), std::unique_ptr<DocumentPreview>(documents));
    QSignalSpy phases(&state, &FilePreviewState::phaseChanged);
    EXPECT_EQ(state.phase().kind, FilePreviewPhase::Kind::loading);
    EXPECT_FALSE(rig.gate->started); // creating starts nothing
    state.load();
    EXPECT_EQ(state.requestNumber(), 1);
    EXPECT_TRUE(rig.gate->started);
    EXPECT_EQ(phases.count(), 0); // loading does not change the phase by itself
    rig.gate->finish(fileURL("a.md"));
    settleResolvers();
    EXPECT_EQ(state.phase(), (FilePreviewPhase{FilePreviewPhase::Kind::ready, fileURL("a.md")}));
    ASSERT_EQ(documents->loads.size(), 1);
    // The page gets the name as it was written, capitals included, and not the name of the
    // resolved file.
    EXPECT_EQ(documents->loads.first().second, QStringLiteral("notes.Md"));
}

// The first request is cancelled and replaced, yet its resolver delivers a file after the second
// one has. That file must neither replace the shown one nor stay behind unreleased.
TEST(FilePreviewStateTest, OnlyTheLatestRequestReachesThePhaseAndLateFilesAreLetGo)
{
    PreviewRig first, second;
    first.late = true;
    auto* documents = new RecordingDocumentPreview;
    FilePreviewState state(first.request(QStringLiteral("a.docx")), std::unique_ptr<DocumentPreview>(documents));
    state.load();
    state.cancel();
    EXPECT_TRUE(first.gate->stopped);
    state.setRequest(second.request(QStringLiteral("b.docx")));
    EXPECT_EQ(state.phase().kind, FilePreviewPhase::Kind::loading); // at once, before the new resolver ran
    state.load();
    // The first load gave the number 1, and the steps from the cancel to the second load moved it
    // on by two.
    EXPECT_EQ(state.requestNumber(), 3);
    second.gate->finish(fileURL("b.docx"));
    settleResolvers();
    first.gate->finish(fileURL("a.docx")); // the first finishes last
    settleResolvers();
    EXPECT_EQ(state.phase().url, fileURL("b.docx"));
    ASSERT_EQ(documents->loads.size(), 1);
    EXPECT_EQ(documents->loads.first().first, fileURL("b.docx"));
    // The unwanted file goes back through the first request's own release function, although it
    // was never shown.
    EXPECT_EQ(*first.released, QList<QUrl>{fileURL("a.docx")});
    EXPECT_TRUE(second.released->isEmpty()); // still shown
    state.cancel();
    // The shown file is released when it stops being shown, here by a cancel, and not while it is
    // in use.
    EXPECT_EQ(*second.released, QList<QUrl>{fileURL("b.docx")});
}

TEST(FilePreviewStateTest, ACancelledResolutionChangesNothingWhetherItSucceedsOrFails)
{
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "fails" : "succeeds");
        PreviewRig rig;
        auto* documents = new RecordingDocumentPreview;
        FilePreviewState state(rig.request(QStringLiteral("a.txt")), std::unique_ptr<DocumentPreview>(documents));
        state.load();
        state.cancel();
        // The gate opens before the loop has delivered the queued wakeup from cancel(), so this
        // resolver really ends with its own result: a file nobody wants, or an error.
        if (fails)
            rig.gate->fail();
        else
            rig.gate->finish(fileURL("a.txt"));
        settleResolvers();
        EXPECT_EQ(state.phase().kind, FilePreviewPhase::Kind::loading);
        EXPECT_TRUE(documents->loads.isEmpty());
        // A successful resolution leaves one file to give back, while a failed one never produced
        // any.
        EXPECT_EQ(rig.released->size(), fails ? 0 : 1);
    }
}

TEST(FilePreviewStateTest, AFailingResolverFailsThePhaseAndAClosedStateDropsTheLateFile)
{
    PreviewRig rig;
    // No page is given here; the resolver's error has to reach the phase without one.
    FilePreviewState state(rig.request(QStringLiteral("a.pdf")), nullptr);
    state.load();
    rig.gate->fail();
    settleResolvers();
    EXPECT_EQ(state.phase().kind, FilePreviewPhase::Kind::failed);

    PreviewRig late;
    // The state is destroyed while its resolver still waits. The file that arrives afterwards has
    // to be released without touching the state, through the function from the request.
    auto gone = std::make_unique<FilePreviewState>(late.request(QStringLiteral("a.pdf")), nullptr);
    gone->load();
    gone.reset();
    late.gate->finish(fileURL("late.pdf"));
    settleResolvers();
    EXPECT_EQ(*late.released, QList<QUrl>{fileURL("late.pdf")});
}

// The choice goes by the extension without regard to case, so "notes.Md" and "a.LOG" belong to the
// page. The older "xls" is the page's too, while "doc" and "ppt" are not. A name without an
// extension, such as "README", is not.
TEST(FilePreviewStateTest, DocumentsThePageRendersGoToItAndEverythingElseToTheFilePreviewer)
{
    const std::pair<const char*, bool> cases[] = {
        {"notes.Md", true},   {"a.docx", true},    {"a.xlsx", true},  {"a.xls", true},  {"a.csv", true},
        {"a.pptx", true},     {"a.txt", true},     {"a.LOG", true},   {"report.PDF", true}, {"report.doc", false},
        {"slides.ppt", false}, {"clip.mp4", false}, {"README", false}, {"a.rtf", false},
    };
    for (const auto& [name, document] : cases)
        EXPECT_EQ(FilePreviewState::usesDocumentPreview(QString::fromUtf8(name)), document) << name;
}

// find() and print() return whether the command was passed on. They refuse before the file is
// there, while the page loads and after it has failed, so the recorded list holds just the two
// commands given while the page was ready.
TEST(FilePreviewStateTest, PageCommandsPassOnlyToADocumentThatIsShown)
{
    PreviewRig rig;
    auto* documents = new RecordingDocumentPreview;
    FilePreviewState state(rig.request(QStringLiteral("a.docx")), std::unique_ptr<DocumentPreview>(documents));
    EXPECT_FALSE(state.find()); // loading
    state.load();
    rig.gate->finish(fileURL("a.docx"));
    settleResolvers();
    EXPECT_FALSE(state.find()); // the page is still loading
    documents->setState(DocumentPreviewState::failed(QStringLiteral("corrupt")));
    EXPECT_FALSE(state.print());
    documents->setState(DocumentPreviewState::ready());
    EXPECT_TRUE(state.find());
    EXPECT_TRUE(state.print());
    EXPECT_EQ(documents->commands, (QStringList{QStringLiteral("find"), QStringLiteral("print")}));

    PreviewRig other;
    auto* unused = new RecordingDocumentPreview;
    // The page reports ready from the start, so the refusal below can come only from the kind of
    // file and not from the page's state.
    unused->setState(DocumentPreviewState::ready());
    FilePreviewState media(other.request(QStringLiteral("clip.mp4")), std::unique_ptr<DocumentPreview>(unused));
    media.load();
    other.gate->finish(fileURL("clip.mp4"));
    settleResolvers();
    EXPECT_FALSE(media.find());
    EXPECT_TRUE(unused->loads.isEmpty());
}

// Each category has at most one window, and a second file of the same category takes over the
// window that is open. The image and the archive open no window here, and their resolvers do not
// even start.
TEST(FilePreviewWindowTest, OneWindowPerCategoryReplacedByTheNextFileOfThatCategory)
{
    FilePreviewWindows windows([] { return std::make_unique<RecordingDocumentPreview>(); });
    PreviewRig photo, none, a, b, sheet;
    windows.show(photo.request(QStringLiteral("photo.jpg")));
    windows.show(none.request(QStringLiteral("backup.zip")));
    EXPECT_EQ(windows.openCount(), 0);
    EXPECT_FALSE(photo.gate->started);

    windows.show(a.request(QStringLiteral("a.pdf")));
    FilePreviewWindow* pdf = windows.window(AttachmentPreviewCategory::pdf);
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->size(), QSize(900, 680));
    EXPECT_EQ(pdf->minimumSize(), QSize(520, 420));
    windows.show(b.request(QStringLiteral("b.pdf")));
    EXPECT_EQ(windows.window(AttachmentPreviewCategory::pdf), pdf);
    EXPECT_EQ(pdf->windowTitle(), QStringLiteral("b.pdf"));
    // Showing b.pdf stopped the wait for a.pdf. The file that still arrives goes back through a's
    // release function, and the window keeps waiting for b.
    EXPECT_TRUE(a.gate->stopped);
    a.gate->finish(fileURL("a.pdf"));
    settleResolvers();
    EXPECT_EQ(pdf->previewState()->phase().kind, FilePreviewPhase::Kind::loading); // a.pdf was cancelled
    EXPECT_EQ(*a.released, QList<QUrl>{fileURL("a.pdf")});

    windows.show(sheet.request(QStringLiteral("b.docx")));
    // The PDF window is still open, and the Word document got a second one in its own category.
    EXPECT_EQ(windows.openCount(), 2);
    PreviewRig text;
    windows.show(text.request(QStringLiteral("notes.txt")));
    EXPECT_EQ(windows.window(AttachmentPreviewCategory::text)->size(), QSize(720, 680));
}

// Closing has three effects that come at different times: the registry forgets the window and
// stores its frame at once, the object is deleted later by the event loop, and a file that arrives
// after that is released.
TEST(FilePreviewWindowTest, AClosedWindowRemembersItsFrameAndCancelsItsResolution)
{
    FilePreviewWindows windows({});
    PreviewRig first, second;
    windows.show(first.request(QStringLiteral("a.pdf")));
    FilePreviewWindow* pdf = windows.window(AttachmentPreviewCategory::pdf);
    ASSERT_NE(pdf, nullptr);
    pdf->setGeometry(QRect(40, 50, 600, 500));
    const QRect frame = pdf->geometry();
    // The QPointer turns null when the object is destroyed, so the test can see the deletion
    // without touching freed memory.
    QPointer<FilePreviewWindow> closed(pdf);
    EXPECT_TRUE(pdf->handleShortcut(QStringLiteral("w")));
    EXPECT_EQ(windows.window(AttachmentPreviewCategory::pdf), nullptr);
    EXPECT_EQ(windows.savedFrame(AttachmentPreviewCategory::pdf), frame);
    // processEvents() does not deliver a deferred delete that was posted at this loop level, so
    // the event is sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_TRUE(first.gate->stopped);
    first.gate->finish(fileURL("a.pdf"));
    settleResolvers();
    EXPECT_EQ(*first.released, QList<QUrl>{fileURL("a.pdf")});

    windows.show(second.request(QStringLiteral("b.pdf")));
    // The next file of the category opens where the closed window stood.
    EXPECT_EQ(windows.window(AttachmentPreviewCategory::pdf)->geometry(), frame);
}

// handleShortcut() returns whether the key did something. Saving needs an action in the request,
// find and print need a document on show, and an unassigned key such as "x" is refused.
TEST(FilePreviewWindowTest, ShortcutsRunOnlyWhatTheFileOffers)
{
    FilePreviewWindows windows({});
    PreviewRig rig;
    FilePreviewRequest request = rig.request(QStringLiteral("a.pdf"));
    windows.show(request);
    FilePreviewWindow* window = windows.window(AttachmentPreviewCategory::pdf);
    EXPECT_FALSE(window->handleShortcut(QStringLiteral("s"))); // no save action
    EXPECT_FALSE(window->handleShortcut(QStringLiteral("f")));
    EXPECT_FALSE(window->handleShortcut(QStringLiteral("p")));
    EXPECT_FALSE(window->handleShortcut(QStringLiteral("x")));
    int saves = 0;
    // The window was given the request as it was before, so the added action takes effect only
    // through update().
    request.actions.saveAs = [&saves] { ++saves; };
    window->update(request);
    EXPECT_TRUE(window->handleShortcut(QStringLiteral("s")));
    EXPECT_EQ(saves, 1);
}

// Each row says whether the resolver succeeds and which state the page then reports; no page state
// means the page is left as it is. Failure codes of the page turn into a sentence for the reader,
// and a code such as "corrupt" gives the same general sentence as a failed download.
TEST(FilePreviewWindowTest, TheViewShowsLoadingThenTheFileOrWhyItCannot)
{
    struct Case {
        const char* name;
        bool resolves;
        std::optional<DocumentPreviewState> page;
        FilePreviewView::Content content;
        const char* reason;
    };
    const Case cases[] = {
        {"a.docx", false, std::nullopt, FilePreviewView::Content::failure, "文件无法预览"},
        {"a.docx", true, DocumentPreviewState::loading(), FilePreviewView::Content::loading, ""},
        {"a.docx", true, DocumentPreviewState::ready(), FilePreviewView::Content::document, ""},
        {"a.docx", true, DocumentPreviewState::failed("unsupported"), FilePreviewView::Content::failure,
         "暂不支持预览此格式"},
        {"a.docx", true, DocumentPreviewState::failed("corrupt"), FilePreviewView::Content::failure, "文件无法预览"},
        {"a.docx", true, DocumentPreviewState::failed("sandbox"), FilePreviewView::Content::failure,
         "以管理员身份运行时无法安全预览文档"},
        {"a.docx", true, DocumentPreviewState::failed("module"), FilePreviewView::Content::failure,
         "无法载入文档预览组件"},
        {"a.rtf", true, std::nullopt, FilePreviewView::Content::failure, "暂不支持预览此格式"},
        // A PDF is the page's too.
        {"a.pdf", true, DocumentPreviewState::ready(), FilePreviewView::Content::document, ""},
        {"a.pdf", true, DocumentPreviewState::failed("corrupt"), FilePreviewView::Content::failure, "文件无法预览"},
    };
    // The rows that resolve get the path of a file that exists but holds no document, so the
    // outcome rests on the name and the page's state and not on the contents.
    QTemporaryDir dir;
    QFile junk(dir.filePath(QStringLiteral("junk")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a document");
    junk.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.reason);
        PreviewRig rig;
        auto* documents = new RecordingDocumentPreview;
        FilePreviewRequest request = rig.request(QString::fromUtf8(c.name));
        request.byteCount = 2048;
        FilePreviewState state(request, std::unique_ptr<DocumentPreview>(documents));
        FilePreviewView view(&state);
        EXPECT_EQ(view.content(), FilePreviewView::Content::loading);
        // Before the file is there, the button may be hidden or greyed out, but it must not be
        // both visible and usable.
        EXPECT_FALSE(view.openButton()->isVisible() && view.openButton()->isEnabled());
        state.load();
        if (c.resolves)
            rig.gate->finish(QUrl::fromLocalFile(junk.fileName()));
        else
            rig.gate->fail();
        settleResolvers();
        // This comes after the loop has run, because handing the file to the page sets its state
        // back to loading.
        if (c.page)
            documents->setState(*c.page);
        EXPECT_EQ(view.content(), c.content);
        EXPECT_EQ(view.failureReason(), QString::fromUtf8(c.reason));
        // The size as the file's card in the chat writes it.
        EXPECT_EQ(view.failureSizeText(), c.content == FilePreviewView::Content::failure ? "2KB" : "");
    }
}

namespace {
// The desktop's applications for Markdown: a default and one more, whose name holds an "&".
class FakeApplications : public FileApplications {
public:
    QString typeOf(const QString& fileName) const override
    {
        // Other names get an empty type, for which the two lookups below return nothing.
        return fileName.endsWith(QLatin1String(".md")) ? QStringLiteral("text/markdown") : QString();
    }
    std::optional<Application> defaultApplication(const QString& type) const override
    {
        if (type != QLatin1String("text/markdown"))
            return std::nullopt;
        return Application{QStringLiteral("notes.desktop"), QStringLiteral("笔记"), {}};
    }
    QList<Application> applications(const QString& type) const override
    {
        if (type != QLatin1String("text/markdown"))
            return {};
        // The default application is in the list as well, and first, so the submenu offers it
        // beside the other one.
        return {*defaultApplication(type), {QStringLiteral("tools.desktop"), QStringLiteral("Text & Tools"), {}}};
    }
    std::optional<QString> open(const QString&, const QString&) const override { return QStringLiteral("unused"); }
};
} // namespace

TEST(FilePreviewWindowTest, TheOpenButtonAndOpenWithNameTheDesktopsApplicationsOnceTheFileIsReady)
{
    // The menu fills itself when it is about to show, so sending that signal builds its entries
    // without opening a popup. The result is the open-with submenu, or null when the menu has
    // none.
    const auto openWith = [](QMenu* more) {
        emit more->aboutToShow();
        for (QAction* action : more->actions())
            if (action->menu() && action->text() == QStringLiteral("打开方式"))
                return action->menu();
        return static_cast<QMenu*>(nullptr);
    };
    PreviewRig rig;
    FilePreviewRequest request = rig.request(QStringLiteral("说明.md"));
    QStringList chosen;
    request.actions.openExternal = [] {};
    request.actions.openWith = [&chosen](const QString& id) { chosen.append(id); };
    FilePreviewState state(request, std::unique_ptr<DocumentPreview>(new RecordingDocumentPreview));
    FilePreviewView view(&state, nullptr, std::make_shared<FakeApplications>());
    EXPECT_EQ(view.openButton()->text(), "用其他应用打开");
    ASSERT_TRUE(openWith(view.moreMenu()));
    // The submenu is there before the file is ready, but disabled and empty, since there is
    // nothing to hand to an application yet.
    EXPECT_FALSE(openWith(view.moreMenu())->isEnabled());
    EXPECT_TRUE(openWith(view.moreMenu())->isEmpty());

    state.load();
    rig.gate->finish(fileURL("preview.md"));
    settleResolvers();
    EXPECT_EQ(view.openButton()->text(), "使用「笔记」打开");
    QMenu* ready = openWith(view.moreMenu());
    ASSERT_TRUE(ready && ready->isEnabled());
    QStringList names;
    for (const QAction* action : ready->actions())
        names.append(action->text());
    // A single "&" in a menu text marks the shortcut letter and is not drawn, so the name must be
    // written with two.
    EXPECT_EQ(names, (QStringList{"笔记", "Text && Tools"}));
    ready->actions().at(1)->trigger();
    // The action gets the application's identifier, not the name shown in the menu.
    EXPECT_EQ(chosen, QStringList{"tools.desktop"});
    // Each opening builds the menu afresh and leaves no submenu of the last one behind.
    EXPECT_EQ(view.moreMenu()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    // Without the desktop's lists, or without a way to open with another application, none is named.
    for (const bool lists : {false, true}) {
        SCOPED_TRACE(lists ? "no open-with action" : "no lists");
        PreviewRig other;
        FilePreviewRequest request = other.request(QStringLiteral("说明.md"));
        request.actions.openExternal = [] {};
        if (!lists)
            request.actions.openWith = [](const QString&) {};
        FilePreviewState state(request, std::unique_ptr<DocumentPreview>(new RecordingDocumentPreview));
        FilePreviewView view(&state, nullptr, lists ? std::make_shared<FakeApplications>() : nullptr);
        state.load();
        other.gate->finish(fileURL("preview.md"));
        settleResolvers();
        // With the lists but no open-with action, the button still names the default application,
        // because plain opening needs no choice. In both cases the submenu stays disabled.
        EXPECT_EQ(view.openButton()->text(), lists ? "使用「笔记」打开" : "用其他应用打开");
        EXPECT_FALSE(openWith(view.moreMenu())->isEnabled());
    }
}

// As root with the engine's sandbox on, the web engine would end the process at its first page,
// and without its module there is no page: the window shows why instead, and stays. This suite
// does not link the pages, and no module lies beside it.
TEST(FilePreviewWindowTest, WithoutAnEngineToStartThePreviewSaysWhyAndTheWindowStays)
{
    // Just the superuser flag differs from the default settings used in the second case.
    WebEngineSandbox root;
    root.superuser = true;
    const struct {
        WebEngineSandbox sandbox;
        const char* reason;
    } cases[] = {
        {root, "以管理员身份运行时无法安全预览文档"},
        {WebEngineSandbox{}, "无法载入文档预览组件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // The factory runs when a window needs a page, so it keeps its own copy of the settings.
        FilePreviewWindows windows([sandbox = c.sandbox] { return makeSandboxedDocumentPreview(sandbox); });
        PreviewRig rig;
        FilePreviewRequest request = rig.request(QStringLiteral("会议纪要.docx"));
        request.actions.openExternal = [] {};
        windows.show(request);
        FilePreviewWindow* window = windows.window(AttachmentPreviewCategory::word);
        ASSERT_TRUE(window);
        rig.gate->finish(fileURL("preview.docx"));
        settleResolvers();
        // The file itself resolved, so the failure shown here comes from the page that could not
        // start.
        EXPECT_EQ(window->view()->content(), FilePreviewView::Content::failure);
        EXPECT_EQ(window->view()->failureReason(), c.reason);
        // With the preview gone, the button for opening the file elsewhere is what the user has
        // left, so it must be shown beside the reason.
        EXPECT_TRUE(window->view()->failureOpenButton()->isVisibleTo(window));
        EXPECT_TRUE(window->isVisible());
    }
}

// A line break becomes a space, while the character that reverses the reading direction is
// dropped, so the real extension stands at the end. The title, the header's label and its tooltip
// must agree.
TEST(FilePreviewWindowTest, ThePeersNameStaysOneLineInItsSavedOrderInTheHeader)
{
    struct Case {
        QString name;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("第一行\n第二行\u2028第三行.pdf"), QStringLiteral("第一行 第二行 第三行.pdf")},
        // The override read "第一行exe.pdf" for a program saved as "第一行fdp.exe".
        {QStringLiteral("第一行\u202Efdp.exe"), QStringLiteral("第一行fdp.exe")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        PreviewRig rig;
        // Built directly and not through FilePreviewWindows, with no page and no remembered frame,
        // as the name is all that matters here.
        FilePreviewWindow window(AttachmentPreviewCategory::pdf, rig.request(c.name), nullptr, std::nullopt);
        window.show();
        EXPECT_EQ(window.windowTitle(), c.shown);
        QLabel* header = nullptr;
        // The header is found by its tooltip, because the name appears there whatever happens to
        // the label's text.
        for (QLabel* label : window.findChildren<QLabel*>()) {
            if (label->toolTip().contains(QStringLiteral("第一行")))
                header = label;
        }
        ASSERT_TRUE(header);
        EXPECT_EQ(textAsShown(header->toolTip()), c.shown);
        EXPECT_EQ(header->text(), c.shown);
        // The header's name is one line: several pushed it out of the bar.
        EXPECT_LT(header->sizeHint().height(), 2 * header->fontMetrics().lineSpacing());
    }
}

// A request without actions leaves copy, open-with and print in the menu of a text file. The video
// with all of them adds forward, save, favourite and show in the file manager, but has no print
// entry. The separator is listed as "-" so that the groups are checked too.
TEST(FilePreviewWindowTest, TheMenuOffersOnlyTheRequestsActions)
{
    PreviewRig rig;
    auto* documents = new RecordingDocumentPreview;
    FilePreviewState bare(rig.request(QStringLiteral("a.txt")), std::unique_ptr<DocumentPreview>(documents));
    FilePreviewView view(&bare);
    const auto titles = [](QMenu* menu) {
        emit menu->aboutToShow();
        QStringList list;
        for (const QAction* action : menu->actions())
            list.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        return list;
    };
    EXPECT_EQ(titles(view.moreMenu()), (QStringList{"复制", "-", "打开方式", "打印…"}));
    EXPECT_FALSE(view.openButton()->isVisibleTo(&view));

    PreviewRig full;
    FilePreviewRequest request = full.request(QStringLiteral("clip.mp4"));
    // The actions are filled by position, so the order of these functions follows the order of the
    // fields in the struct. The last one takes the application's identifier.
    request.actions = {[] {}, [] {}, [] {}, [] {}, [] {}, [](const QString&) {}};
    FilePreviewState offered(request, nullptr);
    FilePreviewView media(&offered);
    EXPECT_EQ(titles(media.moreMenu()), (QStringList{"复制", "转发", "存储", "收藏", "-", "打开方式", "在文件管理器中显示"}));
    EXPECT_TRUE(media.openButton()->isVisibleTo(&media));
    // The request can open the file elsewhere, so the button is visible, but nothing was loaded
    // and it stays disabled.
    EXPECT_FALSE(media.openButton()->isEnabled());
    EXPECT_TRUE(media.isMedia());
}

// The header's open button is grey while the file is not there to open, and only as strong as
// the name beside it once it is.
TEST(FilePreviewWindowTest, TheOpenButtonLooksDisabledUntilTheFileIsReady)
{
    AppearanceRestore restore;
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        switchAppearance(appearance);
        PreviewRig rig;
        FilePreviewRequest request = rig.request(QStringLiteral("a.md"));
        request.actions.openExternal = [] {};
        FilePreviewState state(request, std::unique_ptr<DocumentPreview>(new RecordingDocumentPreview));
        FilePreviewView view(&state);
        view.resize(600, 400);
        view.show();
        QPushButton* open = view.openButton();
        // Measured on the painted view and not on the enabled flag, because a style can leave a
        // disabled button looking active.
        const auto ink = [&] { return strongestInkOf(view.grab().toImage(), &view, open); };
        ASSERT_FALSE(open->isEnabled());
        const double disabled = ink();
        state.load();
        rig.gate->finish(fileURL("a.md"));
        settleResolvers();
        ASSERT_TRUE(open->isEnabled());
        const double enabled = ink();
        // The disabled text must be clearly weaker, not just a little: against an enabled strength
        // of 100 it has to stay below 75.
        EXPECT_LT(disabled, enabled * 0.75) << disabled << " " << enabled;
    }
}

// A preview shown while the appearance switches looks like one opened after the switch: loading,
// failed, and a document the page cannot show.
TEST(FilePreviewWindowTest, APreviewShownThroughASwitchOfTheAppearanceLooksLikeOneOpenedAfterIt)
{
    enum class Shown { loading, failed, unsupported };
    // Returns a maker that builds the same screen each time it is called, so one copy can live
    // through the switch while another is made after it.
    const auto make = [](Shown shown) {
        return [shown]() -> std::unique_ptr<QWidget> {
            auto holder = std::make_unique<QWidget>();
            // The rig ends with this function while the loading screen still waits for its file.
            // That works because the request's functions share the gate and the list.
            PreviewRig rig;
            FilePreviewRequest request = rig.request(QStringLiteral("季度报告.docx"));
            request.byteCount = 248'000;
            request.actions = {[] {}, [] {}, [] {}, [] {}, [] {}, [](const QString&) {}};
            auto* document = new RecordingDocumentPreview;
            // The state and the view are children of the holder, so deleting the holder takes both
            // of them with it.
            auto* state = new FilePreviewState(request, std::unique_ptr<DocumentPreview>(document), holder.get());
            auto* layout = new QVBoxLayout(holder.get());
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new FilePreviewView(state, holder.get()));
            holder->resize(600, 400);
            state->load();
            if (shown == Shown::failed)
                rig.gate->fail();
            if (shown == Shown::unsupported) {
                rig.gate->finish(fileURL("季度报告.docx"));
                // The page has to have received the file first, otherwise the failed state set
                // next would be replaced by loading.
                settleResolvers();
                document->setState(DocumentPreviewState::failed(QStringLiteral("unsupported")));
            }
            settleResolvers();
            return holder;
        };
    };
    const test::ScreenMakers screens = {
        {"loading", make(Shown::loading)}, {"failed", make(Shown::failed)}, {"unsupported", make(Shown::unsupported)}};
    test::compareSwitchedWithMade(screens, [](QWidget& switched, QWidget& made) {
        // The pictures are compared pixel by pixel, so a single colour, icon or style left over
        // from the old appearance is enough to fail.
        EXPECT_EQ(switched.grab().toImage(), made.grab().toImage());
    });
}

// Looks first at the copy alone, its place, name and permissions, and then at a whole window,
// which must delete its copy on closing and leave the stored file where it is.
TEST(FilePreviewWindowTest, APreviewShowsAPrivateCopyThatGoesWithItsWindow)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("scratch"));
    const QString stored = dir.filePath(QStringLiteral("stored"));
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();

    const QUrl copy = runTask(ChatAttachmentPreview::makePrivateCopy(stored, QStringLiteral("txt"), root));
    EXPECT_NE(copy.toLocalFile(), stored);
    // The temporary directory may be reached through a symbolic link, so the path is accepted in
    // its resolved form and as it was given.
    EXPECT_TRUE(copy.toLocalFile().startsWith(QDir(root).canonicalPath() + QLatin1Char('/'))
                || copy.toLocalFile().startsWith(root + QLatin1Char('/')));
    EXPECT_EQ(QFileInfo(copy.toLocalFile()).fileName(), QStringLiteral("preview.txt"));
    // The mask holds each permission beyond reading and writing by the owner, execution by the
    // owner included. None of them may be set on the copy.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther | QFile::ExeOwner;
    EXPECT_EQ(QFile::permissions(copy.toLocalFile()) & others, QFile::Permissions());
    // A name the peer chose never reaches the path.
    const QUrl plain = runTask(ChatAttachmentPreview::makePrivateCopy(stored, QStringLiteral("../../x"), root));
    // An extension with path characters is left out altogether, so the file is just "preview" with
    // no suffix.
    EXPECT_EQ(QFileInfo(plain.toLocalFile()).fileName(), QStringLiteral("preview"));
    // A missing source ends in an exception, which the preview turns into its failed phase as it
    // does for a failed download.
    EXPECT_THROW(runTask(ChatAttachmentPreview::makePrivateCopy(dir.filePath(QStringLiteral("missing")),
                                                                QStringLiteral("txt"), root)),
                 std::exception);

    FilePreviewWindows windows({});
    FilePreviewRequest request;
    request.fileName = QStringLiteral("notes.txt");
    request.resolveURL = [stored, root](std::stop_token) {
        return ChatAttachmentPreview::makePrivateCopy(stored, QStringLiteral("txt"), root);
    };
    request.releaseURL = [root](const QUrl& url) { ChatAttachmentPreview::removePrivateCopy(url, root); };
    windows.show(request);
    FilePreviewWindow* window = windows.window(AttachmentPreviewCategory::text);
    // The spy is attached after show() has already started the resolver. It still sees the change,
    // because the copy's result arrives through the event loop, which runs again only inside
    // wait().
    QSignalSpy phases(window->previewState(), &FilePreviewState::phaseChanged);
    ASSERT_TRUE(phases.wait(5000));
    const QString shown = window->previewState()->phase().url.toLocalFile();
    ASSERT_TRUE(QFile::exists(shown));
    window->close();
    // Checked straight after close() with no loop in between, so the copy must be gone by the time
    // close() returns.
    EXPECT_FALSE(QFile::exists(shown));
    // The copy has a folder of its own, which has to go too or empty folders would pile up under
    // the root.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(shown).path()));
    EXPECT_TRUE(QFile::exists(stored));
}

// The preview's 转发 hands the message to whoever opened the preview; without a receiver the
// menu has none.
TEST(FilePreviewWindowTest, ForwardGoesToWhoeverOpenedThePreview)
{
    MessageRecord message;
    message.msgID = MessageID::random();
    message.kind = QStringLiteral("file");
    std::optional<MessageID> forwarded;
    // The first argument is null, as neither building the request nor forwarding needs it here.
    const FilePreviewRequest request = ChatAttachmentPreview::request(
        nullptr, BlobID::random(), QStringLiteral("notes.txt"), message, QString(),
        [&forwarded](const MessageRecord& shown) { forwarded = shown.msgID; });
    ASSERT_TRUE(request.actions.forward);
    request.actions.forward();
    // The receiver gets the message the preview was opened for, which the action carries with it.
    EXPECT_EQ(forwarded, message.msgID);

    // An empty receiver must leave the action empty as well. An action that wrapped the empty
    // function would look available in the menu and throw when chosen.
    EXPECT_FALSE(ChatAttachmentPreview::request(nullptr, BlobID::random(), QStringLiteral("notes.txt"), message,
                                                QString(), {})
                     .actions.forward);
}

#include "FilePreviewStateTest.moc"
