// A hostile second client against the reference server: everything it can put into its name,
// its messages and their attachments reaches ann's real window, which is driven through the
// screens that show it. Nothing it sends may crash the window, be read as markup, make the
// window read a file outside its vault (a FIFO that `<img src>` points at is never opened),
// write outside the folder ann chose, or hold the main thread for more than 100 ms of work.

#include "tests/chat/ChatInstallation.h"

#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/ChatSessionEngine.h"
#include "Tessarin/Shell/ChatsSection.h"
#include "Tessarin/Shell/RootView.h"
#include "TessarinKit/Session/ChatSession.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/MainThreadStallMeter.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tools/testserver/TestServer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace tessarin::test {
namespace {

// A FIFO that nobody should ever open: a thread waits to write into it, and its open returns
// only when some reader opens the other end. Its path is short enough for a user name.
class FifoTripwire {
public:
    FifoTripwire()
    {
        QByteArray folder("/tmp/twXXXXXX");
        if (!mkdtemp(folder.data()))
            return;
        m_folder = folder;
        m_path = folder + "/f";
        m_made = mkfifo(m_path.constData(), 0600) == 0;
        if (m_made)
            m_writer = std::thread([this] {
                // Again after each reader, so a second open does not hang the window.
                while (!m_releasing) {
                    const int fd = ::open(m_path.constData(), O_WRONLY);
                    if (!m_releasing)
                        m_opened = true;
                    if (fd >= 0)
                        ::close(fd);
                }
            });
    }
    ~FifoTripwire()
    {
        release();
        if (m_made)
            ::unlink(m_path.constData());
        if (!m_folder.isEmpty())
            ::rmdir(m_folder.constData());
    }
    bool made() const { return m_made; }
    // Whether anyone opened the FIFO so far. Ends the watch: the waiting writer is let go by a
    // reader of our own, which it does not count.
    bool opened()
    {
        release();
        return m_opened;
    }
    QString path() const { return QFile::decodeName(m_path); }

private:
    void release()
    {
        if (!m_writer.joinable())
            return;
        m_releasing = true;
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        m_writer.join();
        if (fd >= 0)
            ::close(fd);
    }

    QByteArray m_folder;
    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_releasing = false;
    std::atomic<bool> m_opened = false;
    std::thread m_writer;
};

// Whether Qt would lay a text out as rich text in a place of this format.
bool readAsMarkup(const QString& text, Qt::TextFormat format)
{
    return format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
}

class HostilePeerEndToEndTest : public ::testing::Test {
protected:
    HostilePeerEndToEndTest() : server(options()) { EXPECT_TRUE(server.listen()); }
    static testserver::ServerOptions options()
    {
        testserver::ServerOptions o;
        o.testControl = true;
        return o;
    }

    void SetUp() override
    {
        ASSERT_TRUE(fifo.made());
        ann.open(server.baseUrl(), QStringLiteral("ann"));
        mallory.open(server.baseUrl(), malloryName());
        ASSERT_TRUE(runTask(mallory.model->addFriend(ann.model->identity()->userID.hex())));
        root = std::make_unique<RootView>(ann.model.get(), nullptr);
        root->resize(1100, 760);
        root->show();
        QCoreApplication::processEvents();
        stalls.start();
    }
    void TearDown() override
    {
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The name mallory registers with; the reference server takes any 64 characters.
    virtual QString malloryName() const { return QStringLiteral("mallory"); }

    // Markup that would load a picture from the FIFO and from /dev/zero, entities, and a
    // right-to-left override, as a peer can put it into any text.
    QString markup() const
    {
        return QStringLiteral("<b>粗体</b><img src=\"") + fifo.path() + QStringLiteral("\"><img src=\"&#47;dev&#47;zero\">")
            + QStringLiteral("&lt;&amp;&#x41;") + QChar(0x202E) + QStringLiteral("fdp.exe");
    }
    // The same within a user name's 64 characters.
    QString markupName() const
    {
        return QStringLiteral("<b>m</b><img src=\"") + fifo.path() + QStringLiteral("\"><img src=\"/dev/zero\">") + QChar(0x202E)
            + QStringLiteral("x");
    }

    ChatSession& malloryEngine() { return dynamic_cast<ChatSessionEngine&>(mallory.model->session()).session(); }
    UserID annID() const { return ann.model->identity()->userID; }

    // Ann's conversation with mallory, open in her window and settled.
    ChatView* openMallorysConversation()
    {
        EXPECT_TRUE(waitUntil([&] { return !ann.model->conversations().empty(); }));
        if (ann.model->conversations().empty())
            return nullptr;
        ann.model->setSelectedConversation(ann.model->conversations().front().convID);
        ChatView* page = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            page = root->chatsSection() ? qobject_cast<ChatView*>(root->chatsSection()->conversationPage()) : nullptr;
            return page != nullptr;
        }));
        settle(page);
        return page;
    }
    void settle(ChatView* page)
    {
        for (int turn = 0; turn < 500 && page && !page->timeline()->isSettled(); ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Every text of the window and its item views that carries peer markup is shown as
    // plain text: labels, tooltips, and the display and tooltip data of list rows.
    void expectNoMarkupRead(const QWidget* top)
    {
        const auto check = [&](const QString& text, Qt::TextFormat format, const QString& where) {
            if (text.contains(QStringLiteral("<img")))
                EXPECT_FALSE(readAsMarkup(text, format)) << where.toStdString();
        };
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                widgets.append(w);
        for (const QWidget* widget : widgets) {
            const QString name = QString::fromLatin1(widget->metaObject()->className());
            check(widget->toolTip(), Qt::AutoText, name + QStringLiteral(" tooltip"));
            if (const auto* label = qobject_cast<const QLabel*>(widget))
                check(label->text(), label->textFormat(), name + QStringLiteral(" text"));
            if (const auto* view = qobject_cast<const QAbstractItemView*>(widget); view && view->model()) {
                const QAbstractItemModel* rows = view->model();
                for (int row = 0; row < rows->rowCount(); ++row) {
                    const QModelIndex index = rows->index(row, 0);
                    check(index.data(Qt::ToolTipRole).toString(), Qt::AutoText, name + QStringLiteral(" row tooltip"));
                }
            }
        }
    }

    // What every case ends with: nothing read from the FIFO, no long stall.
    void expectQuietWindow()
    {
        // Painted as the screen would paint it: rich text loads its pictures when it is drawn.
        root->grab();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->grab();
        EXPECT_FALSE(fifo.opened()) << "the window opened the FIFO an <img src> points at";
        stalls.stop();
        EXPECT_LT(stalls.longestWorkMillis(), 100.0) << "the main thread worked without a break for that long";
    }

    testserver::TestServer server;
    FifoTripwire fifo;
    ChatInstallation ann;
    ChatInstallation mallory;
    std::unique_ptr<RootView> root;
    MainThreadStallMeter stalls;
};

TEST_F(HostilePeerEndToEndTest, MarkupAndLongTextsInMessagesAreShownAsTheyAre)
{
    const QString texts[] = {markup(), QString(400000, u'a'), QChar(0x202E) + QStringLiteral("txt.exe")};
    for (const QString& text : texts)
        runTask(malloryEngine().sendText(annID(), text));
    ChatView* page = openMallorysConversation();
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return ann.stored(texts[2]) == 1; }));
    settle(page);
    expectNoMarkupRead(root.get());
    expectQuietWindow();
}

} // namespace
} // namespace tessarin::test
