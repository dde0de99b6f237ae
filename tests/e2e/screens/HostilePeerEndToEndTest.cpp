// A hostile second client against the reference server: everything it can put into its name,
// its messages and their attachments reaches ann's real window, which is driven through the
// screens that show it. Nothing it sends may crash the window, be read as markup, make the
// window read a file outside its vault (a FIFO that `<img src>` points at is never opened),
// write outside the folder ann chose, or hold the main thread for more than 100 ms of work.

#include "Tessarin/App/AppFeatureSections.h"
#include "tests/chat/ChatInstallation.h"

#include "Platform/Crypto/SecureRandom.h"
#include "Tessarin/Attachments/AttachmentSaveJob.h"
#include "Tessarin/Chat/Bubbles/AttachmentBubble.h"
#include "Tessarin/Chat/Bubbles/VoiceBubble.h"
#include "Tessarin/Chat/ChatsSection.h"
#include "Tessarin/Chat/Conversation/ChatHeaderBar.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/ConversationTimeline.h"
#include "Tessarin/Chat/List/ConversationListView.h"
#include "Tessarin/Chat/Sidebar/ChatInfoSidebar.h"
#include "Tessarin/Contacts/GroupInfoPanel.h"
#include "Tessarin/Contacts/GroupMemberGrid.h"
#include "Tessarin/Design/SectionState.h"
#include "Tessarin/Favorites/FavoriteDetailView.h"
#include "Tessarin/Favorites/FavoritesView.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Media/MediaGalleryWindow.h"
#include "Tessarin/Media/MediaGalleryWindowController.h"
#include "Tessarin/Media/MediaGalleryWindowHook.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/ChatSessionEngine.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/MomentsView.h"
#include "Tessarin/Platform/Notifications/FreedesktopNotifications.h"
#include "Tessarin/Platform/Notifications/MessageTonePlayer.h"
#include "Tessarin/Platform/Notifications/NotificationBridge.h"
#include "Tessarin/Preferences/FileDialogFolder.h"
#include "Tessarin/Shell/RootView.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinCore/Text/VisibleName.h"
#include "TessarinKit/API/BlobRecords.h"
#include "TessarinKit/Messaging/AttachmentService.h"
#include "TessarinKit/Session/ChatSession.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/settings/FakeNotificationServer.h"
#include "tests/settings/PrivateBus.h"
#include "tests/support/InstrumentedTime.h"
#include "tests/support/EncodedPicture.h"
#include "tests/support/MainThreadStallMeter.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tools/testserver/TestServer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QDBusConnection>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QSignalSpy>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>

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

// What a reader sees of a text shown in a place of this format. Rich text that still holds an
// <img> is never laid out here (it would load the picture): it shows nothing literally.
QString displayedText(const QString& text, Qt::TextFormat format)
{
    if (!readAsMarkup(text, format))
        return text;
    if (text.contains(QStringLiteral("<img"), Qt::CaseInsensitive))
        return {};
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// One shown text and where it is.
struct ShownText {
    QString text;
    Qt::TextFormat format;
    QString where;
};

// Every text the window and its visible windows show: labels, tooltips, the text of message
// boxes and the display and tooltip data of list rows.
QList<ShownText> shownTexts(const QWidget* top, bool otherWindows)
{
    QList<QWidget*> widgets{const_cast<QWidget*>(top)};
    widgets.append(top->findChildren<QWidget*>());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (otherWindows && w->isVisible() && w != top) {
            widgets.append(w);
            widgets.append(w->findChildren<QWidget*>());
        }
    }
    QList<ShownText> shown;
    for (const QWidget* widget : widgets) {
        const QString name = QString::fromLatin1(widget->metaObject()->className());
        shown.append({widget->toolTip(), Qt::AutoText, name + QStringLiteral(" tooltip")});
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            shown.append({label->text(), label->textFormat(), name + QStringLiteral(" text")});
        // Message texts are documents built of plain characters.
        if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
            shown.append({edit->toPlainText(), Qt::PlainText, name + QStringLiteral(" text")});
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget); view && view->model()) {
            const QAbstractItemModel* rows = view->model();
            for (int row = 0; row < rows->rowCount(); ++row) {
                const QModelIndex index = rows->index(row, 0);
                shown.append({index.data(Qt::ToolTipRole).toString(), Qt::AutoText, name + QStringLiteral(" row tooltip")});
                // Row text is drawn by delegates as plain text.
                shown.append({index.data(Qt::DisplayRole).toString(), Qt::PlainText, name + QStringLiteral(" row")});
            }
        }
    }
    return shown;
}

// Whether some text of `place` shows `text` literally (a long one may be cut after it).
bool showsLiterally(const QWidget* place, const QString& text)
{
    for (const ShownText& shown : shownTexts(place, false))
        if (displayedText(shown.text, shown.format).contains(text))
            return true;
    return false;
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
        ann.open(server.baseUrl(), QStringLiteral("ann"), [this](AppModelEnvironment& e) { prepareAnn(e); });
        mallory.open(server.baseUrl(), malloryName());
        ASSERT_TRUE(runTask(mallory.model->addFriend(ann.model->identity()->userID.hex())));
        root = std::make_unique<RootView>(ann.model.get(), nullptr, appFeatureSections({.model = ann.model.get()}), nullptr, nullptr);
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
    // What ann's model is built over, beyond her folder and keychain.
    virtual void prepareAnn(AppModelEnvironment&) {}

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
    // The name as every screen shows it: the markup as typed, the override left out.
    QString shownName() const { return visibleName(markupName()); }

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
        unmetered([&] {
            for (const ShownText& shown : shownTexts(top, true)) {
                if (shown.text.contains(QStringLiteral("<img"))) {
                    EXPECT_FALSE(readAsMarkup(shown.text, shown.format)) << shown.where.toStdString();
                }
            }
        });
    }
    // The peer's text is shown, as typed, in this place of the window.
    void expectShownLiterally(const QWidget* place, const QString& text, const char* where)
    {
        ASSERT_TRUE(place) << where;
        unmetered([&] { EXPECT_TRUE(showsLiterally(place, text)) << where << ": " << text.left(80).toStdString(); });
    }
    // The test's own reading of the window is no work of the window's: the meter stops meanwhile.
    void unmetered(const std::function<void()>& inspect)
    {
        stalls.stop();
        longestWorkMillis = std::max(longestWorkMillis, stalls.longestWorkMillis());
        inspect();
        stalls.start();
    }
    // What the tooltip of resting the mouse at `at` on `target` shows.
    QString toolTipShownOver(QWidget* target, QPoint at = QPoint(20, 20))
    {
        QHelpEvent hover(QEvent::ToolTip, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &hover);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* tip = qobject_cast<QLabel*>(top); tip && tip->objectName() == QLatin1String("qtooltip_label")
                                                        && tip->isVisible()) {
                tip->grab();
                QString shown;
                unmetered([&] {
                    EXPECT_FALSE(tip->text().contains(QStringLiteral("<img")) && readAsMarkup(tip->text(), tip->textFormat()));
                    shown = displayedText(tip->text(), tip->textFormat());
                });
                QToolTip::hideText();
                return shown;
            }
        }
        return {};
    }

    // What every case ends with: nothing read from the FIFO, no long stall.
    void expectQuietWindow()
    {
        // Painted as the screen would paint it: rich text loads its pictures when it is drawn.
        // Each window paints in an event of its own, as on screen.
        root->grab();
        QCoreApplication::processEvents();
        for (const QPointer<QWidget> window : QApplication::topLevelWidgets()) {
            if (window && window->isVisible()) {
                window->grab();
                QCoreApplication::processEvents();
            }
        }
        EXPECT_FALSE(fifo.opened()) << "the window opened the FIFO an <img src> points at";
        stalls.stop();
        EXPECT_LT(std::max(longestWorkMillis, stalls.longestWorkMillis()), instrumentedTimeBound(100))
            << "the main thread worked without a break for that long";
    }

    testserver::TestServer server;
    FifoTripwire fifo;
    ChatInstallation ann;
    ChatInstallation mallory;
    std::unique_ptr<RootView> root;
    MainThreadStallMeter stalls;
    double longestWorkMillis = 0; // before the meter's last start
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
    const QByteArray bmp = encodedPicture(64, 64, "BMP");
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

    LocalImageThumbnailLoader thumbnails;
    MomentsView feed(ann.model.get(), &thumbnails, nullptr);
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

// Mallory's own name is markup: an <img> of the FIFO and of /dev/zero and a direction override,
// within the 64 characters the reference server takes for a name.
class HostileNamedPeerEndToEndTest : public HostilePeerEndToEndTest {
protected:
    QString malloryName() const override { return markupName(); }
    ~HostileNamedPeerEndToEndTest() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("hostile-notify-server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("hostile-notify-client"));
    }
    // Ann's notifications go the application's way, through its bridge and its D-Bus connection,
    // to a notification server of the test's own.
    void prepareAnn(AppModelEnvironment& environment) override
    {
        if (!PrivateBus::daemonInstalled())
            return;
        // What the common servers say: they read markup and play sounds.
        notificationServer.caps = {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("sound")};
        const QString address = bus.start();
        ASSERT_FALSE(address.isEmpty()) << "the bus did not start";
        QDBusConnection serverBus = QDBusConnection::connectToBus(address, QStringLiteral("hostile-notify-server"));
        QDBusConnection clientBus = QDBusConnection::connectToBus(address, QStringLiteral("hostile-notify-client"));
        ASSERT_TRUE(serverBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(serverBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notificationServer,
                                             QDBusConnection::ExportAllSlots));
        environment.notifications = std::make_shared<NotificationBridge>(
            std::make_shared<FreedesktopNotifications>(clientBus), nullptr, std::make_shared<MessageTonePlayer>(),
            nullptr);
    }

    UserID malloryID() const { return mallory.model->identity()->userID; }
    PrivateBus bus;
    FakeNotificationServer notificationServer;
    // The information panel of the conversation open in ann's window, once built.
    ChatInfoSidebar* openInformation(ChatView* page)
    {
        page->setShowingChatInfo(true);
        settle(page);
        ChatInfoSidebar* sidebar = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sidebar = page->findChild<ChatInfoSidebar*>();
            return sidebar && !sidebar->loadingGroup();
        }));
        return sidebar;
    }
};

// The name reaches the conversation list, the chat title and the information panel; a group
// the peer names with markup and a very long name reaches the same places, and the member grid
// and the removal question name the peer. Everything as typed (less its override), nothing loaded.
TEST_F(HostileNamedPeerEndToEndTest, NamesAndGroupNamesAreShownAsTypedInTheListTitlePanelGridAndQuestion)
{
    ChatView* page = openAfterGreeting();
    ASSERT_TRUE(page);
    ChatInfoSidebar* sidebar = openInformation(page);
    ASSERT_TRUE(sidebar);
    expectShownLiterally(root->chatsSection()->list(), shownName(), "the conversation list");
    expectShownLiterally(page->header(), shownName(), "the chat title");
    expectShownLiterally(sidebar, shownName(), "the information panel");
    expectNoMarkupRead(root.get());

    // Ann's group with mallory, whom she makes an administrator; mallory renames it.
    const std::optional<ConversationID> group =
        runTask(ann.model->createGroup(QStringLiteral("家人"), QList<UserID>{malloryID()}));
    ASSERT_TRUE(group);
    ASSERT_TRUE(runTask(ann.model->setGroupAdmin(malloryID(), true, *group)));
    ASSERT_TRUE(waitUntil([&] {
        for (const ConversationRecord& c : mallory.model->conversations())
            if (c.convID == *group)
                return true;
        return false;
    }));
    const QString groupName = markup() + QString(100000, u'群');
    ASSERT_TRUE(waitUntil([&] { return runTask(mallory.model->renameGroup(*group, groupName)); }));
    ASSERT_TRUE(waitUntil([&] { return ann.model->conversationTitle(*group) == visibleName(groupName); }));

    ann.model->setSelectedConversation(*group);
    ASSERT_TRUE(waitUntil([&] {
        page = qobject_cast<ChatView*>(root->chatsSection()->conversationPage());
        return page && page->conversationID() == *group;
    }));
    settle(page);
    sidebar = openInformation(page);
    ASSERT_TRUE(sidebar);
    GroupInfoPanel* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        panel = sidebar->findChild<GroupInfoPanel*>();
        return panel && panel->inputs().isAdmin && panel->canRemove(malloryID());
    }));
    expectShownLiterally(root->chatsSection()->list(), visibleName(markup()), "the group's row");
    expectShownLiterally(page->header(), visibleName(markup()), "the group's title");
    expectShownLiterally(panel->grid(), shownName(), "the member grid");
    QAbstractItemView* grid = panel->grid();
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
        const QRect tile = grid->visualRect(grid->model()->index(row, 0));
        if (!tile.isEmpty())
            toolTipShownOver(grid->viewport(), tile.center());
    }

    panel->setRemovingMembers(true);
    panel->chooseMember(malloryID());
    QMessageBox* question = panel->removeConfirmation();
    ASSERT_TRUE(question);
    expectShownLiterally(question, shownName(), "the removal question");
    expectNoMarkupRead(root.get());
    question->reject();
    expectQuietWindow();
}

// File names that climb out of the folder, hide themselves in the home folder, carry markup or
// run very long: each card's tooltip shows the name as typed, and 另存为 from its menu proposes
// one plain file name in the folder ann chose last, where the copy lands and nowhere else.
TEST_F(HostilePeerEndToEndTest, FileNamesAreShownAsTypedAndSavedOnlyIntoTheChosenFolder)
{
    TempFolder place;
    const QString chosen = place.filePath(QStringLiteral("saved/here"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    FileDialogFolder::remember(chosen);
    const QString autostart = QDir::home().filePath(QStringLiteral(".config/autostart/x.desktop"));
    ASSERT_FALSE(QFile::exists(autostart));

    ChatView* page = openAfterGreeting();
    ASSERT_TRUE(page);
    const struct {
        const char* label;
        QString name;
        std::optional<QString> proposed; // the name 另存为 proposes, where it is fixed
    } files[] = {
        {"parent folders", QStringLiteral("../../x"), QStringLiteral("x")},
        {"a hidden autostart entry", QStringLiteral(".config/autostart/x.desktop"), QStringLiteral("x.desktop")},
        {"markup", QStringLiteral("a<img src=\"") + fifo.path() + QStringLiteral("\"><b>b</b>&amp;.txt"), std::nullopt},
        {"a direction override and length", QChar(0x202E) + QStringLiteral("fdp.") + QString(60000, u'长') + QStringLiteral(".exe"),
         std::nullopt},
        {"one word of length", QString(60000, u'w') + QStringLiteral(".txt"), std::nullopt},
    };
    for (const auto& f : files)
        sendAttachment(MessagePayload::Kind::file, "[Desktop Entry]\nExec=sh -c 'touch /tmp/owned'\n",
                       [&](MessagePayload::Attachment& a) {
                           a.mime = QStringLiteral("application/octet-stream");
                           a.name = f.name;
                       });
    ASSERT_TRUE(receivedOfKind(QStringLiteral("file"), int(std::size(files))));
    // Small files are fetched by the automatic downloads.
    const auto cardOf = [&](const QString& name) -> AttachmentBubble* {
        for (AttachmentBubble* card : page->findChildren<AttachmentBubble*>())
            if (card->inputs().name == name && card->state() == AttachmentState::ready && card->inputs().localURL)
                return card;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] {
        settle(page);
        return std::all_of(std::begin(files), std::end(files), [&](const auto& f) { return cardOf(f.name) != nullptr; });
    }));

    QStringList proposals;
    for (const auto& f : files) {
        SCOPED_TRACE(f.label);
        settle(page);
        AttachmentBubble* card = cardOf(f.name);
        ASSERT_TRUE(card);
        // A downloaded card's tooltip gives its stored copy, which stays inside ann's vault.
        const QString stored = toolTipShownOver(card);
        EXPECT_EQ(stored, card->inputs().localURL->toLocalFile());
        EXPECT_TRUE(QFileInfo(stored).canonicalFilePath().startsWith(QDir(ann.folder.path()).canonicalPath() + u'/'))
            << stored.toStdString();

        std::unique_ptr<QMenu> menu(card->makeContextMenu());
        QAction* saveAs = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("另存为…"))
                saveAs = action;
        ASSERT_TRUE(saveAs);
        saveAs->trigger();
        QFileDialog* dialog = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(top); d && d->isVisible())
                dialog = d;
        ASSERT_TRUE(dialog);
        ASSERT_EQ(dialog->selectedFiles().size(), 1);
        const QFileInfo proposed(dialog->selectedFiles().first());
        EXPECT_EQ(proposed.absoluteDir().canonicalPath(), QDir(chosen).canonicalPath());
        const QString name = proposed.fileName();
        EXPECT_FALSE(name.isEmpty() || name.startsWith(u'.') || name.contains(u'/') || name.contains(QChar(0x202E)))
            << name.toStdString();
        EXPECT_LE(name.toUtf8().size(), 255);
        if (f.proposed) {
            EXPECT_EQ(name, *f.proposed);
        }
        proposals.append(name);

        ASSERT_EQ(ann.model->findChildren<AttachmentSaveJob*>(Qt::FindDirectChildrenOnly).size(), 0);
        static_cast<QDialog*>(dialog)->accept();
        const QList<AttachmentSaveJob*> jobs = ann.model->findChildren<AttachmentSaveJob*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(jobs.size(), 1);
        QSignalSpy finished(jobs.first(), &AttachmentSaveJob::finished);
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_FALSE(finished.first().first().toBool()) << "the copy failed";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    proposals.sort();
    QStringList saved = QDir(chosen).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    saved.sort();
    EXPECT_EQ(saved, proposals);
    EXPECT_EQ(QDir(place.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("saved")});
    EXPECT_EQ(QDir(place.filePath(QStringLiteral("saved"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("here")});
    EXPECT_FALSE(QFile::exists(autostart));
    expectNoMarkupRead(root.get());
    expectQuietWindow();
}

// Mallory's markup name and a long text of markup, with a picture under a markup name, reach
// ann's notifications, the gallery and the favorites' details.
TEST_F(HostileNamedPeerEndToEndTest, NotificationsTheGalleryAndFavoritesShowThePeersTextsAsTyped)
{
    LocalImageThumbnailLoader thumbnails;
    if (!PrivateBus::daemonInstalled())
        GTEST_SKIP() << "dbus-daemon is not installed";
    // Ann knows the conversation before the hostile texts come, so their notifications carry its title.
    runTask(malloryEngine().sendText(annID(), QStringLiteral("你好")));
    ASSERT_TRUE(waitUntil([&] {
        return !ann.model->conversations().empty()
            && ann.model->conversationTitle(ann.model->conversations().front().convID) == shownName();
    }));
    const qsizetype earlier = notificationServer.notified.size();
    const QString text = markup() + QString(300000, u'n');
    runTask(malloryEngine().sendText(annID(), text));
    const QByteArray png = encodedPicture(64, 64, "PNG");
    const QString pictureName = QStringLiteral("p<img src=\"") + fifo.path() + QStringLiteral("\">.png");
    sendAttachment(MessagePayload::Kind::image, png, [&](MessagePayload::Attachment& a) {
        a.mime = QStringLiteral("image/png");
        a.name = pictureName;
        a.w = 64;
        a.h = 64;
    });

    // Both arrived while no conversation was open: each is a notification of bounded length
    // whose title names mallory and whose body, read as the server reads it, is the text as typed.
    ASSERT_TRUE(waitUntil([&] { return notificationServer.notified.size() >= earlier + 2; }));
    bool textShown = false;
    for (const FakeNotificationServer::Notified& n : notificationServer.notified.mid(earlier)) {
        EXPECT_FALSE(n.body.contains(u'<')) << n.body.left(200).toStdString(); // no markup, no picture to load
        QTextDocument document;
        document.setHtml(n.body);
        const QString body = document.toPlainText();
        EXPECT_EQ(n.summary, shownName());
        EXPECT_LE(body.size(), 500);
        textShown = textShown || body.contains(markup());
    }
    EXPECT_TRUE(textShown);

    ChatView* page = openMallorysConversation();
    ASSERT_TRUE(page);
    ASSERT_TRUE(receivedOfKind(QStringLiteral("image"), 1));
    std::optional<AttachmentRecord> picture;
    ASSERT_TRUE(waitUntil([&] {
        settle(page);
        for (const AttachmentRecord& a : ann.model->attachments())
            if (a.state == AttachmentState::ready && a.localPath)
                picture = a;
        return picture.has_value();
    }));

    runTask(ann.model->openAttachmentMediaGallery(picture->blobID));
    ASSERT_TRUE(waitUntil([&] {
        MediaGalleryWindowController* gallery = root->findChild<MediaGalleryWindowHook*>()->window().current();
        return gallery && gallery->isVisible();
    }));
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents();
    expectNoMarkupRead(root.get());
    root->findChild<MediaGalleryWindowHook*>()->window().current()->grab();
    root->findChild<MediaGalleryWindowHook*>()->window().current()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const std::optional<MessageRecord> said = ann.find(text);
    ASSERT_TRUE(said);
    runTask(ann.model->favoriteMessage(*said));
    for (const MessageRecord& m : ann.model->messages())
        if (m.kind == QStringLiteral("image"))
            runTask(ann.model->favoriteMessage(m));
    ASSERT_TRUE(waitUntil([&] { return ann.model->filteredFavorites().size() == 2; }));
    for (const FavoriteRecord& favorite : ann.model->filteredFavorites()) {
        const bool isPicture = favorite.kind == FavoriteKind::image;
        SCOPED_TRACE(isPicture ? "the picture" : "the text");
        FavoriteDetailView detail(ann.model.get(), favorite, &thumbnails, nullptr, {}, {});
        detail.show();
        if (isPicture) {
            EXPECT_TRUE(waitUntil([&] { return detail.imagePreview() != nullptr; })); // decoded off the main thread
        }
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        expectShownLiterally(detail.sourceLabel(), shownName(), "where the favorite came from");
        if (!isPicture)
            expectShownLiterally(&detail, markup(), "the favorite's text");
        expectNoMarkupRead(&detail);
        detail.grab();
    }
    // The list draws each favorite as a card of a few lines, the text's one word of 300,000 letters too.
    SectionState section;
    FavoritesView favorites(ann.model.get(), &section, &thumbnails, nullptr, {}, {});
    favorites.resize(900, 600);
    favorites.show();
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(favorites.showsEmptyState());
    expectNoMarkupRead(&favorites);
    favorites.grab();
    expectQuietWindow();
}

} // namespace
} // namespace tessarin::test
