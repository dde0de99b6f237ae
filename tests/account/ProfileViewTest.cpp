/*
 * Tests the card with one's own profile, the account sheet it opens and the small moment pictures
 * on it. The card is built on a real model from the fixture, and its avatar loads and file picking
 * go through an environment the tests supply. Avatar loads are held until answered, or answered at
 * once with a chosen colour, so the colour seen on the card tells which load it came from. Signing
 * in, logging out and saving change the model or the card, and the tests then check what the card
 * shows, requests or closes. Sheets and popovers are deleted later by the event loop, so their end
 * is awaited or forced.
 */
#include "Tessarin/Account/OwnProfileDetailsView.h"
#include "Tessarin/Account/ProfileAvatarEditor.h"
#include "Tessarin/Account/ProfileView.h"
#include "Tessarin/Chat/Bubbles/ProfilePopover.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Design/IconLabel.h"
#include "Tessarin/Model/DeviceLinkModel.h"
#include "Tessarin/Moments/OwnProfileMomentThumbnail.h"
#include "TessarinCore/Crypto/Conversation.h"
#include "TessarinCore/Crypto/SafetyNumber.h"
#include "tests/model/ModelFixture.h"

#include <QCoro/QCoroFuture>
#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace tessarin::test {
namespace {

// Builds a feed entry from plain values. The images become file URLs under /m/ that need not
// exist, as the preview selection is only compared by URL.
MomentItem post(QString id, bool mine, qint64 seconds, QStringList images)
{
    MomentItem item;
    item.id = std::move(id);
    item.authorIsMe = mine;
    item.createdAt = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    for (const QString& name : images)
        item.imagePaths.append(QUrl::fromLocalFile(QStringLiteral("/m/") + name));
    return item;
}

// Undoes the path that post() adds, so expectations can be written as bare names.
QStringList names(const QList<QUrl>& urls)
{
    QStringList result;
    for (const QUrl& url : urls)
        result << url.fileName();
    return result;
}

TEST(ProfileMomentPreviewTest, TheNewestOwnPostsImagesComeFirstUpToFour)
{
    const MomentItem t1 = post(QStringLiteral("c"), true, 100, {QStringLiteral("c1")});
    const MomentItem t2 = post(QStringLiteral("b"), true, 200, {QStringLiteral("b1"), QStringLiteral("b2")});
    const MomentItem t3 = post(QStringLiteral("a"), true, 300, {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")});
    const MomentItem othersNewer = post(QStringLiteral("x"), false, 900, {QStringLiteral("x1")});
    const MomentItem ownTextOnly = post(QStringLiteral("t"), true, 950, {});
    MomentItem ownVideo = post(QStringLiteral("v"), true, 960, {});
    // Marks the post as a video while its image list stays empty, so it has nothing to offer to
    // the preview.
    ownVideo.video = MomentVideoItem{};
    const MomentItem sameImageAgain = post(QStringLiteral("d"), true, 400, {QStringLiteral("b1")});
    const MomentItem tiedFirst = post(QStringLiteral("e"), true, 500, {QStringLiteral("e1")});
    const MomentItem tiedSecond = post(QStringLiteral("f"), true, 500, {QStringLiteral("f1")});

    struct Case {
        const char* what;
        QList<MomentItem> items;
        QStringList expected;
    };
    // Own posts with images are taken newest first, each post's images in their own order, and cut
    // after four. In the first case the times 300, 200 and 100 give a1, a2, a3, b1, so b2 and c1
    // fall away. Duplicates stay, and posts of equal time must not swap, which calls for a stable
    // sort.
    const Case cases[] = {
        {"feed order is not time order", {t1, t3, t2}, {"a1", "a2", "a3", "b1"}},
        {"a newer post by someone else changes nothing", {othersNewer, t2, t1, t3}, {"a1", "a2", "a3", "b1"}},
        {"only text and video posts of one's own", {ownTextOnly, ownVideo, othersNewer}, {}},
        {"fewer than four", {t1, t2}, {"b1", "b2", "c1"}},
        {"one image in two posts shows twice", {t2, sameImageAgain}, {"b1", "b1", "b2"}},
        {"equal times keep the feed order", {tiedFirst, tiedSecond, t1}, {"e1", "f1", "c1"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(ProfileView::momentPreviewURLs(c.items)), c.expected) << c.what;
}

TEST(OwnProfileMomentThumbnailTest, LoadsTheFileAtTwiceTheFrameAndKeepsThePlaceholderOtherwise)
{
    struct Scale {
        double displayScale;
        qint64 pixels;
    };
    // The base is 66 pixels, twice the 33-pixel frame, multiplied by the display scale: 1.5 gives
    // 99. A scale below 1 or not a number counts as 1, so a screen that reports nonsense still
    // gets a usable size.
    for (const Scale& c : {Scale{2, 132}, Scale{1, 66}, Scale{0, 66}, Scale{0.5, 66}, Scale{std::nan(""), 66}, Scale{1.5, 99}}) {
        const auto request = OwnProfileMomentThumbnail::request(QUrl(QStringLiteral("file:///a.png")), c.displayScale);
        EXPECT_EQ(request.maximumPixelSize, c.pixels) << c.displayScale;
        EXPECT_EQ(request.version, QStringLiteral("own-profile-moment"));
    }

    TempFolder folder;
    // Four times as wide as high. Fitted into the square it would cover about 8 of 33 rows and
    // leave the corners to the placeholder, so red corners prove that it fills.
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    const QString file = folder.path() + QStringLiteral("/wide.png");
    ASSERT_TRUE(wide.save(file));
    // Declared before the thumbnail, which keeps a pointer to it, so that it is destroyed later.
    LocalImageThumbnailLoader thumbnails;
    OwnProfileMomentThumbnail thumbnail(QUrl::fromLocalFile(folder.path() + QStringLiteral("/missing.png")), &thumbnails);
    thumbnail.setFixedSize(33, 33);
    thumbnail.show();
    // Finished is not the same as showing an image: the missing file ends the load but leaves the
    // placeholder.
    ASSERT_TRUE(waitUntil([&] { return thumbnail.finishedLoading(); }));
    EXPECT_FALSE(thumbnail.showsImage());

    // A new URL shows its picture, cropped to fill the square.
    thumbnail.setUrl(QUrl::fromLocalFile(file));
    ASSERT_TRUE(waitUntil([&] { return thumbnail.showsImage(); }));
    const QImage shown = thumbnail.grab().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(32, 32), QColor(Qt::red));
}

// Stored avatars that arrive only when the test hands them over, one per request.
struct HeldAvatars {
    // In order of arrival, which is the index answer() takes. The user is kept so tests can check
    // whose picture was asked for. Requests answered through readyColor are not listed.
    std::vector<std::pair<UserID, std::shared_ptr<QPromise<std::optional<QImage>>>>> requests;
    // When set, requests are answered at once with it.
    std::optional<QColor> readyColor;

    ProfileView::Environment environment()
    {
        ProfileView::Environment env;
        // The closure points at this object, so it must outlive every view that uses the
        // environment. After the co_await only locals are used.
        env.avatarImage = [this](UserID user) -> QCoro::Task<std::optional<QImage>> {
            if (readyColor) {
                QImage image(8, 8, QImage::Format_ARGB32);
                image.fill(*readyColor);
                co_return image;
            }
            auto promise = std::make_shared<QPromise<std::optional<QImage>>>();
            promise->start();
            // Recorded before suspending, so a test sees the request while it is still open.
            requests.emplace_back(user, promise);
            QFuture<std::optional<QImage>> future = promise->future();
            std::optional<QImage> image = co_await future;
            co_return image;
        };
        // Does nothing, so that no file panel opens during a test; a test that needs the callback
        // replaces it.
        env.pickImage = [](QWidget*, std::function<void(ProfileView::PickResult)>) {};
        return env;
    }
    // An index without a request throws through at(). The waiting load resumes through the event
    // loop, not inside this call.
    void answer(size_t index, QColor color)
    {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(color);
        requests.at(index).second->addResult(std::optional<QImage>(image));
        requests.at(index).second->finish();
    }
};

class ProfileViewTest : public ModelFixture {
protected:
    void SetUp() override { makeModel(); }
    // Ends the loads a test left open with "no picture", so none stays suspended when the fixture
    // is taken down. Those already answered are skipped, as a finished promise takes no further
    // result.
    void TearDown() override
    {
        for (auto& request : held.requests)
            if (!request.second->future().isFinished()) {
                request.second->addResult(std::optional<QImage>());
                request.second->finish();
            }
        ModelFixture::TearDown();
    }
    // A signed-in card asks for its avatar when shown, so tests count requests after show().
    std::unique_ptr<ProfileView> card()
    {
        auto view = std::make_unique<ProfileView>(model.get(), nullptr, nullptr, held.environment());
        return view;
    }
    // A member and not a local, so it is still there for TearDown, after the views of the test
    // body are gone.
    HeldAvatars held;
};

TEST_F(ProfileViewTest, SignedOutShowsOnlyTheNoticeAndSigningInBuildsTheCard)
{
    auto view = card();
    view->show();
    EXPECT_EQ(view->size(), QSize(280, 280));
    ASSERT_TRUE(view->signedOutView());
    EXPECT_EQ(view->signedOutView()->titleLabel()->text(), QStringLiteral("尚未登录"));
    EXPECT_FALSE(view->menuButton());
    EXPECT_FALSE(view->avatarButton());
    EXPECT_FALSE(view->momentsButton());
    EXPECT_FALSE(view->fileAssistantButton());
    EXPECT_TRUE(held.requests.empty()) << "no identity, no avatar load";
    // The account sheet shows only its header until there is an identity.
    OwnProfileDetailsView sheet(model.get(), {});
    EXPECT_FALSE(sheet.userIDLabel());
    EXPECT_FALSE(sheet.fingerprintLabel());

    // A failed ASSERT inside registerReady() would only return from that function; the macro makes
    // it end the test too. The card and the sheet already exist here and must follow the model by
    // themselves.
    ASSERT_NO_FATAL_FAILURE(registerReady());
    ASSERT_TRUE(sheet.userIDLabel());
    EXPECT_EQ(sheet.userIDLabel()->text(), model->identity()->userID.hex());
    EXPECT_FALSE(view->signedOutView());
    EXPECT_EQ(view->size(), QSize(280, 280));
    EXPECT_EQ(view->nameLabel()->text(), QStringLiteral("ann"));
    EXPECT_EQ(view->accountLabel()->text(), QStringLiteral("账号：ann"));
    ASSERT_TRUE(view->menuButton());
    EXPECT_EQ(view->menuButton()->accessibleName(), QStringLiteral("个人资料更多操作"));
    EXPECT_EQ(view->copyAction()->text(), QStringLiteral("复制我的用户 ID"));
    EXPECT_EQ(view->detailsAction()->text(), QStringLiteral("账号与设备"));
    EXPECT_EQ(view->avatarButton()->accessibleName(), QStringLiteral("更换我的头像"));
    // No own photos: no thumbnails, the chevron at the end of the row.
    EXPECT_TRUE(view->thumbnails().isEmpty());
    EXPECT_TRUE(view->chevron()->isVisible());
    // Signing in starts exactly one load, for the new identity, although the card was shown before
    // there was one.
    ASSERT_EQ(held.requests.size(), 1u);
    EXPECT_EQ(held.requests[0].first, model->identity()->userID);
}

TEST_F(ProfileViewTest, AnAvatarLoadedForAnEarlierAccountIsNeverShown)
{
    ASSERT_NO_FATAL_FAILURE(registerReady());
    const UserID ann = model->identity()->userID;
    auto view = card();
    view->show();
    ASSERT_EQ(held.requests.size(), 1u);

    // Logging out with the first load still open sets up the race: ann's answer will arrive when
    // bob is the current user.
    AppModel::LogoutOptions options;
    options.preserveHistory = false;
    runTask(model->performLogout(options));
    EXPECT_TRUE(view->signedOutView());
    runTask(model->registerAccount(QStringLiteral("invite"), QStringLiteral("bob")));
    const UserID bob = model->identity()->userID;
    ASSERT_NE(ann, bob);
    ASSERT_EQ(held.requests.size(), 2u);
    EXPECT_EQ(held.requests[1].first, bob);

    // The late red answer belongs to ann. Nothing should change, so there is no condition to wait
    // for, and the event loop is run twice to give a wrong update its chance.
    held.answer(0, Qt::red);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->avatarUserID());
    EXPECT_FALSE(view->showsOwnPicture());

    held.answer(1, Qt::blue);
    ASSERT_TRUE(waitUntil([&] { return view->avatarUserID() == bob; }));
    EXPECT_EQ(view->avatarImage()->pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_TRUE(view->showsOwnPicture());

    // Closing the card drops a load still running.
    view->hide();
    view->show();
    // Showing the card again asks anew, even though bob's picture had been loaded before.
    ASSERT_EQ(held.requests.size(), 3u);
    view->hide();
    held.answer(2, Qt::green);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Neither the dropped green load nor the earlier blue picture is left on the closed card.
    EXPECT_FALSE(view->avatarUserID());
}

TEST_F(ProfileViewTest, CopyingTheUserIDWritesExactlyItsHexAndTheSheetSaysCopied)
{
    ASSERT_NO_FATAL_FAILURE(registerReady());
    const QString hex = model->identity()->userID.hex();
    // Sixteen bytes as lowercase hex, anchored at both ends so that a label or a line break around
    // the ID would fail.
    const QRegularExpression exact(QStringLiteral("^[0-9a-f]{32}$"));
    auto view = card();
    view->show();

    // Overwrites the clipboard first, so text left from an earlier copy cannot pass for a new one.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    view->copyAction()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), hex);
    EXPECT_TRUE(exact.match(QGuiApplication::clipboard()->text()).hasMatch());

    view->detailsAction()->trigger();
    OwnProfileDetailsView* sheet = view->detailsSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->width(), 390);
    EXPECT_EQ(sheet->userIDLabel()->text(), hex);
    EXPECT_EQ(sheet->copyButton()->text(), QStringLiteral("复制用户 ID"));
    // The second press shows that the button copies again while it already says so, since it stays
    // enabled.
    for (int press = 0; press < 2; ++press) {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), hex) << press;
        EXPECT_EQ(sheet->copyButton()->text(), QStringLiteral("已复制")) << press;
        EXPECT_TRUE(sheet->copyButton()->isEnabled());
    }

    // Escape closes the sheet as "关闭" does; a new sheet starts uncopied.
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Closing only schedules the deletion of the sheet, so the card forgets it a little later.
    EXPECT_TRUE(waitUntil([&] { return !view->detailsSheet(); }));
    view->detailsAction()->trigger();
    ASSERT_TRUE(view->detailsSheet());
    EXPECT_EQ(view->detailsSheet()->copyButton()->text(), QStringLiteral("复制用户 ID"));
}

TEST_F(ProfileViewTest, TheDetailsShowThisDeviceAndTheOwnHalfOfEverySafetyNumber)
{
    ASSERT_NO_FATAL_FAILURE(registerReady());
    // A copy, so the comparisons below do not depend on the model's own object.
    const LocalIdentity me = *model->identity();
    int addPresses = 0;
    // The sheet only reports the press through this callback; closing it is up to whoever opened
    // it.
    OwnProfileDetailsView sheet(model.get(), [&] { ++addPresses; });
    sheet.show();
    QTest::mouseClick(sheet.addDeviceButton(), Qt::LeftButton);
    EXPECT_EQ(addPresses, 1);
    EXPECT_TRUE(sheet.isVisible()) << "the presenter decides whether the sheet closes";
    // The label shows the first eight hex digits of the device ID, not all of it.
    EXPECT_EQ(sheet.deviceLabelView()->titleLabel()->text(), QStringLiteral("当前电脑 · ") + me.deviceID.hex().left(8));
    EXPECT_EQ(sheet.addDeviceButton()->accessibleName(), QStringLiteral("添加设备"));

    const QString shown = sheet.fingerprintLabel()->text();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{30}$")).match(shown).hasMatch()) << shown.toStdString();
    // The safety-number sheet's 60 digits with a contact are this half and the contact's.
    const LocalIdentity other = LocalIdentity::generate(QStringLiteral("bob"));
    // The contact is made by hand from public keys only and is not stored; the model calculates
    // the number from the record it is given.
    ContactRecord bob;
    bob.userID = other.userID;
    bob.ikSigPub = other.ikSig.publicKey().raw();
    bob.ikDhPub = other.ikDh.publicKey().raw();
    const QString joined = model->safetyNumberGroups(bob).join(QString());
    // The contact's 30-digit half, computed from the same kind of data as one's own: both public
    // keys and the user ID.
    const QString theirs = SafetyNumber::compute(bob.ikSigPub, bob.ikDhPub, bob.userID.toByteArray());
    ASSERT_EQ(joined.size(), 60);
    // Either order is accepted, because what matters here is that the two halves make up the
    // whole, not which comes first.
    EXPECT_TRUE(joined == shown + theirs || joined == theirs + shown) << joined.toStdString();
}

TEST_F(ProfileViewTest, AddingADeviceClosesSheetAndCardAndStartsTheLinkAsAuthorizer)
{
    ASSERT_NO_FATAL_FAILURE(registerReady());
    auto view = card();
    view->show();
    QSignalSpy dismissed(view.get(), &ProfileView::dismissed);
    view->detailsAction()->trigger();
    // A QPointer turns null when the sheet is deleted, which is what the wait below looks for.
    QPointer<OwnProfileDetailsView> sheet = view->detailsSheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(model->deviceLink().linkStage());

    QTest::mouseClick(sheet->addDeviceButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !sheet; }));
    EXPECT_FALSE(view->isVisible());
    // Closing the sheet and the card together must still count as one dismissal.
    EXPECT_EQ(dismissed.size(), 1);
    ASSERT_TRUE(model->deviceLink().linkStage());
    EXPECT_EQ(model->deviceLink().linkStage()->kind, LinkDeviceStage::Kind::scanning);
    // The link would otherwise still be in progress when the fixture takes the model down.
    model->deviceLink().cancelDeviceLink();
}

TEST_F(ProfileViewTest, TheFileTransferButtonClosesTheCardOnlyOnceTheOwnChatIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(registerReady());
    const UserID me = model->identity()->userID;
    auto view = card();
    view->show();
    // The counter may already have moved during registration, so the check is made relative to
    // this value.
    const int requests = model->chatNavigationRequest();
    // The own chat is opened through the store first; the card waits for it.
    AppModel::OptionalConversation openWhenDismissed;
    // Reads the selection at the very moment of dismissal. Checking it only after the card has
    // closed could not tell whether the chat was opened before or after.
    const QMetaObject::Connection watching = QObject::connect(
        view.get(), &ProfileView::dismissed, [&] { openWhenDismissed = model->selectedConversation(); });
    QTest::mouseClick(view->fileAssistantButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->isVisible(); }));
    // The handler writes to a local that is destroyed before the view, and the card is dismissed
    // again further down.
    QObject::disconnect(watching);
    // The own chat is a direct conversation in which both sides are the same user.
    EXPECT_EQ(openWhenDismissed, Conversation::directID(me, me));
    EXPECT_EQ(model->selectedConversation(), Conversation::directID(me, me));
    EXPECT_EQ(model->chatNavigationRequest(), requests + 1);

    // With a failure the card stays and the model shows why.
    view->show();
    // With the store closed the own chat cannot be opened, which forces the error path.
    model->store().close();
    QTest::mouseClick(view->fileAssistantButton(), Qt::LeftButton);
    // The banner is the sign that the attempt is over. The card was visible all along, so its
    // visibility could not show that.
    ASSERT_TRUE(waitUntil([&] { return model->banner().has_value(); }));
    EXPECT_TRUE(model->banner()->text.startsWith(QStringLiteral("无法打开自己的聊天："))) << model->banner()->text.toStdString();
    EXPECT_TRUE(view->isVisible());

    // A given send action replaces the model call: the card closes first.
    bool sent = false;
    view->onSendMessage = [&] {
        EXPECT_FALSE(view->isVisible());
        sent = true;
    };
    // The store is still closed, so this also shows that the action takes the place of opening the
    // chat. It runs within the click, hence no wait.
    QTest::mouseClick(view->fileAssistantButton(), Qt::LeftButton);
    EXPECT_TRUE(sent);
}

TEST_F(ProfileViewTest, PickingAndMomentsRowGoThroughTheirSeams)
{
    ASSERT_NO_FATAL_FAILURE(registerReady());
    auto view = card();
    view->show();

    int opened = 0;
    // With this callback set, the row hands over to it and the card neither closes nor shows the
    // moments itself.
    view->onOpenMoments = [&] { ++opened; };
    QTest::mouseClick(view->momentsButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(view->isVisible());
    EXPECT_FALSE(view->showingOwnMoments());

    struct Case {
        const char* what;
        ProfileView::PickResult result;
        bool selects;
        std::optional<QString> banner;
    };
    const QUrl picked = QUrl::fromLocalFile(QStringLiteral("/p/me.png"));
    // A pick ends in an error or a URL, and the flag in the error marks a cancelled panel, which
    // is no reason for a message. The file comes last because its selection stays and is used
    // after the loop.
    const Case cases[] = {
        {"cancelled panel", ProfileView::PickError{true, {}}, false, std::nullopt},
        {"failed panel", ProfileView::PickError{false, QStringLiteral("磁盘错误")}, false, QStringLiteral("图片选择失败：磁盘错误")},
        {"a file", picked, true, std::nullopt},
    };
    std::optional<QUuid> previous;
    for (const Case& c : cases) {
        // Cleared in each round, so the message of one case cannot satisfy the next.
        model->setBanner(std::nullopt);
        view->handleImport(c.result);
        EXPECT_EQ(model->banner() ? std::optional<QString>(model->banner()->text) : std::nullopt, c.banner) << c.what;
        EXPECT_EQ(view->avatarSelection().has_value(), c.selects) << c.what;
    }
    // The selection carries an ID of its own, since the URL alone could not tell a second pick of
    // the same file from the first.
    previous = view->avatarSelection()->id;
    view->handleImport(picked);
    EXPECT_EQ(view->avatarSelection()->url, picked);
    EXPECT_NE(view->avatarSelection()->id, *previous) << "picking the same file again is a new selection";

    // The pick opens the editor on that file; closing it ends the selection.
    ProfileAvatarEditor* editor = view->avatarEditor();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isVisible());
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    // Cancelling the editor clears the selection, so the card is ready for another pick.
    EXPECT_FALSE(view->avatarSelection());
}

TEST_F(ProfileViewTest, ASavedAvatarGoesThroughTheHookThenTheModelAndShowsAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(registerReady());
    const UserID me = model->identity()->userID;
    // Gray marks the picture from before any save; from here on loads are answered at once.
    held.readyColor = QColor(Qt::gray);
    auto view = card();
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->avatarUserID() == me; }));
    // Not a decodable image, so a new picture on the card can only come from loading the avatar
    // again, not from these bytes.
    const QByteArray png("picture bytes");

    struct Case {
        const char* what;
        // Empty means that no hook is set, and the save goes straight to the model.
        std::optional<bool> hook;
        bool modelFails;
        bool saved;
        int uploads;
    };
    // The order matters: the successful save comes last because it turns the card blue, while the
    // failing cases expect it still gray.
    const Case cases[] = {
        {"the hook refuses: the model is not asked", false, false, false, 0},
        {"the model fails", std::nullopt, true, false, 0},
        {"the hook agrees", true, false, true, 1},
    };
    for (const Case& c : cases) {
        view->onSaveAvatar = {};
        if (c.hook)
            view->onSaveAvatar = [answer = *c.hook](QByteArray) -> QCoro::Task<bool> { co_return answer; };
        // Makes the fake service throw on upload; the null pointer removes an error set by the
        // previous round.
        fake->profileError = c.modelFails ? std::make_exception_ptr(std::runtime_error("disk full")) : nullptr;
        // From now on a reload would give blue, so a card that reloads after a refused or failed
        // save is caught.
        held.readyColor = QColor(Qt::blue);
        model->setBanner(std::nullopt);
        EXPECT_EQ(runTask(view->saveAvatar(png)), c.saved) << c.what;
        EXPECT_EQ(model->banner() && model->banner()->text.startsWith(QStringLiteral("头像保存失败：")), c.modelFails) << c.what;
        // The fake keeps its list over the whole loop, so the expected numbers are running totals.
        EXPECT_EQ(fake->avatars.size(), c.uploads) << c.what;
        // Only a save that went through replaces the card's picture.
        EXPECT_EQ(view->avatarImage()->pixelColor(0, 0), c.saved ? QColor(Qt::blue) : QColor(Qt::gray)) << c.what;
        held.readyColor = QColor(Qt::gray);
    }
    EXPECT_EQ(fake->avatars.back(), png);
    EXPECT_TRUE(view->showsOwnPicture());
}

TEST_F(ProfileViewTest, APopoverClosedAroundItsPanelOrSheetStaysUntilTheyAreAnswered)
{
    ASSERT_NO_FATAL_FAILURE(registerReady());
    held.readyColor = QColor(Qt::gray);
    QWidget window;
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(10, 10, 36, 36);
    window.resize(400, 400);
    window.show();
    // Carries out pending deleteLater() calls at once. If the card is still there afterwards, it
    // was not yet due for deletion; if its QPointer is null, it has been deleted.
    auto release = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };

    // The open panel outlives the popover; the pick still opens the editor.
    std::function<void(ProfileView::PickResult)> pickDone;
    ProfileView::Environment environment = held.environment();
    // Keeps the callback instead of opening a panel, so the test can pick a file after the popover
    // has closed.
    environment.pickImage = [&](QWidget*, std::function<void(ProfileView::PickResult)> done) { pickDone = done; };
    QPointer<ProfileView> card = ProfileView::popUp(model.get(), nullptr, nullptr, anchor, Qt::RightEdge, environment);
    ASSERT_TRUE(card && card->isVisible());
    EXPECT_TRUE(card->isWindow());
    QTest::mouseClick(card->avatarButton(), Qt::LeftButton);
    card->close();
    release();
    // The card is closed but must survive, because the pick will still be reported to it.
    ASSERT_TRUE(card && pickDone);
    pickDone(QUrl::fromLocalFile(QStringLiteral("/p/me.png")));
    ASSERT_TRUE(card->avatarEditor());
    // The pick has been answered, yet now the editor is open, so the card has to stay for that as
    // well.
    release();
    ASSERT_TRUE(card);
    card->avatarEditor()->reject();
    release();
    EXPECT_FALSE(card) << "released once the editor closed";

    // The account sheet too: adding a device from it after the popover closed.
    card = ProfileView::popUp(model.get(), nullptr, nullptr, anchor, Qt::RightEdge, held.environment());
    card->detailsAction()->trigger();
    QPointer<OwnProfileDetailsView> sheet = card->detailsSheet();
    // Closing the popover leaves its sheet open, and the sheet still needs the card to act on the
    // button.
    card->close();
    release();
    ASSERT_TRUE(card && sheet);
    QTest::mouseClick(sheet->addDeviceButton(), Qt::LeftButton);
    release();
    EXPECT_FALSE(sheet);
    EXPECT_FALSE(card);
    ASSERT_TRUE(model->deviceLink().linkStage());
    EXPECT_EQ(model->deviceLink().linkStage()->kind, LinkDeviceStage::Kind::scanning);
    model->deviceLink().cancelDeviceLink();
}

TEST_F(ProfileViewTest, OnesOwnBubbleAvatarOpensTheCard)
{
    ASSERT_NO_FATAL_FAILURE(registerReady());
    QWidget window;
    auto* avatar = new QWidget(&window);
    avatar->setGeometry(300, 10, 36, 36);
    window.resize(400, 400);
    window.show();
    // Both the direction and the sender mark the message as one's own, which leads to the profile
    // card here.
    MessageRecord mine;
    mine.outgoing = true;
    mine.senderUserID = model->identity()->userID;
    showProfilePopover(avatar, model.get(), mine, std::nullopt, nullptr, nullptr);
    // The card is a popup window, so Qt knows it as the active popup; the cast gives null if some
    // other popup was opened.
    auto* card = qobject_cast<ProfileView*>(QApplication::activePopupWidget());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->nameLabel()->text(), QStringLiteral("ann"));
    card->close();
    // Deletes the closed card now, while the window and the model it was opened on still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace tessarin::test
