/*
 * Follows a capture result through the presenter: a captured picture opens a preview, a forwarded
 * one opens the forward sheet, a failure opens an alert and a cancelled capture opens nothing. The
 * tests act on those windows and then check which screenshot the presenter still holds and whether
 * its temporary folder is on disk. The folder has to outlast a running or failed send and go after
 * a successful send, a cancel or the end of the presenter.
 */
#include "tests/screenshots/results/ScreenshotResultsFixture.h"

#include "Tessarin/Screenshots/Forward/ScreenshotForwardSheet.h"
#include "Tessarin/Screenshots/Preview/ScreenshotPreview.h"
#include "Tessarin/Screenshots/Results/ScreenshotResultPresenter.h"

#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QWidget>

namespace tessarin::test {
namespace {

// Holds a presenter bound to Ann's model, a visible parent window and the private root in which
// the screenshots are written.
class ScreenshotResultPresenterTest : public ScreenshotResultsFixture {
protected:
    void SetUp() override
    {
        // Comes first, because the model, bob's conversation and the screenshot used below are
        // made there.
        ScreenshotResultsFixture::SetUp();
        // A preview is sent to the open conversation, so one has to be selected.
        ann.model->setSelectedConversation(bobChat);
        window.resize(800, 600);
        window.show();
        presenter = std::make_unique<ScreenshotResultPresenter>(ann.model.get(), nullptr, &window, root());
    }
    // Lets go of the presenter while the model and the window it was given still exist.
    void TearDown() override { presenter.reset(); }
    // Presses send once the picture has loaded. A failed assertion leaves only this helper, so the
    // test goes on to its own checks.
    void pressSend()
    {
        ScreenshotPreview* preview = presenter->preview();
        ASSERT_TRUE(preview);
        QSignalSpy loaded(preview, &ScreenshotPreview::pictureLoaded);
        if (preview->isLoading()) {
            ASSERT_TRUE(loaded.wait(10000));
        }
        preview->sendButton()->click();
    }

    QWidget window;
    std::unique_ptr<ScreenshotResultPresenter> presenter;
};

TEST_F(ScreenshotResultPresenterTest, ASentPreviewGoesToTheOpenConversationAndItsFolderGoes)
{
    presenter->present({ScreenshotCaptureResult::Captured{screenshot}});
    ASSERT_TRUE(presenter->preview());
    EXPECT_EQ(presenter->pendingScreenshot(), screenshot);
    // Made before the press, so that the end of the send cannot be missed. The first argument of
    // the signal tells whether it succeeded.
    QSignalSpy finished(presenter.get(), &ScreenshotResultPresenter::sendFinished);
    pressSend();
    // The sheet closes at once; the file stays while it is sent.
    EXPECT_FALSE(presenter->pendingScreenshot());
    EXPECT_FALSE(presenter->preview() && presenter->preview()->isVisible());
    EXPECT_TRUE(exists(screenshot));
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_TRUE(finished.first().first().toBool());
    // Looks at the parent directory, as the whole folder has to go and not just the picture in it.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(screenshot.toLocalFile()).path()));
    ASSERT_TRUE(waitUntil([&] { return imagesReceived(bob) == 1; }, 30000));
    EXPECT_EQ(imagesReceived(carol), 0);
}

TEST_F(ScreenshotResultPresenterTest, AFailedSendBringsTheSamePreviewBack)
{
    presenter->present({ScreenshotCaptureResult::Captured{screenshot}});
    // Has to be set before the send, as it applies to the next upload.
    refuseNextUpload();
    QSignalSpy finished(presenter.get(), &ScreenshotResultPresenter::sendFinished);
    pressSend();
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_FALSE(finished.first().first().toBool());
    ASSERT_TRUE(presenter->preview());
    // The preview comes back with the same file and is no longer sending, so the user could try
    // again or cancel.
    EXPECT_EQ(presenter->preview()->url(), screenshot);
    EXPECT_FALSE(presenter->preview()->sending());
    EXPECT_EQ(presenter->pendingScreenshot(), screenshot);
    EXPECT_TRUE(exists(screenshot));
    // Cancelled now, the folder goes.
    presenter->preview()->cancelButton()->click();
    EXPECT_FALSE(presenter->pendingScreenshot());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(screenshot.toLocalFile()).path()));
}

TEST_F(ScreenshotResultPresenterTest, ClosingTheForwardSheetRemovesItsFolder)
{
    presenter->present({ScreenshotCaptureResult::Forward{screenshot}});
    ASSERT_TRUE(presenter->forwardSheet());
    EXPECT_EQ(presenter->forwardedScreenshot(), screenshot);
    presenter->forwardSheet()->cancelButton()->click();
    EXPECT_FALSE(presenter->forwardedScreenshot());
    EXPECT_FALSE(exists(screenshot));

    // A sheet still open when the conversation goes takes its folder with it.
    const QUrl second = writeScreenshot();
    // The first folder is already gone, so this part needs a screenshot of its own.
    presenter->present({ScreenshotCaptureResult::Forward{second}});
    // Destroys the presenter while its sheet is still open, without any cancel.
    presenter.reset();
    EXPECT_FALSE(exists(second));
}

TEST_F(ScreenshotResultPresenterTest, FailuresShowTheAlertAndCancelledShowsNothing)
{
    presenter->present({ScreenshotCaptureResult::Cancelled{}});
    EXPECT_FALSE(presenter->preview() || presenter->forwardSheet() || presenter->failureAlert());
    presenter->present(
        {ScreenshotCaptureResult::Failed{{ScreenshotCaptureFailure::Kind::busy, QStringLiteral("已有截图正在进行")}}});
    ASSERT_TRUE(presenter->failureAlert());
    EXPECT_EQ(presenter->failureAlert()->windowTitle(), QStringLiteral("截图失败"));
    EXPECT_EQ(presenter->failureAlert()->text(), QStringLiteral("已有截图正在进行"));
    // Neither result carried a file, so the fixture's screenshot must be left alone.
    EXPECT_TRUE(exists(screenshot));
}

} // namespace
} // namespace tessarin::test
