#pragma once

#include "Tessarin/Model/MomentItem.h"
#include "Tessarin/Moments/MomentCellActions.h"
#include "Tessarin/Moments/MomentCommentContextMenu.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

class QMessageBox;
class QWidget;

namespace tessarin {

class AppModel;
class MomentCommentManagePopover;
struct MacMomentInteractionState;

// What a post cell does when it is used: liking, commenting and the comment input, deleting the
// post (with its confirmation), saving it as a favorite, opening its link, retrying its media,
// and an own comment's copy and delete. The cell draws the states this keeps.
class MomentCellController : public QObject {
    Q_OBJECT
public:
    // `item`: the cell's post, read as it is at each action.
    MomentCellController(AppModel* model, MacMomentInteractionState* interaction, QWidget* host,
                         const MomentItem& item, QObject* parent = nullptr);
    ~MomentCellController() override;

    const MomentCellActions& actions() const { return m_actions; }
    void setActions(MomentCellActions actions) { m_actions = std::move(actions); }
    void setAllowsOwnerDeletion(bool allows) { m_allowsOwnerDeletion = allows; }
    // Where the cell lies on the screen, for the popover under it.
    void setScreenBounds(std::function<QRect()> bounds) { m_screenBounds = std::move(bounds); }

    void toggleActions();
    void like();
    void startComment(const MomentCommentItem* replyTo);
    void closeInteraction();
    void requestDeletion();
    void deletePost();
    void favoritePost();
    void openLink();
    void retryImage(const QString& blobID);
    void retryVideo();
    void openDetailOrComment();
    // Sends the open input's draft (or the post's draft when none is open).
    void sendComment();
    // A click on a comment: the copy and delete popover for an own comment, else a reply.
    void selectComment(const MomentCommentItem& comment);
    // Puts only the comment's text on the clipboard.
    void copyCommentText(const MomentCommentItem& comment);
    // Deletes an own comment at once; one deletion at a time per cell.
    void deleteComment(const MomentCommentItem& comment);
    // The secondary-click menu of the comment at `index`.
    MomentCommentContextMenu commentMenu(int index);
    void showCommentMenu(int index, QPoint globalPos);

    bool showsDeleteControl() const { return m_allowsOwnerDeletion && m_item.authorIsMe; }
    // Whether the failed image's retry is running (a click on its tile does nothing meanwhile).
    bool retryingImage(const QString& blobID) const { return m_retryingImages.contains(blobID); }
    bool deletingPost() const { return m_deletingPost; }
    bool savingFavorite() const { return m_savingFavorite; }
    const std::optional<QString>& postDeletionError() const { return m_postDeletionError; }
    QMessageBox* deletionDialog() const;
    const std::optional<MomentCommentItem>& managingComment() const { return m_managingComment; }
    MomentCommentManagePopover* managePopover() const;
    bool deletingComment() const { return m_deletingComment; }
    const std::optional<QString>& commentDeletionError() const { return m_commentDeletionError; }
    QMessageBox* commentDeletionAlert() const;
    // The comment whose secondary-click menu is open.
    std::optional<int> highlightedComment() const { return m_highlightedComment; }

signals:
    // The cell must be drawn (and maybe measured) again.
    void changed();
    // The page's interaction state was written.
    void interactionChanged();

private:
    QCoro::Task<void> runDeletion(QString postID);
    QCoro::Task<void> runFavorite(QString postID);
    QCoro::Task<void> runRetry(QString blobID);
    QCoro::Task<void> runImageRetry(QString blobID);
    QCoro::Task<void> runCommentDeletion(QString postID, QString commentID);
    void showCommentDeletionAlert();
    void closeManagePopover();
    QCoro::Task<void> runSend(QString postID, std::optional<QString> replyTo, QString draft, QString text, QUuid presentation);

    QPointer<AppModel> m_model;
    MacMomentInteractionState* m_interaction;
    QPointer<QWidget> m_host;
    const MomentItem& m_item;
    MomentCellActions m_actions;
    bool m_allowsOwnerDeletion = false;
    std::function<QRect()> m_screenBounds;
    // The failed images whose retry runs, each retried once at a time.
    QSet<QString> m_retryingImages;
    bool m_deletingPost = false;
    bool m_savingFavorite = false;
    std::optional<QString> m_postDeletionError;
    QPointer<QMessageBox> m_deletionDialog;
    std::optional<MomentCommentItem> m_managingComment;
    QPointer<MomentCommentManagePopover> m_managePopover;
    bool m_deletingComment = false;
    std::optional<QString> m_commentDeletionError;
    QPointer<QMessageBox> m_commentDeletionAlert;
    std::optional<int> m_highlightedComment;
};

} // namespace tessarin
