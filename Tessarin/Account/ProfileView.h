#pragma once

#include "Tessarin/Account/ProfileAvatarSelection.h"
#include "Tessarin/Design/MomentLinkActions.h"
#include "Tessarin/Model/MomentItem.h"
#include "TessarinCore/Identifiers/TypedID.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QImage>
#include <QPointer>

#include <functional>
#include <optional>
#include <variant>

class QAbstractButton;
class QAction;
class QDialog;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tessarin {

class AppModel;
class AppIconView;
class ContentUnavailableView;
class LocalImageThumbnailLoader;
class OwnProfileDetailsView;
class OwnProfileMomentThumbnail;
class OwnProfileMomentsView;
class ProfileAvatarEditor;
class ProfileAvatarStore;

// The user's own profile card: avatar, name, the newest own moment photos and the chat with
// oneself, with a menu that copies the user ID and opens the account-and-devices sheet.
// Clicking the avatar picks a new one. It reads the model and holds presentation state only.
class ProfileView : public QFrame {
    Q_OBJECT
public:
    static constexpr int side = 280;
    static constexpr int previewLimit = 4;

    struct PickError {
        bool userCancelled = false;
        QString description;
    };
    using PickResult = std::variant<QUrl, PickError>;
    // What the card uses of the platform; empty members get the real ones.
    struct Environment {
        // The open panel for one image file.
        std::function<void(QWidget* parent, std::function<void(PickResult)> done)> pickImage;
        // The stored avatar of a user.
        std::function<QCoro::Task<std::optional<QImage>>(UserID)> avatarImage;
    };

    // `thumbnails` decodes the own moments' pictures; none: their placeholders stay.
    // `avatarStore` holds the stored avatar and tells of its changes; none: the default shows.
    ProfileView(AppModel* model, LocalImageThumbnailLoader* thumbnails, ProfileAvatarStore* avatarStore,
                Environment environment = {}, QWidget* parent = nullptr);
    ~ProfileView() override;

    // A new card in a popover beside `anchor` (on its right or its left edge). It deletes
    // itself once closed and no sheet it presented is open any more.
    static ProfileView* popUp(AppModel* model, LocalImageThumbnailLoader* thumbnails, ProfileAvatarStore* avatarStore,
                              QWidget* anchor, Qt::Edge edge, Environment environment = {});

    // Replace the model call of the file-transfer button, the own-moments sheet and run
    // before the avatar upload (false stops it).
    std::function<void()> onSendMessage;
    std::function<void()> onOpenMoments;
    std::function<QCoro::Task<bool>(QByteArray)> onSaveAvatar;
    // Where the own-moments sheet sends a post's link.
    MomentLinkActions momentLinks;

    // The newest own posts' images, newest post first, each post's images in order; at most 4.
    static QList<QUrl> momentPreviewURLs(const QList<MomentItem>& items);

    void chooseAvatar();
    void handleImport(const PickResult& result);
    QCoro::Task<bool> saveAvatar(QByteArray image);
    void openMoments();
    void openFileAssistant();
    void copyUserID();
    void showDetails();
    void addDevice();

    bool showingOwnMoments() const { return m_showingOwnMoments; }
    bool choosingAvatar() const { return m_choosingAvatar; }
    const std::optional<ProfileAvatarSelection>& avatarSelection() const { return m_avatarSelection; }
    const std::optional<UserID>& avatarUserID() const { return m_avatarUserID; }
    const std::optional<QImage>& avatarImage() const { return m_avatarImage; }
    // The header shows the card's own picture (else the shared avatar view).
    bool showsOwnPicture() const;

    // Parts, for tests and the tour; null where the current content has none.
    ContentUnavailableView* signedOutView() const { return m_signedOut; }
    QAbstractButton* avatarButton() const;
    QLabel* nameLabel() const { return m_name; }
    QLabel* accountLabel() const { return m_account; }
    QToolButton* menuButton() const { return m_menu; }
    QAction* copyAction() const { return m_copyAction; }
    QAction* detailsAction() const { return m_detailsAction; }
    QAbstractButton* momentsButton() const { return m_momentsButton; }
    QList<OwnProfileMomentThumbnail*> thumbnails() const { return m_thumbnails; }
    AppIconView* chevron() const { return m_chevron; }
    QAbstractButton* fileAssistantButton() const { return m_fileAssistant; }
    OwnProfileDetailsView* detailsSheet() const;
    OwnProfileMomentsView* ownMomentsSheet() const;
    ProfileAvatarEditor* avatarEditor() const;

signals:
    void dismissed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class AvatarButton;

    void dismiss();
    QWidget* host();
    void rebuild();
    void buildSignedIn(QVBoxLayout* column);
    void buildMenu();
    void refreshMoments();
    void restartAvatarLoad();
    QCoro::Task<void> loadAvatar(quint64 generation, UserID user);
    void presentEditor();
    void releaseWhenUnused();

    AppModel* m_model;
    LocalImageThumbnailLoader* m_thumbnailLoader;
    ProfileAvatarStore* m_avatarStore;
    Environment m_environment;
    bool m_showingOwnMoments = false;
    bool m_choosingAvatar = false;
    std::optional<ProfileAvatarSelection> m_avatarSelection;
    std::optional<QImage> m_avatarImage;
    std::optional<UserID> m_avatarUserID;
    std::optional<UserID> m_avatarKey;
    quint64 m_avatarGeneration = 0;
    int m_savesRunning = 0;
    bool m_releasesItself = false;
    QString m_shownUserID;

    QWidget* m_body = nullptr;
    ContentUnavailableView* m_signedOut = nullptr;
    AvatarButton* m_avatarButton = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_account = nullptr;
    QToolButton* m_menu = nullptr;
    QAction* m_copyAction = nullptr;
    QAction* m_detailsAction = nullptr;
    QAbstractButton* m_momentsButton = nullptr;
    QHBoxLayout* m_thumbnailRow = nullptr;
    QList<OwnProfileMomentThumbnail*> m_thumbnails;
    AppIconView* m_chevron = nullptr;
    QAbstractButton* m_fileAssistant = nullptr;
    QPointer<OwnProfileDetailsView> m_details;
    QPointer<OwnProfileMomentsView> m_ownMoments;
    QPointer<QDialog> m_editor;
};

} // namespace tessarin
