/*
 * Takes the moment composer through its states and shoots them one after another. The first part
 * drives a MomentComposerFlow through pictures, text, link, audience, the keep-draft question and
 * the emoji panel; it is one chain, and each step starts from what the one before left behind. The
 * second part builds a MomentComposerSheet of its own and hands it Inputs for a video, an error,
 * publishing and importing. Drafts and emoji settings are kept in a temporary directory, which
 * both parts share.
 */
#include "tools/screenshot-tour/MomentComposerTour.h"

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/Emoji/EmojiListStore.h"
#include "Tessarin/Media/LocalImageThumbnailLoader.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Moments/Composer/MomentAudienceFriendsSheet.h"
#include "Tessarin/Moments/Composer/MomentAudienceSheet.h"
#include "Tessarin/Moments/Composer/MomentComposer.h"
#include "Tessarin/Moments/Composer/MomentComposerFlow.h"
#include "Tessarin/Moments/Composer/MomentComposerLinkEditor.h"
#include "Tessarin/Moments/Composer/MomentComposerMediaTile.h"
#include "Tessarin/Moments/Composer/MomentComposerSheet.h"
#include "tools/screenshot-tour/TourWait.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>

namespace tessarin {

namespace {

// The gradient runs from corner to corner. No format is passed to save, so Qt takes it from the
// suffix of the name.
QUrl seedPicture(const QTemporaryDir& dir, const QString& name, const QColor& from, const QColor& to)
{
    QImage image(480, 320, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 480, 320);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    image.save(dir.filePath(name));
    return QUrl::fromLocalFile(dir.filePath(name));
}

// The colours repeat after five, so the sixth picture (i = 5) looks like the first, but the names
// moment-0 to moment-8 stay distinct. A second call with the same directory writes the same files
// again.
QList<QUrl> seedPictures(const QTemporaryDir& dir, int count)
{
    static const QList<std::pair<QColor, QColor>> colours{
        {QColor(250, 160, 60), QColor(120, 40, 140)}, {QColor(40, 120, 220), QColor(20, 200, 180)},
        {QColor(90, 170, 80), QColor(230, 220, 90)},  {QColor(200, 60, 80), QColor(250, 200, 160)},
        {QColor(60, 60, 90), QColor(150, 170, 230)},
    };
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i) {
        const auto& [from, to] = colours[i % colours.size()];
        urls.append(seedPicture(dir, QStringLiteral("moment-%1.png").arg(i), from, to));
    }
    return urls;
}

// With no tiles this is true at once, so it only means something after the import has ended or the
// inputs have been set.
bool thumbnailsSettled(MomentComposer* composer)
{
    for (MomentComposerMediaTile* tile : composer->tiles()) {
        if (!tile->thumbnailSettled())
            return false;
    }
    return true;
}

// The enter event goes straight to the tile, so the real pointer is neither needed nor moved.
void hover(MomentComposerMediaTile* tile)
{
    const QPointF centre(tile->width() / 2.0, tile->height() / 2.0);
    QEnterEvent enter(centre, centre, tile->mapToGlobal(centre));
    QApplication::sendEvent(tile, &enter);
}

} // namespace

void shootMomentComposerScreens(const TourShot& shoot, AppModel* model)
{
    QTemporaryDir dir;
    QSettings emojiSettings(dir.filePath(QStringLiteral("emoji.ini")), QSettings::IniFormat);
    QWidget host;
    host.resize(900, 640);
    host.show();
    LocalImageThumbnailLoader flowThumbnails;
    MomentComposerFlow::Environment environment;
    environment.thumbnails = &flowThumbnails;
    environment.imageRoot = dir.filePath(QStringLiteral("drafts/images"));
    environment.videoRoot = dir.filePath(QStringLiteral("drafts/videos"));
    environment.settings = &emojiSettings;
    // This picker opens nothing and never calls back, so no file dialog can hold up the tour;
    // pictures come in through importImages.
    environment.pickMedia = [](QWidget*, bool, std::function<void(QList<QUrl>)>) {};
    auto* flow = new MomentComposerFlow(model, &host, environment);

    // The flow with three pictures and a text.
    flow->importImages(seedPictures(dir, 3));
    // Both halves matter: the steps below work through the composer, and its tiles are complete
    // only when the import is over.
    tourWaitUntil([&] { return flow->composer() && !flow->importingImages(); });
    if (!flow->composer())
        return;
    flow->setDraft(QStringLiteral("周末去海边，天气很好 🌊"));
    tourWaitUntil([&] { return thumbnailsSettled(flow->composer()); });
    shoot(QStringLiteral("moment-composer-01-images"), flow->sheet());

    // Nine pictures: no add tile; the pointer over one shows its remove button.
    flow->importImages(seedPictures(dir, 9).mid(3));
    // The import is waited for first. Until it ends the tiles may still be the old three, whose
    // settled thumbnails would let the next wait through too early.
    tourWaitUntil([&] { return !flow->importingImages(); });
    tourWaitUntil([&] { return thumbnailsSettled(flow->composer()); });
    if (!flow->composer()->tiles().isEmpty())
        hover(flow->composer()->tiles().first());
    shoot(QStringLiteral("moment-composer-02-nine-images-hover"), flow->sheet());

    // The link editor over it, with a status, an address error and a title error.
    flow->setLinkDraftURL(QStringLiteral("https://example.org/trip"));
    // Address and title go into the flow's draft and not just into the editor, so they can still
    // be seen in the rows after the editor has closed.
    flow->setLinkDraftTitle(QStringLiteral("海边旅行攻略"));
    flow->composer()->setShowingLink(true);
    if (MomentComposerLinkEditor* editor = flow->composer()->linkEditor()) {
        shoot(QStringLiteral("moment-composer-03-link-editor"), editor);
        // The errors are made on a copy of the flow's inputs and given to the editor alone, so the
        // draft keeps its good link. The bad address lacks a scheme, and the bad title is one
        // character repeated 513 times.
        MomentComposer::Inputs inputs = flow->composerInputs();
        inputs.linkURL = QStringLiteral("example.org");
        inputs.linkTitle = QString(513, QChar(0x5B57));
        inputs.linkTitleStatus = QString::fromUtf8("未能读取标题，可继续手动填写");
        editor->setInputs(inputs);
        shoot(QStringLiteral("moment-composer-04-link-editor-errors"), editor);
        flow->composer()->setShowingLink(false);
    }
    // Scrolled down to the rows: the audience and the link's host.
    QScrollBar* bar = flow->composer()->form()->verticalScrollBar();
    // The maximum is as far as the form can scroll, whatever its height; if everything fits
    // already, the call changes nothing.
    bar->setValue(bar->maximum());
    shoot(QStringLiteral("moment-composer-05-with-link"), flow->sheet());

    // The audience sheet and the keep-draft question.
    flow->chooseAudience();
    // The cast gives null both for no sheet and for a sheet of another type, and the whole block
    // is then skipped.
    if (auto* audience = qobject_cast<MomentAudienceSheet*>(flow->audienceSheet())) {
        shoot(QStringLiteral("moment-composer-06-audience"), audience);
        // "谁可以看" with the first friend chosen, then its chooser with a search under way.
        audience->choose(MomentAudienceMode::included);
        if (MomentAudienceFriendsSheet* friends = audience->friendsSheet()) {
            // The contacts are read once, so the loop keeps to one list even if ticking changes
            // what is shown. At most two are ticked: one if there is a single contact, none if the
            // list is empty.
            const QList<UserID> shown = friends->shownContacts();
            for (qsizetype i = 0; i < std::min<qsizetype>(shown.size(), 2); ++i)
                friends->toggle(shown[i]);
            if (!shown.isEmpty())
                friends->setHoveredContact(shown.last());
            shoot(QStringLiteral("moment-composer-06b-audience-friends"), friends);
            // Tabbed into the list: the keyboard's row is shaded, Space ticks it.
            friends->setHoveredContact(std::nullopt);
            // No Tab key is really pressed, so its effects are set by hand: the window is made
            // active to hold the focus, and the attribute marks the focus as moved by keyboard.
            QApplication::setActiveWindow(friends);
            friends->setAttribute(Qt::WA_KeyboardFocusChange);
            friends->contactList()->setFocus(Qt::TabFocusReason);
            shoot(QStringLiteral("moment-composer-06b2-audience-friends-keyboard"), friends);
            friends->searchField()->setFocus(Qt::OtherFocusReason);
            friends->searchField()->setText(QStringLiteral("zzz"));
            shoot(QStringLiteral("moment-composer-06c-audience-friends-no-match"), friends);
            // The search is emptied before Done is clicked, so the chooser is confirmed with no
            // filter in force. The sheets below start from the selection this leaves.
            friends->searchField()->clear();
            friends->doneButton()->click();
        }
        shoot(QStringLiteral("moment-composer-06d-audience-included"), audience);
        // The sheets keep their light look in a dark window.
        QWidget darkHost;
        // Only this host gets the dark palette; the application's own stays as it is. The host is
        // declared ahead of the two sheets it parents, so they are destroyed first.
        darkHost.setPalette(DesignTokens::palette(Appearance::dark));
        MomentAudienceSheet darkSheet(model, nullptr, audience->selection(), [] {}, [](const MomentAudienceSelection&) {}, &darkHost);
        darkSheet.show();
        shoot(QStringLiteral("moment-composer-06e-audience-dark"), &darkSheet);
        MomentAudienceFriendsSheet darkFriends(model, nullptr, MomentAudienceMode::excluded, audience->selection().included, [] {},
                                               [](const QSet<UserID>&) {}, &darkHost);
        darkFriends.show();
        shoot(QStringLiteral("moment-composer-06f-audience-friends-dark"), &darkFriends);
    }
    // The audience is settled here whether or not the block above ran, and only then is the
    // composer cancelled. The draft still has content, which is what the keep-draft question is
    // about.
    flow->confirmAudience(MomentAudienceSelection{MomentAudienceMode::onlyMe, {}, {}});
    flow->cancelComposer();
    if (flow->keepDraftDialog())
        shoot(QStringLiteral("moment-composer-07-keep-draft"), flow->keepDraftDialog());
    // The question is put away without dropping the draft, as the emoji shots still need the
    // composer.
    flow->dismissKeepDraftQuestion();

    // The emoji panel of the composer.
    flow->composer()->setShowingEmoji(true);
    if (QWidget* popover = flow->composer()->emojiPopover())
        shoot(QStringLiteral("moment-composer-08-emoji"), popover);
    flow->composer()->setShowingEmoji(false);
    flow->dropDraft();
    // Deleted by hand, ahead of its host and of the loader and settings it was given pointers to.
    delete flow;

    // States the host sets, on a sheet of their own: a video, an error, publishing, importing.
    EmojiListStore lists(&emojiSettings);
    // The loader and the emoji lists come before the sheet that uses them, so they are destroyed
    // after it.
    LocalImageThumbnailLoader thumbnails;
    MomentComposerSheet sheet({}, lists, &thumbnails);
    // One set of inputs is changed step by step and handed over whole each time. A field set for
    // one state has to be reset for the next, or the error would still be there while publishing.
    MomentComposer::Inputs inputs;
    inputs.text = QStringLiteral("今天的日落");
    MomentVideoImport::PreparedVideo video;
    // The poster is passed as a plain path, hence toLocalFile.
    video.posterURL = seedPicture(dir, QStringLiteral("poster.png"), QColor(240, 120, 40), QColor(40, 20, 90)).toLocalFile();
    inputs.selectedVideo = video;
    inputs.audienceTitle = MomentAudience::title(MomentAudienceMode::everyone);
    sheet.composer()->setInputs(inputs);
    sheet.show();
    tourWaitUntil([&] { return thumbnailsSettled(sheet.composer()); });
    // The error comes to a shown sheet, as after a failed publish: the sheet scrolls to it.
    inputs.errorMessage = QString::fromUtf8("发表失败，请稍后重试");
    sheet.composer()->setInputs(inputs);
    shoot(QStringLiteral("moment-composer-09-video-error"), &sheet);
    inputs.errorMessage.reset();
    inputs.isPublishing = true;
    inputs.progress = 0.45;
    sheet.composer()->setInputs(inputs);
    shoot(QStringLiteral("moment-composer-10-publishing"), &sheet);
    inputs.isPublishing = false;
    inputs.progress.reset();
    sheet.composer()->setInputs(inputs);
    // The notice is set on the sheet and is not part of the inputs, so the publishing state has to
    // be cleared separately beforehand.
    sheet.setImportNotice(QString::fromUtf8("正在导入视频并生成封面…"));
    shoot(QStringLiteral("moment-composer-11-importing"), &sheet);
    sheet.dismiss();
}

} // namespace tessarin
