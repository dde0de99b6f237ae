/*
 * Checks how a media request set on the model becomes a viewer on screen, and how the end of that
 * viewer clears the request. Each test puts an overlay host over a plain widget, sets a
 * presentation, and then finds the viewer among the child widgets, since no call returns it. The
 * position label can be read at once, while the picture arrives later and has to be waited for.
 * Other cases open a stored post's attachments and let a modal dialog take the viewer in place of
 * the window.
 */
#include "Tessarin/Media/MediaViewerState.h"
#include "Tessarin/Media/MomentImagePreview.h"
#include "Tessarin/Moments/MomentMediaOverlay.h"
#include "Tessarin/Moments/MomentMediaOverlayHost.h"
#include "tests/media/MediaFiles.h"
#include "tests/model/MomentsFixture.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QToolButton>

namespace tessarin::test {
namespace {

class MomentMediaOverlayTest : public MomentsFixture {
protected:
    // Writes one PNG per name and uses its fully encoded file URL as the medium's id. selectedID
    // is built the same way so that it equals one of those ids, which requires selected to be
    // among names.
    MomentMediaPresentation presentation(const QStringList& names, const QString& selected)
    {
        MomentMediaPresentation request;
        request.postID = QString(32, QLatin1Char('a'));
        for (const QString& name : names) {
            const QString path = folder.filePath(name);
            writeFile(path, pngBytes(colourImage(QSize(30, 20))));
            const QUrl url = QUrl::fromLocalFile(path);
            request.media.append({url.toString(QUrl::FullyEncoded), url, MomentPreviewMedia::Kind::image});
        }
        request.selectedID = QUrl::fromLocalFile(folder.filePath(selected)).toString(QUrl::FullyEncoded);
        return request;
    }
    // The viewer on screen; a replaced one is hidden until its deferred deletion.
    MomentMediaOverlay* shown() const
    {
        // The search is recursive, so a viewer inside a dialog owned by host would be found too.
        // isHidden() asks whether the widget itself was hidden, not whether its parents are on
        // screen.
        for (MomentMediaOverlay* overlay : host.findChildren<MomentMediaOverlay*>()) {
            if (!overlay->isHidden())
                return overlay;
        }
        return nullptr;
    }

    // A member, so it outlives the overlay host that each test creates locally with its address.
    QWidget host;
};

TEST_F(MomentMediaOverlayTest, TheModelsRequestOpensTheViewerOverTheWindowAndClosingClearsIt)
{
    host.resize(900, 700);
    host.show();
    MomentMediaOverlayHost overlays(model.get(), nullptr, &host);
    EXPECT_FALSE(shown());

    moments().setMomentMediaPresentation(presentation({QStringLiteral("1.png"), QStringLiteral("2.png")}, QStringLiteral("2.png")));
    MomentMediaOverlay* overlay = shown();
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), host.rect());
    EXPECT_EQ(overlay->preview()->positionLabel()->text(), QStringLiteral("2 / 2"));
    ASSERT_TRUE(waitUntil([&] { return overlay->state()->image().has_value(); }));
    host.resize(1000, 760);
    // Read straight after the resize: the viewer has to follow the window without a wait.
    EXPECT_EQ(overlay->geometry(), host.rect());

    // A new request starts a new viewer, even for the same medium.
    const QUuid firstViewer = overlay->presentation().id;
    moments().setMomentMediaPresentation(presentation({QStringLiteral("1.png"), QStringLiteral("2.png")}, QStringLiteral("1.png")));
    ASSERT_TRUE(waitUntil([&] { return shown() && shown()->presentation().id != firstViewer; }));
    overlay = shown();
    EXPECT_EQ(overlay->preview()->positionLabel()->text(), QStringLiteral("1 / 2"));

    overlay->preview()->closeButton()->click();
    // The model's request is cleared by the click itself, whereas the viewer's disappearance is
    // waited for.
    EXPECT_FALSE(moments().momentMediaPresentation());
    ASSERT_TRUE(waitUntil([&] { return !shown(); }));
}

TEST_F(MomentMediaOverlayTest, APostsDownloadedPicturesOpenAtTheClickedOne)
{
    host.resize(900, 700);
    host.show();
    MomentMediaOverlayHost overlays(model.get(), nullptr, &host);
    const BlobID a = BlobID::random();
    const BlobID b = BlobID::random();
    const MomentPostRecord p = post(me(), 5, QStringLiteral("m"), imagesPayload({a, b}));
    const QDir vault(model->vault().root());
    writeFile(vault.filePath(QStringLiteral("a.png")), pngBytes(colourImage(QSize(30, 20))));
    // The sides are swapped, 20 by 30 against 30 by 20, so the source size checked at the end
    // tells which picture was loaded.
    writeFile(vault.filePath(QStringLiteral("b.png")), pngBytes(colourImage(QSize(20, 30))));
    // The file names are relative to the vault root, and the positions 0 and 1 put b second, hence
    // "2 / 2" below.
    attachment(p.postID, a, 0, MomentAttachmentRecord::present, QStringLiteral("a.png"));
    attachment(p.postID, b, 1, MomentAttachmentRecord::present, QStringLiteral("b.png"));

    const QUrl clicked = QUrl::fromLocalFile(vault.filePath(QStringLiteral("b.png")));
    moments().setMomentMediaPresentation(runTask(moments().openMomentMedia(p.postID.hex(), clicked)));
    ASSERT_TRUE(shown());
    EXPECT_EQ(shown()->preview()->positionLabel()->text(), QStringLiteral("2 / 2"));
    ASSERT_TRUE(waitUntil([&] { return shown()->state()->image().has_value(); }));
    EXPECT_EQ(shown()->state()->image()->sourceSize, QSizeF(20, 30));
}

TEST_F(MomentMediaOverlayTest, AnOpenSheetGetsTheViewerAndTakesTheRequestWhenItCloses)
{
    host.resize(900, 700);
    host.show();
    MomentMediaOverlayHost overlays(model.get(), nullptr, &host);
    auto* sheet = new QDialog(&host);
    sheet->resize(500, 600);
    sheet->open();
    // The dialog has to be the active modal widget before the request is set, as the viewer is
    // expected inside it rather than over host.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == sheet; }));

    moments().setMomentMediaPresentation(presentation({QStringLiteral("1.png")}, QStringLiteral("1.png")));
    auto* overlay = sheet->findChild<MomentMediaOverlay*>();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->geometry(), sheet->rect());
    // Deleting the dialog destroys the viewer inside it, so overlay dangles from here on. The
    // request has to be cleared along the way, or the model would keep one that no viewer shows.
    delete sheet;
    EXPECT_FALSE(moments().momentMediaPresentation());
}

} // namespace
} // namespace tessarin::test
