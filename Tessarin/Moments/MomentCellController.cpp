/*
 * Turns a post cell's clicks into calls on the page's callbacks and the app model, and keeps the
 * progress and errors that the cell draws. Deletions, favorites and image retries come in two
 * halves: a plain method checks its guards and marks the work as running, then starts a coroutine
 * that waits for the answer and clears the mark. The mark comes first because a QCoro coroutine
 * runs at once up to its first suspension. The controller may be destroyed during a wait, so each
 * coroutine holds a QPointer to it and tests that before touching its members again.
 */
#include "Tessarin/Moments/MomentCellController.h"

#include "Tessarin/Model/AppModel.h"
#include "Tessarin/Model/MomentsModel.h"
#include "Tessarin/Moments/MacMomentInteractionState.h"
#include "Tessarin/Moments/MomentCommentManagePopover.h"
#include "Tessarin/Moments/MomentLinkPage.h"

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tessarin {

// `item` is kept as a reference, so it must outlive the controller; in return every action sees
// the post as it is at that moment.
MomentCellController::MomentCellController(AppModel* model, MacMomentInteractionState* interaction, QWidget* host,
                                           const MomentItem& item, QObject* parent)
    : QObject(parent), m_model(model), m_interaction(interaction), m_host(host), m_item(item)
{
}

// The dialogs and the popover are children of the host, not of the controller, so they would stay
// on screen after it. A QPointer that is already null means that window is gone.
MomentCellController::~MomentCellController()
{
    if (m_deletionDialog)
        m_deletionDialog->deleteLater();
    if (m_commentDeletionAlert)
        m_commentDeletionAlert->deleteLater();
    if (m_managePopover) {
        // Its closing must not reach a cell that is gone.
        m_managePopover->disconnect(this);
        m_managePopover->deleteLater();
    }
}

QMessageBox* MomentCellController::deletionDialog() const { return m_deletionDialog; }

MomentCommentManagePopover* MomentCellController::managePopover() const { return m_managePopover; }

QMessageBox* MomentCellController::commentDeletionAlert() const { return m_commentDeletionAlert; }

void MomentCellController::toggleActions()
{
    m_interaction->toggleActionMenu(m_item.id);
    emit interactionChanged();
}

// Passes the state wanted, not the present one: a post with likedByMe true calls onLike with
// false. The menu closes even when the page gave no onLike.
void MomentCellController::like()
{
    if (m_actions.onLike)
        m_actions.onLike(m_item.id, !m_item.likedByMe);
    closeInteraction();
}

// A null `replyTo` comments on the post itself, as openDetailOrComment does.
void MomentCellController::startComment(const MomentCommentItem* replyTo)
{
    m_interaction->openCommentInput(m_item.id, replyTo);
    emit interactionChanged();
}

void MomentCellController::closeInteraction()
{
    m_interaction->close();
    emit interactionChanged();
}

void MomentCellController::openDetailOrComment()
{
    if (m_actions.onOpenDetail)
        m_actions.onOpenDetail();
    else
        startComment(nullptr);
}

// Asks before deleting: only the dialog's delete button leads to deletePost. The error of an
// earlier attempt is dropped first, so it does not stand beside a new question.
void MomentCellController::requestDeletion()
{
    m_postDeletionError.reset();
    emit changed();
    if (m_deletionDialog)
        m_deletionDialog->deleteLater();
    auto* dialog = new QMessageBox(m_host);
    // Closing deletes the dialog, and the QPointer m_deletionDialog then becomes null by itself.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setWindowTitle(tr("删除这条朋友圈？"));
    dialog->setText(tr("删除这条朋友圈？"));
    dialog->setInformativeText(tr("删除后，这条动态及其赞和评论将从朋友圈中移除。"));
    if (showsDeleteControl()) {
        QPushButton* remove = dialog->addButton(tr("删除"), QMessageBox::DestructiveRole);
        connect(remove, &QPushButton::clicked, this, &MomentCellController::deletePost);
    }
    // Cancel is the default button, so pressing Return does not delete the post.
    dialog->setDefaultButton(dialog->addButton(tr("取消"), QMessageBox::RejectRole));
    m_deletionDialog = dialog;
    dialog->open();
}

// Checks the right to delete again, because the post or the permission may have changed while the
// dialog was open.
void MomentCellController::deletePost()
{
    if (!showsDeleteControl() || m_deletingPost || !m_actions.onDelete)
        return;
    closeInteraction();
    m_deletingPost = true;
    m_postDeletionError.reset();
    emit changed();
    runDeletion(m_item.id);
}

// The ID is taken by value: a coroutine copies such parameters into its own frame, where a
// reference could dangle after the wait. Success leaves the error empty; taking the post off the
// page is not done here.
QCoro::Task<void> MomentCellController::runDeletion(QString postID)
{
    QPointer<MomentCellController> self(this);
    QCoro::Task<bool> deleting = m_actions.onDelete(postID);
    const bool deleted = co_await std::move(deleting);
    if (!self)
        co_return;
    self->m_deletingPost = false;
    if (!deleted)
        self->m_postDeletionError = tr("删除失败，请重试。");
    emit self->changed();
}

// A post whose signature is not verified cannot be saved, and a second request is ignored while
// one runs.
void MomentCellController::favoritePost()
{
    if (m_savingFavorite || !m_item.signatureVerified || !m_model)
        return;
    closeInteraction();
    m_savingFavorite = true;
    runFavorite(m_item.id);
}

QCoro::Task<void> MomentCellController::runFavorite(QString postID)
{
    QPointer<MomentCellController> self(this);
    QPointer<AppModel> model = m_model;
    QCoro::Task<bool> saving = model->favoriteMoment(postID);
    co_await std::move(saving);
    if (self)
        self->m_savingFavorite = false;
}

// Strict parsing leaves a malformed address invalid, where Qt's tolerant mode would try to correct
// it.
void MomentCellController::openLink()
{
    if (!m_item.link || !m_actions.onOpenLink)
        return;
    // The address comes from the post's author: only a web page may open, never a local file
    // or another application's scheme.
    const QUrl url(m_item.link->url, QUrl::StrictMode);
    if (MomentLinkPage::allowsURL(url))
        m_actions.onOpenLink(url, m_item.id);
}

void MomentCellController::retryImage(const QString& blobID)
{
    // A second click while the first retry runs would fetch the same picture twice.
    if (m_retryingImages.contains(blobID))
        return;
    // Kept per blob ID, so different images of one post can be retried side by side.
    m_retryingImages.insert(blobID);
    emit changed();
    runImageRetry(blobID);
}

// The ID is removed even when the model is gone, or the tile would count as retrying for good. The
// retry returns no result, so the page is told to refresh whether or not the picture arrived.
QCoro::Task<void> MomentCellController::runImageRetry(QString blobID)
{
    QPointer<MomentCellController> self(this);
    QPointer<AppModel> model = m_model;
    if (model) {
        QCoro::Task<void> retrying = model->moments().retryMomentMedia(blobID);
        co_await std::move(retrying);
    }
    if (!self)
        co_return;
    self->m_retryingImages.remove(blobID);
    emit self->changed();
    if (self->m_actions.onContentChanged)
        self->m_actions.onContentChanged();
}

void MomentCellController::retryVideo()
{
    if (m_item.video)
        runRetry(m_item.video->blobID);
}

// The controller keeps no progress for a video, so there is no mark to clear and no changed to
// emit; only the page is told.
QCoro::Task<void> MomentCellController::runRetry(QString blobID)
{
    QPointer<MomentCellController> self(this);
    QPointer<AppModel> model = m_model;
    if (!model)
        co_return;
    QCoro::Task<void> retrying = model->moments().retryMomentMedia(blobID);
    co_await std::move(retrying);
    if (self && self->m_actions.onContentChanged)
        self->m_actions.onContentChanged();
}

// startSend hands back a snapshot of the send. The trimmed text goes to the page, while the
// untrimmed draft and the presentation ID go back to reconcile with the result.
void MomentCellController::sendComment()
{
    const auto start = m_interaction->startSend(m_item.id);
    if (!start || !m_actions.onComment)
        return;
    emit interactionChanged();
    runSend(start->target.postID, start->target.replyToID, start->draft, start->trimmed, start->presentationID);
}

QCoro::Task<void> MomentCellController::runSend(QString postID, std::optional<QString> replyTo, QString draft, QString text,
                                      QUuid presentation)
{
    QPointer<MomentCellController> self(this);
    // The state lives as long as the host the page gave its cells: a cell that left the page
    // meanwhile must still settle the send, or its target would stay marked as sending for good.
    QPointer<QWidget> host(m_host);
    // Copied to a local because `this` may be gone after the wait, while the state must still be
    // reached.
    MacMomentInteractionState* interaction = m_interaction;
    QCoro::Task<bool> sending = m_actions.onComment(postID, text, replyTo);
    const bool sent = co_await std::move(sending);
    if (!host)
        co_return;
    interaction->reconcile(postID, replyTo, draft, presentation,
                           sent ? std::nullopt : std::optional<QString>(tr("评论发送失败，请重试")));
    // A destroyed cell cannot signal, so the host is repainted directly to show the settled state.
    if (self)
        emit self->interactionChanged();
    else
        host->update();
}

// Another person's comment starts a reply at once. An own comment opens a popover, whose handlers
// hold a copy of the comment, so a change of the post's list meanwhile does not alter what is
// copied or deleted.
void MomentCellController::selectComment(const MomentCommentItem& comment)
{
    if (!comment.authorIsMe) {
        startComment(&comment);
        return;
    }
    closeManagePopover();
    m_managingComment = comment;
    auto* popover = new MomentCommentManagePopover(true, m_host);
    m_managePopover = popover;
    connect(popover, &MomentCommentManagePopover::copyChosen, this, [this, comment] {
        copyCommentText(comment);
        m_managingComment.reset();
    });
    connect(popover, &MomentCommentManagePopover::deleteChosen, this, [this, comment] {
        m_managingComment.reset();
        deleteComment(comment);
    });
    // A popover that was already replaced may report its closing late; the comparison keeps it
    // from clearing the comment of the newer one.
    connect(popover, &MomentCommentManagePopover::closed, this, [this, popover] {
        if (m_managePopover == popover)
            m_managingComment.reset();
    });
    // Without valid cell bounds the popover is placed under a one-pixel rectangle at the mouse
    // pointer.
    const QRect bounds = m_screenBounds ? m_screenBounds() : QRect();
    popover->showBelow(bounds.isValid() ? bounds : QRect(QCursor::pos(), QSize(1, 1)));
}

void MomentCellController::closeManagePopover()
{
    if (m_managePopover)
        m_managePopover->close();
    m_managingComment.reset();
}

void MomentCellController::copyCommentText(const MomentCommentItem& comment)
{
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(comment.text);
}

void MomentCellController::deleteComment(const MomentCommentItem& comment)
{
    if (m_deletingComment || !m_actions.onDeleteComment)
        return;
    m_deletingComment = true;
    emit changed();
    runCommentDeletion(m_item.id, comment.id);
}

// The running mark is cleared before the page is told, so a refresh already sees the deletion as
// finished. The page is told after a failure too.
QCoro::Task<void> MomentCellController::runCommentDeletion(QString postID, QString commentID)
{
    QPointer<MomentCellController> self(this);
    QCoro::Task<bool> deleting = m_actions.onDeleteComment(postID, commentID);
    const bool deleted = co_await std::move(deleting);
    if (!self)
        co_return;
    self->m_deletingComment = false;
    if (self->m_actions.onContentChanged)
        self->m_actions.onContentChanged();
    // Tested a second time because the page's callback may itself have destroyed this controller.
    if (!self)
        co_return;
    if (!deleted) {
        self->m_commentDeletionError = tr("请检查网络后重试。评论内容仍然保留。");
        self->showCommentDeletionAlert();
    }
    emit self->changed();
}

void MomentCellController::showCommentDeletionAlert()
{
    if (m_commentDeletionAlert)
        m_commentDeletionAlert->deleteLater();
    auto* alert = new QMessageBox(m_host);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(tr("评论删除失败"));
    alert->setText(tr("评论删除失败"));
    alert->setInformativeText(m_commentDeletionError.value_or(QString()));
    alert->setDefaultButton(alert->addButton(tr("好"), QMessageBox::AcceptRole));
    // Any way of closing it clears the error.
    connect(alert, &QMessageBox::finished, this, [this, alert] {
        // Only the current alert may clear the error; one that was replaced would wipe the message
        // of its successor.
        if (m_commentDeletionAlert == alert)
            m_commentDeletionError.reset();
    });
    m_commentDeletionAlert = alert;
    alert->open();
}

// An index outside the list, such as -1 or one past the last comment, gives a disabled menu
// without callbacks. Otherwise the callbacks hold a copy of the comment and a guarded pointer, so
// they stay valid if the list changes or the controller goes away while the menu is open.
MomentCommentContextMenu MomentCellController::commentMenu(int index)
{
    MomentCommentContextMenu menu;
    if (index < 0 || index >= m_item.comments.size()) {
        menu.enabled = false;
        return menu;
    }
    const MomentCommentItem comment = m_item.comments[index];
    QPointer<MomentCellController> self(this);
    menu.canDelete = comment.authorIsMe;
    // The whole menu is disabled while a comment deletion runs, copying included.
    menu.enabled = !m_deletingComment;
    menu.onCopy = [self, comment] {
        if (self)
            self->copyCommentText(comment);
    };
    menu.onDelete = [self, comment] {
        if (self)
            self->deleteComment(comment);
    };
    return menu;
}

// The callback marks the comment's row when called with true and removes the mark when called with
// false.
void MomentCellController::showCommentMenu(int index, QPoint globalPos)
{
    QPointer<MomentCellController> self(this);
    commentMenu(index).popup(globalPos, m_host, [self, index](bool on) {
        if (!self)
            return;
        self->m_highlightedComment = on ? std::optional<int>(index) : std::nullopt;
        emit self->changed();
    });
}

} // namespace tessarin
