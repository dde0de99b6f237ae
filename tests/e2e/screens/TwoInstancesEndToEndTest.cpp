// Two complete application windows in one process, each assembled by TessarinApp as the program
// assembles its one, under its own instance name, against one reference server. Everything a
// user does happens through the widgets: registering on the first-run page, adding the friend
// from the list's add menu, typing in the composer, opening the conversation from the list.
//
// The program reads TESSARIN_INSTANCE and TESSARIN_SERVER while it is assembled, and its folders
// from the XDG variables; the fixture sets them around each assembly as two processes would see
// them, with the folders in one scratch home.

#include "Platform/Keychain/MemoryKeychainBackend.h"
#include "Tessarin/Account/OnboardingView.h"
#include "Tessarin/Account/ProfileView.h"
#include "Tessarin/App/MainWindow.h"
#include "Tessarin/App/TessarinApp.h"
#include "Tessarin/Chat/Bubbles/ImageAttachmentBubble.h"
#include "Tessarin/Chat/Bubbles/MessageBubble.h"
#include "Tessarin/Chat/ChatsSection.h"
#include "Tessarin/Chat/Conversation/ChatView.h"
#include "Tessarin/Chat/Conversation/Composer.h"
#include "Tessarin/Chat/List/ConversationListRows.h"
#include "Tessarin/Chat/List/ConversationListView.h"
#include "Tessarin/Chat/List/ConversationRowDelegate.h"
#include "Tessarin/Contacts/NewConversationSheet.h"
#include "Tessarin/Contacts/NewGroupSheet.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Editor/MessageEditor.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Services/LifecycleDelegate.h"
#include "Tessarin/Shell/NavigationRail.h"
#include "Tessarin/Shell/RootView.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/EnvironmentOverride.h"
#include "tests/support/RunTask.h"
#include "tests/support/TempFolder.h"
#include "tools/testserver/TestServer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <map>
#include <optional>

namespace tessarin::test {
namespace {

constexpr int networkDeadline = 30000;

// One running instance: its application object with the window and the model it made.
struct Instance {
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<TessarinApp> app;

    MainWindow* window() const { return app->mainWindow(); }
    AppModel* model() const { return app->model(); }
    RootView* root() const { return window()->rootView(); }
    ChatsSection* chats() const { return root() ? root()->chatsSection() : nullptr; }
    ConversationListView* list() const { return chats() ? chats()->list() : nullptr; }
    ChatView* conversation() const
    {
        return chats() ? qobject_cast<ChatView*>(chats()->conversationPage()) : nullptr;
    }
    OnboardingView* onboarding() const
    {
        return root() ? qobject_cast<OnboardingView*>(root()->phaseScreen()) : nullptr;
    }
    bool ready() const
    {
        return model() && model()->phase().is(AppPhase::Kind::ready) && chats() && chats()->isVisible();
    }

    void stop()
    {
        if (!app)
            return;
        if (AppModel* m = model()) {
            waitUntil([&] { return !m->connectionAttempt(); }, 5000);
            runTask(m->prepareForTermination());
        }
        app.reset();
        QThreadPool::globalInstance()->waitForDone();
    }
};

// Whether a visible widget of the page carries this accessible name; a message bubble's
// summary ("sender, time, text") counts when it ends with the text.
bool shows(const QWidget* page, const QString& name)
{
    if (!page)
        return false;
    const auto widgets = page->findChildren<QWidget*>();
    return std::any_of(widgets.begin(), widgets.end(), [&](const QWidget* widget) {
        if (!widget->isVisible())
            return false;
        return widget->accessibleName() == name ||
               (qobject_cast<const MessageBubble*>(widget) && widget->accessibleName().endsWith(name));
    });
}

// True when the page shows an image's picture (not its placeholder or file card).
bool showsPicture(const QWidget* page)
{
    if (!page)
        return false;
    const auto images = page->findChildren<ImageAttachmentBubble*>();
    return std::any_of(images.begin(), images.end(), [](const ImageAttachmentBubble* image) {
        return image->isVisible() && image->content() == ImageAttachmentBubble::Content::picture;
    });
}

using RowMatch = std::function<bool(const QString& title, const QString& preview)>;

// The list's first conversation row whose title and last message match, or -1.
int rowShowing(const ConversationListView* list, const RowMatch& matches)
{
    const ConversationListRows* rows = list->rows();
    for (int row = 0; row < rows->rowCount(); ++row) {
        const ConversationListRows::Entry& entry = rows->entry(row);
        if (entry.kind == ConversationListRows::Kind::conversation &&
            matches(rows->title(entry.conversation),
                    ConversationRowDelegate::previewText(rows->conversation(entry.conversation))))
            return row;
    }
    return -1;
}

// Files dragged from elsewhere and dropped on a widget.
void dropFiles(QWidget* target, const QList<QUrl>& files)
{
    QMimeData data;
    data.setUrls(files);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    ASSERT_TRUE(drop.isAccepted());
}

class TwoInstancesEndToEndTest : public ::testing::Test {
protected:
    TwoInstancesEndToEndTest() : server(testserver::ServerOptions{}) { EXPECT_TRUE(server.listen()); }

    void SetUp() override
    {
        for (const char* folder : {"data", "config", "cache", "runtime"})
            ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromLatin1(folder)));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.set("XDG_DATA_HOME", home.filePath(QStringLiteral("data")));
        environment.set("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")));
        environment.set("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")));
        environment.set("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")));
        environment.set("TESSARIN_SERVER", server.baseUrl());
    }
    void TearDown() override
    {
        b.stop();
        a.stop();
    }

    // Assembles and starts an instance as the program does, with a keychain of its own.
    void start(Instance& instance, const QString& name)
    {
        environment.set("TESSARIN_INSTANCE", name);
        // One defaults file for the user, as two processes of one account on a machine share it.
        instance.settings = std::make_unique<QSettings>(home.filePath(QStringLiteral("config/defaults.ini")),
                                                        QSettings::IniFormat);
        {
            // The Chinese interface whatever the machine's languages are, as its user chose it.
            AppPreferences chosen(instance.settings.get(), name);
            chosen.update([](AppPreferenceValues& v) {
                v.interfaceLanguage = AppInterfaceLanguage::simplifiedChinese;
            });
        }
        TessarinApp::Options options;
        options.settings = instance.settings.get();
        options.modelEnvironment.keychain = std::make_shared<MemoryKeychainBackend>();
        instance.app = std::make_unique<TessarinApp>(std::move(options));
        instance.app->start();
    }

    // Types a user name and an invite code on the first-run page and waits for the ready window.
    void registerFromWindow(Instance& instance, const QString& username)
    {
        ASSERT_TRUE(waitUntil([&] { return instance.onboarding() && instance.onboarding()->isVisible(); },
                              networkDeadline));
        OnboardingView* page = instance.onboarding();
        QTest::keyClicks(page->usernameField(), username);
        QTest::keyClick(page->usernameField(), Qt::Key_Return);
        QTest::keyClicks(page->inviteField(), QStringLiteral("ROAD1-ROAD2-ROAD3-ROAD4"));
        QTest::keyClick(page->inviteField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return instance.ready(); }, networkDeadline))
            << (instance.model()->banner() ? instance.model()->banner()->text.toStdString() : std::string());
        ASSERT_TRUE(waitUntil([&] { return instance.model()->connection() == ChatConnectionState::connected(); },
                              networkDeadline));
    }

    // Opens a button's menu and chooses an entry, as a click on the menu would.
    static void chooseFromMenu(QAbstractButton* opener, const QString& entry)
    {
        bool chosen = false;
        // The menu runs its own loop once shown; the choice is made from inside it.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;

            poll.stop();
            for (QAction* action : menu->actions()) {
                if (action->text() == entry) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    chosen = true;
                }
            }
            if (!chosen)
                menu->close();
        });
        poll.start();
        QTest::mouseClick(opener, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return chosen; }));
    }

    // Clicks the rail's own avatar and copies the user ID from the profile card's menu.
    static QString copyOwnUserID(Instance& instance)
    {
        QGuiApplication::clipboard()->clear();
        auto* avatarButton = qobject_cast<QAbstractButton*>(instance.root()->rail()->avatar()->parentWidget());
        EXPECT_TRUE(avatarButton);
        if (!avatarButton)
            return {};
        QTest::mouseClick(avatarButton, Qt::LeftButton);
        auto* card = qobject_cast<ProfileView*>(QApplication::activePopupWidget());
        EXPECT_TRUE(card);
        if (!card)
            return {};
        chooseFromMenu(card->menuButton(), QStringLiteral("复制我的用户 ID"));
        card->close();
        return QGuiApplication::clipboard()->text();
    }

    // Both instances started and registered; Ann adds Bob from her list's add menu and their
    // conversation opens on her side.
    void annAddsBob()
    {
        start(a, QStringLiteral("a"));
        start(b, QStringLiteral("b"));
        ASSERT_NO_FATAL_FAILURE(registerFromWindow(a, QStringLiteral("ann")));
        ASSERT_NO_FATAL_FAILURE(registerFromWindow(b, QStringLiteral("bob")));
        ASSERT_NE(a.model()->identity()->userID, b.model()->identity()->userID);

        // Bob copies his user ID from his profile card and tells Ann.
        const QString bobsID = copyOwnUserID(b);
        ASSERT_EQ(bobsID, b.model()->identity()->userID.hex());
        ASSERT_NO_FATAL_FAILURE(chooseFromMenu(a.list()->addButton(), QStringLiteral("添加朋友")));
        auto* sheet = qobject_cast<NewConversationSheet*>(a.list()->presentedSheet());
        ASSERT_TRUE(sheet);
        QTest::keyClicks(sheet->field(), bobsID);
        QTest::keyClick(sheet->field(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !a.list()->presentedSheet(); }, networkDeadline));
        ASSERT_TRUE(waitUntil([&] { return a.conversation() && a.conversation()->isVisible(); }));
    }

    // Types a text in the open conversation's composer and presses Return. Chinese characters
    // come as an input method commits them; the keyboard types the rest.
    static void typeAndSend(Instance& instance, const QString& text)
    {
        MessageEditor* editor = instance.conversation()->composer()->editor();
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(editor, c.toLatin1());
            } else {
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QCoreApplication::sendEvent(editor, &commit);
            }
        }
        QTest::keyClick(editor, Qt::Key_Return);
    }

    // Waits for a row of the list that matches and clicks it.
    static void openFromList(Instance& instance, const RowMatch& matches)
    {
        int row = -1;
        EXPECT_TRUE(waitUntil([&] { return (row = rowShowing(instance.list(), matches)) >= 0; }, networkDeadline))
            << "no row shows the expected last message";
        if (row < 0)
            return;
        QListView* view = instance.list()->listView();
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        EXPECT_TRUE(view->viewport()->rect().contains(rect.center()));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_TRUE(waitUntil([&] { return instance.conversation() && instance.conversation()->isVisible(); }));
    }

    TempFolder home;
    TempFolder files;
    testserver::TestServer server;
    EnvironmentOverride environment;
    Instance a;
    Instance b;
};

TEST_F(TwoInstancesEndToEndTest, EachRegistersFromItsWindowAndATextTypedInOneReachesTheOther)
{
    ASSERT_NO_FATAL_FAILURE(annAddsBob());
    const QString text = QStringLiteral("你好，bob，我是 ann");
    typeAndSend(a, text);
    EXPECT_TRUE(waitUntil([&] { return shows(a.conversation(), text); }));
    EXPECT_TRUE(a.conversation()->state().draft.isEmpty());

    // Bob's list shows the conversation with the text; opened, its timeline shows it too.
    // The row is titled by Ann's ID until her profile has been fetched.
    openFromList(b, [&](const QString& title, const QString& preview) {
        return title == QStringLiteral("ann") && preview == text;
    });
    EXPECT_TRUE(waitUntil([&] { return shows(b.conversation(), text); }, networkDeadline));

    // Each instance keeps to its own data folder.
    const QDir data(home.filePath(QStringLiteral("data")));
    EXPECT_EQ(data.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("Tessarin.a"), QStringLiteral("Tessarin.b")}));
}

// Closing the window of a signed-in instance (as the quit command does) first closes the model;
// the quit that follows closes the window for good instead of starting over.
TEST_F(TwoInstancesEndToEndTest, ClosingTheSignedInWindowWaitsForTheModelAndThenCloses)
{
    start(a, QStringLiteral("a"));
    ASSERT_NO_FATAL_FAILURE(registerFromWindow(a, QStringLiteral("ann")));
    QSignalSpy replies(a.app->lifecycle(), &LifecycleDelegate::terminationReplied);
    EXPECT_FALSE(a.window()->close());
    ASSERT_TRUE(waitUntil([&] { return replies.count() == 1; }, networkDeadline));
    EXPECT_TRUE(replies.first().first().toBool());
    EXPECT_TRUE(a.window()->close());
    EXPECT_FALSE(a.window()->isVisible());
    // The model is closed: the process would end here.
    a.app.reset();
    QThreadPool::globalInstance()->waitForDone();
}

TEST_F(TwoInstancesEndToEndTest, DroppedImageAndFileArriveAndAGroupMadeFromTheMenuCarriesAText)
{
    ASSERT_NO_FATAL_FAILURE(annAddsBob());
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QUrl image = QUrl::fromLocalFile(files.filePath(QStringLiteral("sea.png")));
    ASSERT_TRUE(picture.save(image.toLocalFile(), "PNG"));
    QFile pdf(files.filePath(QStringLiteral("plan.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly) && pdf.write("%PDF-1.4 tiny") > 0);
    pdf.close();
    const QUrl file = QUrl::fromLocalFile(pdf.fileName());
    ASSERT_NO_FATAL_FAILURE(dropFiles(a.conversation()->composer()->editor()->viewport(), {image, file}));
    ASSERT_EQ(a.conversation()->state().attachmentDraft.items.size(), 2);
    QTest::mouseClick(a.conversation()->composer()->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return a.conversation()->state().attachmentDraft.isEmpty(); }));

    openFromList(b, [](const QString& title, const QString& preview) {
        return title == QStringLiteral("ann") &&
               (preview == QStringLiteral("[文件] plan.pdf") || preview == QStringLiteral("[图片]"));
    });
    EXPECT_TRUE(waitUntil([&] { return shows(b.conversation(), QStringLiteral("plan.pdf")); }, networkDeadline));
    EXPECT_TRUE(waitUntil([&] { return showsPicture(b.conversation()); }, networkDeadline));

    // A group with Bob, made from Ann's add menu, carries a text to him.
    ASSERT_NO_FATAL_FAILURE(chooseFromMenu(a.list()->addButton(), QStringLiteral("发起群聊")));
    auto* sheet = qobject_cast<NewGroupSheet*>(a.list()->presentedSheet());
    ASSERT_TRUE(sheet);
    QListView* candidates = sheet->candidateList();
    ASSERT_EQ(candidates->model()->rowCount(), 1);
    QTest::mouseClick(candidates->viewport(), Qt::LeftButton, {},
                      candidates->visualRect(candidates->model()->index(0, 0)).center());
    ASSERT_TRUE(sheet->confirmButton()->isEnabled());
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        const auto selected = a.model()->selectedConversation();
        const auto& all = a.model()->conversations();
        const bool group = std::any_of(all.begin(), all.end(), [&](const ConversationRecord& c) {
            return c.convID == selected && c.kind == ConversationKind::group;
        });
        return group && a.conversation() && a.conversation()->isVisible();
    }, networkDeadline));
    const QString text = QStringLiteral("群里说一句");
    typeAndSend(a, text);
    // The group row may name the sender before the text.
    openFromList(b, [&](const QString&, const QString& preview) { return preview.endsWith(text); });
    EXPECT_TRUE(waitUntil([&] { return shows(b.conversation(), text); }, networkDeadline));
}

} // namespace
} // namespace tessarin::test
