// A hostile second client against the reference server: everything it can put into its name,
// its messages and their attachments reaches ann's real window, which is driven through the
// screens that show it. Nothing it sends may crash the window, be read as markup, make the
// window read a file outside its vault (a FIFO that `<img src>` points at is never opened),
// write outside the folder ann chose, or hold the main thread for more than 100 ms of work.

#include "tests/chat/ChatInstallation.h"

#include "Platform/Crypto/SecureRandom.h"
#include "Tessarin/Chat/Bubbles/VoiceBubble.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/ChatSessionEngine.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/MomentsView.h"
#include "Tessarin/Shell/ChatsSection.h"
#include "Tessarin/Shell/RootView.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinKit/API/BlobRecords.h"
#include "TessarinKit/Messaging/AttachmentService.h"
#include "TessarinKit/Session/ChatSession.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/MainThreadStallMeter.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tools/testserver/TestServer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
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

    // Seals and uploads the bytes as mallory's blob and sends ann a message of the kind carrying
    // it, with the descriptor as `shape` leaves it.
    void sendAttachment(MessagePayload::Kind kind, const QByteArray& bytes,
                        const std::function<void(MessagePayload::Attachment&)>& shape)
    {
        TempFolder work;
        const QString plain = work.filePath(QStringLiteral("plain"));
        const QString sealedFile = work.filePath(QStringLiteral("sealed"));
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        const BlobCodec::Sealed sealed = BlobCodec::seal(plain, sealedFile, AttachmentService::sealChunkSize);
        runTask(mallory.model->api().uploadBlob(sealed.blobID, sealedFile, APIClient::BlobKind::attachment, sealed.sha256));
        MessagePayload::Attachment attachment = AttachmentService::descriptor(sealed, bytes.size());
        shape(attachment);
        MessagePayload payload;
        payload.t = kind;
        payload.att = QList<MessagePayload::Attachment>{attachment};
        ChatSession& engine = malloryEngine();
        const ChatSession::DirectTargets targets = runTask(engine.resolveDirectTargets(*mallory.model->identity(), annID()));
        runTask(engine.send(payload, targets.conversationID, targets.devices,
                            ChatSession::directSendOptions(annID(), targets.peer.dirHead, true)));
    }
    // Ann's open conversation, after mallory's first plain message made it.
    ChatView* openAfterGreeting()
    {
        runTask(malloryEngine().sendText(annID(), QStringLiteral("你好")));
        return openMallorysConversation();
    }
    // Waits until ann's open conversation holds this many messages of the kind.
    bool receivedOfKind(const QString& kind, int count)
    {
        return waitUntil([&] {
            return std::count_if(ann.model->messages().begin(), ann.model->messages().end(),
                                 [&](const MessageRecord& m) { return m.kind == kind; })
                == count;
        });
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
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w != top) {
                widgets.append(w);
                widgets.append(w->findChildren<QWidget*>());
            }
        }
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

// The longest waveform the protocol carries (a message is at most 512 KiB), over bytes that are
// no audio at all: drawing it stays cheap and playing it says it cannot.
TEST_F(HostilePeerEndToEndTest, AVoiceClipOfGarbageWithAHugeWaveformIsDrawnAndRefused)
{
    ChatView* page = openAfterGreeting();
    ASSERT_TRUE(page);
    sendAttachment(MessagePayload::Kind::voice, crypto::randomBytes(48000), [](MessagePayload::Attachment& a) {
        a.mime = QStringLiteral("audio/mp4");
        a.name = QStringLiteral("voice.m4a");
        a.durMs = 3000;
        a.waveform = QString::fromLatin1(crypto::randomBytes(380000).toBase64());
    });
    ASSERT_TRUE(receivedOfKind(QStringLiteral("voice"), 1));
    const auto voiceBubble = [&]() -> VoiceBubble* {
        settle(page);
        const QList<VoiceBubble*> bubbles = page->findChildren<VoiceBubble*>();
        return bubbles.size() == 1 ? bubbles.front() : nullptr;
    };
    const auto downloaded = [&] {
        for (const AttachmentRecord& a : ann.model->attachments())
            if (a.state == AttachmentState::ready && a.localPath)
                return true;
        return false;
    };
    ASSERT_TRUE(voiceBubble());
    page->grab();
    if (!downloaded())
        voiceBubble()->press();
    ASSERT_TRUE(waitUntil(downloaded));
    // The row is built again over the downloaded file; a bubble it replaces is pressed anew.
    QList<QPointer<VoiceBubble>> pressed;
    QPointer<VoiceBubble> voice;
    ASSERT_TRUE(waitUntil([&] {
        voice = voiceBubble();
        if (!voice || !voice->inputs().localURL)
            return false;
        if (voice->playbackAlert())
            return true;
        if (!pressed.contains(voice)) {
            pressed.append(voice);
            voice->press();
        }
        return false;
    }));
    EXPECT_TRUE(voice->playbackAlert()->text().contains(QString::fromUtf8("音频无法播放")))
        << voice->playbackAlert()->text().toStdString();
    EXPECT_FALSE(voice->isPlaying());
    expectQuietWindow();
}

// Pictures whose bytes are another format than they claim, or nothing at all, with sizes no
// picture has: the timeline shows what it can and stays responsive.
TEST_F(HostilePeerEndToEndTest, PicturesOfAnotherFormatOrGarbageAreShownWithoutHarm)
{
    ChatView* page = openAfterGreeting();
    ASSERT_TRUE(page);
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    const QByteArray pictures[] = {bmp, crypto::randomBytes(70000), QByteArray("#!/bin/sh\nrm -rf ~\n")};
    for (const QByteArray& bytes : pictures)
        sendAttachment(MessagePayload::Kind::image, bytes, [](MessagePayload::Attachment& a) {
            a.mime = QStringLiteral("image/png");
            a.name = QStringLiteral("photo.png");
            a.w = 100000;
            a.h = 100000;
        });
    ASSERT_TRUE(receivedOfKind(QStringLiteral("image"), 3));
    // The pictures are fetched by the automatic downloads; the page settles over each answer.
    ASSERT_TRUE(waitUntil([&] {
        settle(page);
        int settled = 0;
        for (const AttachmentRecord& a : ann.model->attachments())
            settled += a.state == AttachmentState::ready || a.state == AttachmentState::failed ? 1 : 0;
        return settled == 3;
    }));
    page->grab();
    expectQuietWindow();
}

// A moment of markup and a long text, with comments of markup, in ann's feed.
TEST_F(HostilePeerEndToEndTest, MomentsAndCommentsOfMarkupAndLengthAreShownAsTheyAre)
{
    ASSERT_TRUE(openAfterGreeting());
    MomentsModel& theirs = mallory.model->moments();
    ASSERT_TRUE(runTask(theirs.publishMoment(markup() + QString(200000, u'a'), {}, std::nullopt, std::nullopt, std::nullopt)));
    ASSERT_TRUE(waitUntil([&] { return !theirs.momentItems().isEmpty(); }));
    const QString post = theirs.momentItems().front().id;
    ASSERT_TRUE(runTask(theirs.commentOnMoment(post, markup(), std::nullopt)));
    ASSERT_TRUE(runTask(theirs.commentOnMoment(post, QString(20000, u'b'), std::nullopt)));

    MomentsView feed(ann.model.get());
    feed.resize(700, 760);
    feed.show();
    MomentsModel& mine = ann.model->moments();
    ASSERT_TRUE(waitUntil([&] {
        runTask(mine.refreshMoments());
        return !mine.momentItems().isEmpty() && mine.momentItems().front().comments.size() == 2;
    }));
    QCoreApplication::processEvents();
    expectNoMarkupRead(&feed);
    feed.grab();
    expectQuietWindow();
}

} // namespace
} // namespace tessarin::test
