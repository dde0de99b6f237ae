/*
 * Shows the signed-in user's card, or a signed-out notice, and runs the actions started from it. A
 * change of identity rebuilds the whole content, while new moments only update the preview row.
 * The avatar loads in a coroutine tagged with a generation number, so a result that arrives after
 * a hide or a restart is dropped. The picker, the editor and the sheets hang on the window under a
 * popover, which may close before they do. Such a card stays alive until they and any running save
 * have ended, then deletes itself through releaseWhenUnused.
 */
#include "Tessarin/Account/ProfileView.h"

#include "Tessarin/Account/AccountPageStyle.h"
#include "Tessarin/Account/OwnProfileDetailsView.h"
#include "Tessarin/Account/ProfileAvatarEditor.h"
#include "Tessarin/Design/AppIconView.h"
#include "Tessarin/Design/AppearanceFollower.h"
#include "Tessarin/Design/Avatar.h"
#include "Tessarin/Design/ContentUnavailableView.h"
#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/PlainLabel.h"
#include "Tessarin/Design/ProfileAvatarStore.h"
#include "Tessarin/Design/TokenColor.h"
#include "Tessarin/Design/TokenIcon.h"
#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/DeviceLinkModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/OwnProfileMomentThumbnail.h"
#include "Tessarin/Moments/OwnProfileMomentsView.h"
#include "Tessarin/Preferences/FileDialogFolder.h"
#include "TessarinCore/Text/VisibleName.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tessarin {
namespace {

// A clickable area whose look is its children; the children let the clicks through.
class CardButton : public QAbstractButton {
public:
    explicit CardButton(QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    // Reaches only the children that exist at the time of the call, so it has to run after the
    // content is built. A child added later must set the attribute itself, as refreshMoments does
    // for its thumbnails, or it would swallow the click.
    void passClicksThrough()
    {
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an override is required even though the
    // button itself has nothing to draw.
    void paintEvent(QPaintEvent*) override {}
};

// A label of one line that cuts its text with an ellipsis instead of growing.
class OneLineLabel : public QLabel {
public:
    OneLineLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) : QLabel(text, parent)
    {
        // The text holds a user's name; plain format keeps QLabel from reading markup in it.
        setTextFormat(Qt::PlainText);
        setFont(font);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, color);
        setPalette(p);
        // Ignored lets the layout set the width without regard to the text's length. Together with
        // the zero minimum width below, a long name cannot push the fixed-size card's content
        // wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Painting replaces QLabel's own and reads the colour from the palette each time, so a
        // later palette change shows without touching the label. The text is cut to the current
        // width and text() keeps the full string.
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// Opens the panel without blocking and answers through done when the dialog finishes: with the
// first chosen URL, or with a PickError marked as cancelled, which handleImport passes over
// silently.
void defaultPickImage(QWidget* parent, std::function<void(ProfileView::PickResult)> done)
{
    // The filter is built from the formats Qt can read at run time. With png and jpg it becomes
    // "图片 (*.png *.jpg)".
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    auto* dialog = new QFileDialog(parent);
    FileDialogFolder::follow(dialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(ProfileView::tr("图片") + QStringLiteral(" (") +
                          patterns.join(u' ') + QLatin1Char(')'));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The lambda may use the raw dialog pointer because the dialog is also the connection's
    // context: the connection ends with it.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
        const QList<QUrl> picked = dialog->selectedUrls();
        if (result == QDialog::Accepted && !picked.isEmpty())
            done(picked.first());
        else
            done(ProfileView::PickError{true, {}});
    });
    dialog->open();
}

// Stands in for the store's lookup when there is no store, so loadAvatar and saveAvatar can await
// the same kind of task in both cases.
QCoro::Task<std::optional<QImage>> noStoredAvatar()
{
    co_return std::nullopt;
}

} // namespace

// The header's avatar: the card's own picture when it has one for this user, else the shared
// avatar view, which finds the stored picture or draws the placeholder itself.
class ProfileView::AvatarButton : public QAbstractButton {
public:
    AvatarButton(ProfileAvatarStore* avatarStore, const QString& name, UserID user, QWidget* parent)
        : QAbstractButton(parent), m_avatar(new Avatar(avatarStore, name, 60, false, user, std::nullopt, false, this))
    {
        setFixedSize(60, 60);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(ProfileView::tr("更换我的头像"));
        setToolTip(ProfileView::tr("更换头像"));
        m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_avatar->setGeometry(0, 0, 60, 60);
    }
    // Switches between the two ways to show the avatar: with a picture the child view is hidden
    // and paintEvent draws, with nullopt the child view comes back and paintEvent draws nothing.
    void setPicture(std::optional<QImage> picture)
    {
        m_picture = std::move(picture);
        m_avatar->setVisible(!m_picture);
        update();
    }
    bool showsPicture() const { return m_picture.has_value(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_picture)
            return;
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 5, 5);
        painter.setClipPath(clip);
        painter.drawImage(QRectF(rect()), *m_picture);
    }

private:
    Avatar* m_avatar;
    std::optional<QImage> m_picture;
};

ProfileView::ProfileView(AppModel* model, LocalImageThumbnailLoader* thumbnails, ProfileAvatarStore* avatarStore,
                         Environment environment, QWidget* parent)
    : QFrame(parent), m_model(model), m_thumbnailLoader(thumbnails), m_avatarStore(avatarStore),
      m_environment(std::move(environment))
{
    // An empty member of the environment is filled in here once, so the rest of the class calls
    // both functions without checking them.
    if (!m_environment.pickImage)
        m_environment.pickImage = defaultPickImage;
    if (!m_environment.avatarImage)
        m_environment.avatarImage = [avatarStore](UserID user) {
            return avatarStore ? avatarStore->image(user) : noStoredAvatar();
        };
    setFixedSize(side, side);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, DesignTokens::pageBackground().in(this));
    setPalette(p);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The content is rebuilt first, so a restarted load finds the new avatar button. If the same
    // user only changed other details, the key is equal and the loaded picture is kept; rebuild
    // hands it to the new button. A hidden card does not load here, since showEvent does so later.
    connect(m_model, &AppModel::identityChanged, this, [this] {
        rebuild();
        const std::optional<LocalIdentity>& identity = m_model->identity();
        const std::optional<UserID> key = identity ? std::optional<UserID>(identity->userID) : std::nullopt;
        if (key != m_avatarKey && isVisible())
            restartAvatarLoad();
    });
    connect(&m_model->moments(), &MomentsModel::momentItemsChanged, this, &ProfileView::refreshMoments);
    // A changed stored picture replaces the one the card loaded.
    if (m_avatarStore)
        connect(m_avatarStore, &ProfileAvatarStore::avatarDidChange, this, [this](const QString& hex) {
            if (isVisible() && m_avatarKey && m_avatarKey->hex() == hex)
                restartAvatarLoad();
        });
    rebuild();
}

ProfileView::~ProfileView()
{
    // The sheets are children of the host window, not of the card, so Qt would not delete them
    // along with it. The QPointers are null for those already gone, and deleting null does
    // nothing.
    delete m_details;
    delete m_editor;
    delete m_ownMoments;
}

ProfileView* ProfileView::popUp(AppModel* model, LocalImageThumbnailLoader* thumbnails, ProfileAvatarStore* avatarStore,
                               QWidget* anchor, Qt::Edge edge, Environment environment)
{
    // The anchor's window becomes the parent, which is where host() later puts the sheets. The
    // window flags still make the card a top-level popup.
    auto* card = new ProfileView(model, thumbnails, avatarStore, std::move(environment), anchor->window());
    card->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    // The popover's edge sets it off from the page under it.
    card->setFrameShape(QFrame::StyledPanel);
    card->m_releasesItself = true;
    // Leaves a gap of 12 pixels to the anchor. On the left the card starts at x = -280 - 12 = -292
    // from the anchor's left edge; on the right, beside an anchor 40 wide, it starts at 52.
    const QPoint corner = edge == Qt::LeftEdge ? anchor->mapToGlobal(QPoint(-side - 12, 0))
                                               : anchor->mapToGlobal(QPoint(anchor->width() + 12, 0));
    card->move(corner);
    card->show();
    return card;
}

// Collects pointers into items, which stay valid because the list is not changed here. The stable
// sort keeps posts with equal times in their given order. The limit counts images, not posts: if
// the newest post has three images and the next has two, the result is all three and the first of
// the next.
QList<QUrl> ProfileView::momentPreviewURLs(const QList<MomentItem>& items)
{
    QList<const MomentItem*> own;
    for (const MomentItem& item : items)
        if (item.authorIsMe)
            own.append(&item);
    std::stable_sort(own.begin(), own.end(),
                     [](const MomentItem* a, const MomentItem* b) { return a->createdAt > b->createdAt; });
    QList<QUrl> urls;
    for (const MomentItem* item : own)
        for (const QUrl& url : item->imagePaths) {
            if (urls.size() == previewLimit)
                return urls;
            urls.append(url);
        }
    return urls;
}

QAbstractButton* ProfileView::avatarButton() const { return m_avatarButton; }

OwnProfileDetailsView* ProfileView::detailsSheet() const { return m_details; }

OwnProfileMomentsView* ProfileView::ownMomentsSheet() const { return m_ownMoments; }

// The pointer empties when the closed editor is deleted, and the cast of null yields null, so this
// returns null while there is no editor.
ProfileAvatarEditor* ProfileView::avatarEditor() const { return qobject_cast<ProfileAvatarEditor*>(m_editor.data()); }

bool ProfileView::showsOwnPicture() const { return m_avatarButton && m_avatarButton->showsPicture(); }

QWidget* ProfileView::host()
{
    // Sheets belong to the window under the popover, which may close around them.
    return parentWidget() ? parentWidget()->window() : this;
}

// Listeners of dismissed run while the card is still open. Closing a popover then leads through
// hideEvent to releaseWhenUnused, so callers keep what they still need in local variables.
void ProfileView::dismiss()
{
    emit dismissed();
    close();
}

// Replaces the whole content. Deleting m_body takes the labels, buttons and thumbnails with it,
// and m_menu goes separately because the card itself is its parent. The pointers to the deleted
// parts must be cleared before building, since the signed-out content sets only m_signedOut and
// the accessors and refreshMoments rely on null for the rest.
void ProfileView::rebuild()
{
    delete m_body;
    delete m_menu;
    m_body = new QWidget(this);
    m_signedOut = nullptr;
    m_avatarButton = nullptr;
    m_name = m_account = nullptr;
    m_menu = nullptr;
    m_copyAction = m_detailsAction = nullptr;
    m_momentsButton = m_fileAssistant = nullptr;
    m_thumbnailRow = nullptr;
    // The thumbnails were already deleted with the body; only the stale pointers are dropped.
    m_thumbnails.clear();
    m_chevron = nullptr;

    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    const std::optional<LocalIdentity>& identity = m_model->identity();
    // Empty while signed out, which is what copyUserID tests for.
    m_shownUserID = identity ? identity->userID.hex() : QString();
    if (identity) {
        buildSignedIn(column);
        buildMenu();
    } else {
        m_signedOut = new ContentUnavailableView(tr("尚未登录"), AppIcon::personCircle, {}, m_body);
        column->addWidget(m_signedOut, 1, Qt::AlignCenter);
    }
    layout()->addWidget(m_body);
    if (m_menu)
        m_menu->raise();
    // A widget created under a parent that is already visible stays hidden until it is shown
    // explicitly, which is the case for a rebuild on an open card.
    m_body->show();
}

void ProfileView::buildSignedIn(QVBoxLayout* column)
{
    const LocalIdentity& identity = *m_model->identity();

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 24, 0, 22);
    header->setSpacing(16);
    const QString name = visibleName(identity.username);
    m_avatarButton = new AvatarButton(m_avatarStore, name, identity.userID, m_body);
    // Carries a loaded picture over to the new button, but only for the user it was loaded for, so
    // another account never gets the previous one's picture.
    if (m_avatarImage && m_avatarUserID == identity.userID)
        m_avatarButton->setPicture(m_avatarImage);
    connect(m_avatarButton, &QAbstractButton::clicked, this, &ProfileView::chooseAvatar);
    header->addWidget(m_avatarButton, 0, Qt::AlignTop);
    auto* nameBlock = new QWidget(m_body);
    auto* names = new QVBoxLayout(nameBlock);
    names->setContentsMargins(0, 4, 0, 0);
    names->setSpacing(8);
    m_name = new OneLineLabel(name, Typography::systemFont(18, QFont::DemiBold),
                              DesignTokens::primaryLabel().in(this), nameBlock);
    m_account = new OneLineLabel(tr("账号：%1").arg(name), Typography::systemFont(12),
                                 DesignTokens::secondaryLabel().in(this), nameBlock);
    setTokenColor(m_name, QPalette::WindowText, DesignTokens::primaryLabel());
    setTokenColor(m_account, QPalette::WindowText, DesignTokens::secondaryLabel());
    names->addWidget(m_name);
    names->addWidget(m_account);
    header->addWidget(nameBlock, 1, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(AccountPageStyle::divider(m_body));

    auto* moments = new CardButton(m_body);
    m_momentsButton = moments;
    moments->setAccessibleName(tr("查看我的朋友圈"));
    auto* row = new QHBoxLayout(moments);
    row->setContentsMargins(0, 16, 0, 16);
    row->setSpacing(8);
    QLabel* title = plainLabel(tr("朋友圈"), Typography::systemFont(14), DesignTokens::secondaryLabel());
    title->setFixedSize(66, 33);
    row->addWidget(title);
    m_thumbnailRow = new QHBoxLayout;
    m_thumbnailRow->setSpacing(4);
    row->addLayout(m_thumbnailRow);
    row->addStretch(1);
    m_chevron = new AppIconView(AppIcon::chevronRight, AppIconVariant::outline, 11, moments);
    // The icon is captured directly, not read through m_chevron, because a rebuild clears and
    // reassigns that member.
    followAppearance(m_chevron, m_chevron, [chevron = m_chevron](Appearance appearance) {
        chevron->setColor(AccountPageStyle::toneColor(AccountPageStyle::Tone::tertiary, appearance));
    });
    row->addWidget(m_chevron);
    // Padding of 16 above and below a row of 33 gives 65, so the height stays the same with or
    // without thumbnails.
    moments->setFixedHeight(16 + 33 + 16);
    moments->passClicksThrough();
    connect(moments, &QAbstractButton::clicked, this, &ProfileView::openMoments);
    column->addWidget(moments);
    // Has to come after the row, the chevron and m_momentsButton are set, as it uses all three.
    refreshMoments();
    column->addWidget(AccountPageStyle::divider(m_body));

    auto* assistant = new CardButton(m_body);
    m_fileAssistant = assistant;
    // Together with the stretch factor of 1 in the column, this button takes the height left under
    // the header and the moments row.
    assistant->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    assistant->setAccessibleName(tr("打开文件传输助手"));
    auto* stack = new QVBoxLayout(assistant);
    stack->setSpacing(9);
    stack->addStretch(1);
    auto* icon = new AppIconView(AppIcon::chat, AppIconVariant::outline, 26, assistant);
    icon->setColor(DesignTokens::accentBlue());
    stack->addWidget(icon, 0, Qt::AlignHCenter);
    auto* caption = new TokenLabel(tr("文件传输助手"), Typography::systemFont(13), DesignTokens::accentBlue());
    stack->addWidget(caption, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    assistant->passClicksThrough();
    connect(assistant, &QAbstractButton::clicked, this, &ProfileView::openFileAssistant);
    column->addWidget(assistant, 1);
}

void ProfileView::buildMenu()
{
    // The button is a child of the card and in no layout, so it floats over the body. It is placed
    // by hand here and again in resizeEvent.
    m_menu = new QToolButton(this);
    m_menu->setAccessibleName(tr("个人资料更多操作"));
    m_menu->setFixedSize(22, 22);
    m_menu->setAutoRaise(true);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    setTokenIcon(m_menu, AppIcon::ellipsis, AppIconVariant::outline, 13, DesignTokens::primaryLabel());
    m_menu->setIconSize(QSize(13, 13));
    // setMenu does not take ownership, so the button is made the parent; deleting the button in
    // rebuild then removes the menu and its actions too.
    auto* menu = new QMenu(m_menu);
    m_copyAction = menu->addAction(tr("复制我的用户 ID"));
    setTokenIcon(m_copyAction, this, AppIcon::copy, AppIconVariant::outline, 15, DesignTokens::primaryLabel());
    connect(m_copyAction, &QAction::triggered, this, &ProfileView::copyUserID);
    m_detailsAction = menu->addAction(tr("账号与设备"));
    setTokenIcon(m_detailsAction, this, AppIcon::personCircle, AppIconVariant::outline, 15, DesignTokens::primaryLabel());
    connect(m_detailsAction, &QAction::triggered, this, &ProfileView::showDetails);
    m_menu->setMenu(menu);
    // Eight pixels from the right and top edges: on a card 280 wide, x is 280 - 8 - 22 = 250.
    m_menu->move(width() - 8 - m_menu->width(), 8);
    m_menu->show();
}

void ProfileView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (m_menu)
        m_menu->move(width() - 8 - m_menu->width(), 8);
}

// Fits the row to the current URLs and reuses the widgets that are there. With three thumbnails
// and one URL left, the last two are deleted and the first takes that URL. While signed out there
// is no row, and the call does nothing.
void ProfileView::refreshMoments()
{
    if (!m_thumbnailRow)
        return;
    const QList<QUrl> urls = momentPreviewURLs(m_model->moments().momentItems());
    // Thumbnails are identified by their position: an existing one takes the URL of its place.
    while (m_thumbnails.size() > urls.size())
        delete m_thumbnails.takeLast();
    for (qsizetype i = 0; i < urls.size(); ++i) {
        if (i < m_thumbnails.size()) {
            m_thumbnails[i]->setUrl(urls[i]);
            continue;
        }
        auto* thumbnail = new OwnProfileMomentThumbnail(urls[i], m_thumbnailLoader, m_momentsButton);
        thumbnail->setFixedSize(33, 33);
        thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_thumbnailRow->addWidget(thumbnail);
        m_thumbnails.append(thumbnail);
    }
    // The chevron fills in only when there is no picture to preview.
    m_chevron->setVisible(urls.isEmpty());
}

// Each showing starts a fresh load, because hideEvent has invalidated any earlier one.
void ProfileView::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    restartAvatarLoad();
}

// Raising the generation does not stop the coroutine; it makes loadAvatar discard its result. A
// card made by popUp also checks here whether it can go.
void ProfileView::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // Closing the card cancels its avatar load.
    ++m_avatarGeneration;
    if (m_releasesItself)
        releaseWhenUnused();
}

// Clears the loaded picture before the new load, so the shared avatar view shows in the meantime.
// m_avatarKey records whom the load is for, while m_avatarUserID is set only once a result has
// arrived.
void ProfileView::restartAvatarLoad()
{
    const quint64 generation = ++m_avatarGeneration;
    m_avatarImage.reset();
    m_avatarUserID.reset();
    const std::optional<LocalIdentity>& identity = m_model->identity();
    m_avatarKey = identity ? std::optional<UserID>(identity->userID) : std::nullopt;
    if (m_avatarButton)
        m_avatarButton->setPicture(std::nullopt);
    if (m_avatarKey)
        loadAvatar(generation, *m_avatarKey);
}

QCoro::Task<void> ProfileView::loadAvatar(quint64 generation, UserID user)
{
    QPointer<ProfileView> self(this);
    // A local copy keeps the function alive if the card is deleted while the load is suspended.
    auto source = m_environment.avatarImage;
    std::optional<QImage> image = co_await source(user);
    // The card must be checked before its generation is read. If a load started as 3 and the card
    // was hidden since, the generation is 4 and the result is dropped.
    if (!self || generation != m_avatarGeneration)
        co_return;
    m_avatarImage = std::move(image);
    m_avatarUserID = user;
    if (m_avatarButton)
        m_avatarButton->setPicture(m_avatarImage);
}

void ProfileView::chooseAvatar()
{
    // Set before the picker is called, since a supplied picker may answer at once. Set afterwards,
    // the flag would then stay true and a closed popover would never be released.
    m_choosingAvatar = true;
    QPointer<ProfileView> self(this);
    m_environment.pickImage(host(), [self](PickResult result) {
        if (!self)
            return;
        self->m_choosingAvatar = false;
        // Runs before the release check, so that an editor it opens already counts as an open
        // sheet and keeps the card alive.
        self->handleImport(result);
        if (self->m_releasesItself && !self->isVisible())
            self->releaseWhenUnused();
    });
}

void ProfileView::handleImport(const PickResult& result)
{
    if (const QUrl* url = std::get_if<QUrl>(&result)) {
        // A new UUID for each pick makes two picks of the same file distinct selections.
        m_avatarSelection = ProfileAvatarSelection{QUuid::createUuid(), *url};
        presentEditor();
        return;
    }
    const PickError& error = std::get<PickError>(result);
    if (error.userCancelled)
        return;
    m_model->setBanner(AppModel::Banner::warning(tr("图片选择失败：%1").arg(error.description)));
}

void ProfileView::presentEditor()
{
    if (!m_avatarSelection)
        return;
    delete m_editor;
    QPointer<ProfileView> self(this);
    auto* editor = new ProfileAvatarEditor(
        m_avatarSelection->url,
        [self](QByteArray image) -> QCoro::Task<bool> {
            // The editor may outlive the card, in which case the save counts as failed.
            if (!self)
                co_return false;
            const bool saved = co_await self->saveAvatar(std::move(image));
            co_return saved;
        },
        host());
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setWindowModality(Qt::WindowModal);
    // Ends the selection whether the editor was accepted or cancelled, and releases a popover that
    // closed while the editor was open.
    connect(editor, &QDialog::finished, this, [this] {
        m_avatarSelection.reset();
        if (m_releasesItself && !isVisible())
            releaseWhenUnused();
    });
    m_editor = editor;
    editor->open();
}

// Runs the hook, then the upload, then reads the stored picture back, and skips the remaining
// steps once one has failed. The user, the hook and the avatar source are copied first, as the
// card may be gone after any await. For the same reason no member is touched after the first await
// until self has been checked.
QCoro::Task<bool> ProfileView::saveAvatar(QByteArray image)
{
    QPointer<ProfileView> self(this);
    QPointer<AppModel> model(m_model);
    if (!model->identity())
        co_return false;
    const UserID user = model->identity()->userID;
    auto hook = onSaveAvatar;
    auto source = m_environment.avatarImage;
    // A count, not a flag, so overlapping saves each hold the card until the last one has ended.
    ++m_savesRunning;
    bool saved = true;
    if (hook) {
        const bool accepted = co_await hook(image);
        saved = accepted;
    }
    if (saved && model) {
        const bool uploaded = co_await model->updateAvatar(image);
        saved = uploaded;
    }
    std::optional<QImage> stored;
    if (saved)
        stored = co_await source(user);
    if (!self)
        co_return saved && model;
    --m_savesRunning;
    if (saved) {
        m_avatarImage = std::move(stored);
        m_avatarUserID = user;
        // The account may have changed during the upload, so the button takes the picture only if
        // the same user is still signed in.
        if (m_avatarButton && m_model->identity() && m_model->identity()->userID == user)
            m_avatarButton->setPicture(m_avatarImage);
    }
    if (m_releasesItself && !isVisible())
        releaseWhenUnused();
    co_return saved;
}

// A set onOpenMoments replaces the sheet entirely. Otherwise an open sheet is raised, so there is
// at most one, and m_showingOwnMoments stays true until it finishes.
void ProfileView::openMoments()
{
    if (onOpenMoments) {
        onOpenMoments();
        return;
    }
    if (m_ownMoments) {
        m_ownMoments->raise();
        return;
    }
    m_showingOwnMoments = true;
    auto* sheet = new OwnProfileMomentsView(m_model, m_thumbnailLoader, m_avatarStore, host());
    sheet->setLinkActions(momentLinks);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this] {
        m_showingOwnMoments = false;
        if (m_releasesItself && !isVisible())
            releaseWhenUnused();
    });
    m_ownMoments = sheet;
    sheet->open();
}

void ProfileView::openFileAssistant()
{
    if (onSendMessage) {
        // Copied because dismiss runs listeners that might delete the card, and the member with
        // it.
        auto send = onSendMessage;
        dismiss();
        send();
        return;
    }
    // The lambda captures nothing and takes its pointers as parameters, which the coroutine keeps
    // in its own frame. Captures would be lost, since the lambda object dies at the end of this
    // statement while the call may still be suspended. The card closes only if the chat was
    // opened.
    [](QPointer<ProfileView> self, QPointer<AppModel> model) -> QCoro::Task<void> {
        if (!model)
            co_return;
        const bool opened = co_await model->openOwnChat();
        if (opened && self)
            self->dismiss();
    }(this, m_model);
}

void ProfileView::copyUserID()
{
    if (m_shownUserID.isEmpty())
        return;
    AccountPageStyle::copyPlainText(m_shownUserID);
}

void ProfileView::showDetails()
{
    if (m_details) {
        m_details->raise();
        return;
    }
    // The sheet can outlast the card, so its callback checks a guarded pointer and does nothing
    // once the card is gone.
    QPointer<ProfileView> self(this);
    auto* sheet = new OwnProfileDetailsView(m_model, [self] {
        if (self)
            self->addDevice();
    }, host());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this] {
        if (m_releasesItself && !isVisible())
            releaseWhenUnused();
    });
    m_details = sheet;
    sheet->open();
}

// Closes the details sheet and the card before device linking begins. The model is held locally
// because the card's members may no longer be there after dismiss.
void ProfileView::addDevice()
{
    if (m_details)
        m_details->close();
    QPointer<AppModel> model(m_model);
    dismiss();
    if (model)
        model->deviceLink().beginDeviceLink(false);
}

// Deletes the card unless a sheet is visible, the picker is open or a save is running. Each of
// these calls here again when it ends, so a refusal only postpones the deletion. Callers check
// m_releasesItself first, so a card with another owner is left alone. deleteLater lets the calling
// handler finish before the card goes.
void ProfileView::releaseWhenUnused()
{
    // The popover may close around the open panel and the sheets; the card answers them first.
    const bool sheetOpen = (m_details && m_details->isVisible()) || (m_editor && m_editor->isVisible()) ||
                           (m_ownMoments && m_ownMoments->isVisible());
    if (!sheetOpen && !m_choosingAvatar && m_savesRunning == 0)
        deleteLater();
}

} // namespace tessarin
