#pragma once

#include "Tessarin/Design/DesignTokens.h"
#include "Tessarin/Design/ShapedLineCache.h"
#include "Tessarin/Model/MomentItem.h"
#include "Tessarin/Moments/MomentCellLayout.h"
#include "Tessarin/Moments/MomentCommentContextMenu.h"
#include "Tessarin/Moments/MomentCommentManagePopover.h"
#include "Tessarin/Moments/MomentMediaCards.h"

#include <QCoro/QCoroTask>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QTextLayout;
class QTimer;
class QWidget;

namespace tessarin {

class AppModel;
class ConversationAvatarSource;
class MomentCellEstimator;
class MomentImageCache;
struct MacMomentInteractionState;

namespace MomentCellText {
class CommentHeightGuess;
struct CommentColors;
} // namespace MomentCellText

// What a page lets a post cell do; the cell likes, comments and deletes only through these.
struct MomentCellActions {
    std::function<void(QString postID, bool liked)> onLike;
    std::function<QCoro::Task<bool>(QString postID, QString text, std::optional<QString> replyTo)> onComment;
    std::function<QCoro::Task<bool>(QString postID)> onDelete;
    // Deletes one of the user's own comments; true when it is gone.
    std::function<QCoro::Task<bool>(QString postID, QString commentID)> onDeleteComment;
    std::function<void(QUrl url)> onOpenImage;
    // The link of the post `postID`.
    std::function<void(QUrl url, QString postID)> onOpenLink;
    // Whether a link goes to the default browser rather than the in-app preview; absent: it does.
    std::function<bool()> usesDefaultBrowser;
    // Absent on the detail page itself.
    std::function<void()> onOpenDetail;
    std::function<void()> onContentChanged;
};

// One post of a moments page, drawn into the page's list and answering its clicks: the author,
// the text and signature state, the media, the time with the owner's delete and the like and
// comment menu, the likes and comments. It keeps only presentation state; the page's shared
// interaction state says which menu and comment input are open.
class MomentCell : public QObject {
    Q_OBJECT
public:
    enum class Target {
        none, header, image, failedImage, video, link, deleteButton, detailButton, moreButton, likeButton,
        commentButton, panel, comment, commentMarker
    };
    struct Hit {
        Target target = Target::none;
        int index = -1; // the grid cell for images, the comment for comments
    };

    MomentCell(AppModel* model, MacMomentInteractionState* interaction, QWidget* host, QObject* parent = nullptr);
    ~MomentCell() override;

    const MomentItem& item() const { return m_item; }
    void setItem(MomentItem item);
    void setActions(MomentCellActions actions) { m_actions = std::move(actions); }
    void setAllowsOwnerDeletion(bool allows) { m_allowsOwnerDeletion = allows; }
    void setMediaContentWidth(double width) { m_mediaContentWidth = width; }
    void setImageSources(ConversationAvatarSource* avatars, MomentImageCache* images);
    // Where the cell lies on the screen, for the popover under it.
    void setScreenBounds(std::function<QRect()> bounds) { m_screenBounds = std::move(bounds); }

    // The layout at a width for the current item and state.
    MomentCellLayout layout(int width) const;
    // About the height of that layout, without laying out its texts.
    int estimatedHeight(int width, const MomentCellEstimator& estimator) const;
    void paint(QPainter& painter, int width) const;
    Hit hitTest(QPoint point, int width) const;
    // A left click at a point of the cell.
    void click(QPoint point, int width);
    void setHovered(Target target);
    QString toolTip(Target target) const;
    // What assistive technology reads for the video tile, the link card and the unconfirmed-source
    // mark; `imageTile` for the grid cell at that index.
    QString accessibleName(Target target) const;
    QString imageTileAccessibleName(int index, int width) const;
    // Whether the failed image's retry is running (a click on its tile does nothing meanwhile).
    bool retryingImage(const QString& blobID) const { return m_retryingImages.contains(blobID); }

    // Cell operations, in the terms the pages and tests use.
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
    bool deletingPost() const { return m_deletingPost; }
    bool savingFavorite() const { return m_savingFavorite; }
    const std::optional<QString>& postDeletionError() const { return m_postDeletionError; }
    QMessageBox* deletionDialog() const { return m_deletionDialog; }
    bool menuOpen() const;
    bool showsPanel() const;
    bool showsCommentBar() const;
    QString headerHint() const;
    // A comment row's accessibility hint.
    static QString commentHint(const MomentCommentItem& comment);
    const std::optional<MomentCommentItem>& managingComment() const { return m_managingComment; }
    MomentCommentManagePopover* managePopover() const { return m_managePopover; }
    bool deletingComment() const { return m_deletingComment; }
    const std::optional<QString>& commentDeletionError() const { return m_commentDeletionError; }
    QMessageBox* commentDeletionAlert() const { return m_commentDeletionAlert; }
    // How many characters of comments the cell has laid out, to measure or to draw them.
    qsizetype laidOutCommentCharacters() const { return m_laidOutCommentCharacters; }

signals:
    // The cell must be drawn (and maybe measured) again.
    void changed();
    // The page's interaction state was written.
    void interactionChanged();
    // Comments drawn at guessed heights were measured: `changed` follows with the rows moved.
    void remeasuring();

private:
    MomentCellLayout::Options layoutOptions(int width) const;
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
    QPointer<ConversationAvatarSource> m_avatars;
    QPointer<MomentImageCache> m_images;
    MomentItem m_item;
    MomentCellActions m_actions;
    bool m_allowsOwnerDeletion = false;
    // The failed images whose retry runs, each retried once at a time.
    QSet<QString> m_retryingImages;
    double m_mediaContentWidth = 400;
    Target m_hovered = Target::none;
    bool m_deletingPost = false;
    bool m_savingFavorite = false;
    std::optional<QString> m_postDeletionError;
    QPointer<QMessageBox> m_deletionDialog;
    std::function<QRect()> m_screenBounds;
    std::optional<MomentCommentItem> m_managingComment;
    QPointer<MomentCommentManagePopover> m_managePopover;
    bool m_deletingComment = false;
    std::optional<QString> m_commentDeletionError;
    QPointer<QMessageBox> m_commentDeletionAlert;
    std::optional<int> m_highlightedComment;
    // The last layout with what it was made from: a paint, a hit test and a size query of the
    // same post in the same state lay its texts out once.
    mutable std::optional<std::pair<MomentCellLayout::Options, MomentCellLayout>> m_lastLayout;
    // The texts as drawn in that layout: a cell is painted far more often than its post, its
    // width or the appearance change.
    struct DrawnTexts {
        Appearance appearance;
        std::unique_ptr<QTextLayout> body;
        std::unique_ptr<QTextLayout> likes;
        std::vector<std::unique_ptr<QTextLayout>> comments;
    };
    mutable std::optional<DrawnTexts> m_drawnTexts;
    // Comment heights found by laying the lines out, at the width they were laid out. A post may
    // carry thousands of comments of 10,000 characters: a layout measures only what it can
    // afford and guesses the rest, and a paint measures the comments it draws.
    struct MeasuredComment {
        int width = 0;
        int height = 0;
    };
    mutable std::vector<std::optional<MeasuredComment>> m_measuredComments;
    mutable qsizetype m_laidOutCommentCharacters = 0;
    // A paint measured a comment whose height was a guess: the next layout takes the measure.
    mutable bool m_remeasure = false;
    QTimer* m_remeasureTimer;
    int measuredCommentHeight(qsizetype index, int textWidth, qsizetype& budget,
                              std::optional<MomentCellText::CommentHeightGuess>& guess) const;
    // The author's name, elided and shaped for the next paints.
    mutable ShapedLineCache m_name{2};
    mutable MomentLinkCard::Texts m_linkTexts;
    DrawnTexts& drawnTexts(const MomentCellLayout& box, Appearance appearance) const;
    // The comment at `index` laid out for drawing in its row, measured on the way.
    std::unique_ptr<QTextLayout> drawnComment(qsizetype index, const MomentCellLayout::CommentRow& row,
                                              const MomentCellText::CommentColors& colors) const;
};

} // namespace tessarin
